#!/usr/bin/env python3
"""Writes the field guards' figure next to this script.

- guard.gltf: a small skinned figure on the hero script's rig with 4 joints
  (5 bones with the file's scene root: the root, the body, the head and a
  club that turns once over each clip), one clip for each state below, posed
  so that a picture shows which plays: the walk and the run lean forward, the
  notice arches back, the hit and the defeat tip sideways, the strike bows.
- guard.png: the figure's banded picture, tinted red.

The level's "sentry animations" set (Content/demo/demo.json) names these
clips ("sentry/anim/walk1000", ...) for the states of the same lengths. The
figure and the picture are the hero script's (players/hero/generate.py), run
with the guard's joint count. Run it after changing the states; the output is
checked in.
"""

import importlib.util
from pathlib import Path

HERE = Path(__file__).resolve().parent

_hero_script = importlib.util.spec_from_file_location("hero_generate", HERE.parent / "players" / "hero" / "generate.py")
hero = importlib.util.module_from_spec(_hero_script)
_hero_script.loader.exec_module(hero)
hero.JOINTS = 4
hero.NAMED_JOINTS = {0: "root", 1: "body", 2: "head", 3: "club"}
hero.SPIN = 3

# The guard's states: the pose of the hero script's figure, the clip's length
# in seconds.
STATES = [
    ("IDLE", "", 2.0),
    ("FIDGET_COMMON", "", 1.0),
    ("WALK", "walk", 1.0),
    ("RUN", "run", 0.6),
    ("NOTICE_PLAYER", "jump", 0.5),
    ("HIT", "fall", 0.4),
    ("STRIKE", "land", 0.6),
    ("DEFEATED", "fall", 1.0),
    ("GENERIC1", "", 0.8),
    ("GENERIC2", "", 0.8),
]


def main():
    clips = sorted({(pose, round(seconds * 1000)) for _, pose, seconds in STATES})
    (HERE / "guard.gltf").write_text(hero.figure("sentry", clips))
    (HERE / "guard.png").write_bytes(hero.png((255, 110, 90)))
    for name, pose, seconds in STATES:
        print(f"{name}: sentry/anim/{hero.clip_name(seconds, pose)}")


if __name__ == "__main__":
    main()
