#!/usr/bin/env python3
"""Writes the villain's content sources next to this script.

- villain.gltf: a small skinned figure on the hero script's rig with 22
  joints (23 bones with the file's scene root, so the beam emitter's bones 18
  to 21 exist), one clip for each length the states below name.
- villain.png: the figure's banded picture, tinted.
- pack.json: the villain's pack as qxpack reads it: the name record "PLYP"
  naming its player template, the template, its character assets (the model
  and the animation set of the villain's type, 33, with every state its one
  action builds).

The figure, the picture and the name hash are the hero script's
(players/hero/generate.py), run with the villain's joint count. Run it after
changing the states; the output is checked in.
"""

import importlib.util
import json
from pathlib import Path

HERE = Path(__file__).resolve().parent
PREFIX = "players/villain/"  # file paths in pack.json start at Content/demo
UID = 0x0000000700000000
MODEL_UID = UID + 0x1000

_spec = importlib.util.spec_from_file_location("hero_generate", HERE.parent / "hero" / "generate.py")
hero = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hero)
# The villain's rig: a root, the body, the head and a ring of joints around
# the body; joints 17 to 20 are the beam emitter's bones 18 to 21, and the
# emitter's tip (joint 20) is the one that turns in each clip.
hero.JOINTS = 22
hero.NAMED_JOINTS = {0: "root", 1: "body", 2: "head", 17: "emitter base", 18: "emitter arm", 19: "emitter joint",
                     20: "emitter"}
hero.SPIN = 20

# The villain's animation states (its one action's), each with the length in
# seconds of its clip and whether it loops.
STATES = [
    ("Hidden01", 1.0, True),
    ("Idle01", 2.0, True),
    ("Enter01", 0.9, False),
    ("Exit01", 0.9, False),
    ("AttackShake01", 1.0, True),
    ("AttackShakeMiss01", 0.5, False),
    ("AttackStun01", 0.5, False),
    ("AttackShoot01", 0.5, False),
    ("AttackEmpty01", 0.5, False),
    ("Talk01", 1.5, False),
    ("Talk02", 1.5, False),
]


def pack():
    uid = iter(range(UID + 1, UID + 0x1000))
    blobs = []

    def blob(entry):
        entry = {"uid": f"0x{next(uid):016X}", **entry}
        blobs.append(entry)
        return entry

    blob({"name": "PLYP", "type": "UIDReference", "flags": 1,
          "record": {"nameHash": hero.str_hash("PLYP"), "target": "plyp template"}})
    blob(
        {
            "name": "plyp template",
            "type": "PlayerTemplate",
            "flags": 1,
            "record": {
                "ChrAssetID": "plyp character",
                "CollisionType": 1,
                "CollisionCapsuleShape": {"Radius": 0.2, "Height": 1.0, "Axis": 1, "YOffset": 0.5},
                "GroundMovement": {"MaxSpeed": 5, "Acceleration": 10, "WalkThreshold": 0.2, "RunThreshold": 0.8},
                "AirMovement": {"MaxSpeed": 5, "Acceleration": 10, "WalkThreshold": 0.2, "RunThreshold": 0.8},
                "JumpParameter": {"Height": 3, "AirTime": 1},
            },
        }
    )
    blob(
        {
            "name": "plyp character",
            "type": "CharacterAssets",
            "flags": 1,
            "record": {"ModelInstance": {"modelPrototypeID": "plyp"}, "AnimationSet": "plyp animations"},
        }
    )
    blob(
        {
            "name": "plyp animations",
            "type": "AnimationSet",
            "flags": 1,
            "record": {
                "AnimSetType": 33,
                "Animations": [
                    {
                        "Name": name,
                        "Loop": int(loops),
                        "Speed": 1,
                        "BlobLayout": "One",
                        "Blobs": [f"plyp/anim/{hero.clip_name(seconds)}"],
                    }
                    for name, seconds, loops in STATES
                ],
            },
        }
    )
    blob(
        {
            "name": "plyp image",
            "type": "RawBlob",
            "flags": 1,
            "texture": {"images": [{"file": PREFIX + "villain.png", "format": "RGB565"}]},
        }
    )
    blob({"name": "plyp texture", "type": "Texture", "flags": 1,
          "record": {"imageBlobID": "plyp image", "alphaScale": 1}})
    # The shader and effect are the hero's, by name (its pack loads first).
    blob(
        {
            "name": "plyp material",
            "type": "Material",
            "flags": 1,
            "record": {"effectID": "hero effect", "params": [{"type": 3, "samp": {"texture": "plyp texture"}}]},
        }
    )
    meshes = [
        {
            "file": PREFIX + "villain.gltf",
            "name": "plyp",
            "uid": f"0x{MODEL_UID:016X}",
            "material": "plyp material",
            "skinning": "palettes",
            "flags": 1,
        }
    ]
    return {
        "path": "packs/plyp.pak",
        "comment": "qx demo: the villain's player pack, written by players/villain/generate.py",
        "domains": [
            {
                "name": "/qx09/global_scenes/players/plyp",
                "parcels": [{"kind": "P", "blobs": blobs, "meshes": meshes}],
            }
        ],
    }


def main():
    clips = sorted({("", round(seconds * 1000)) for _, seconds, _ in STATES})
    (HERE / "villain.gltf").write_text(hero.figure("plyp", clips))
    (HERE / "villain.png").write_bytes(hero.png((200, 120, 255)))
    (HERE / "pack.json").write_text(hero.dump(pack()) + "\n")


if __name__ == "__main__":
    main()
