#!/usr/bin/env python3
"""Writes the demo's animated hazards next to this script.

- hammer.gltf: a striking hammer, a head (1.2 wide, 1 high, its bottom at the
  model's origin) on a handle, skinned to two joints: the root and the head,
  which turns about its centre. One clip for each state of the "Hammer" table,
  posed so that a picture shows which plays: raised it hangs still, striking
  it tips forward, on impact it wobbles, recoiling it tips back and settles.
- spinner.gltf: a spinning hazard, a bar 3 long on a post, skinned to the root
  and the bar. One clip for each state of the "Spinner" table: idle it stands
  still, spinning the bar turns once over the clip, recovering it turns once
  more, slowing down.

The level's "hammer animations" and "spinner animations" sets
(Content/demo/demo.json) name these clips ("hammer/anim/HammerUp", ...) for
the states of the same names; the hazards move themselves (the hammer's head
rises and falls with its state, the spinner's body stays on the root bone),
so the clips only pose the model. Run it after changing the states; the
output is checked in.
"""

import base64
import importlib.util
import json
from pathlib import Path

HERE = Path(__file__).resolve().parent

_hero_script = importlib.util.spec_from_file_location("hero_generate", HERE.parent / "players" / "hero" / "generate.py")
hero = importlib.util.module_from_spec(_hero_script)
_hero_script.loader.exec_module(hero)

# Per state: its name, the clip's length in seconds and the moving joint's
# turns (x, y, z in degrees) at evenly spaced keys over the clip.
HAMMER_STATES = [
    ("HammerUp", 1.0, [(0, 0, 0), (0, 0, 0)]),
    ("HammerStriking", 0.1, [(0, 0, 0), (20, 0, 0)]),
    ("HammerImpact", 0.3, [(20, 0, 0), (0, 0, 8), (0, 0, -8), (0, 0, 0)]),
    ("HammerRecoil", 1.4, [(0, 0, 0), (-10, 0, 0), (0, 0, 0)]),
]
SPINNER_STATES = [
    ("Spinner_Idle", 1.0, [(0, 0, 0), (0, 0, 0)]),
    ("Spinner_Spinning", 1.0, [(0, 0, 0), (0, 90, 0), (0, 180, 0), (0, 270, 0), (0, 360, 0)]),
    ("Spinner_Recover", 1.0, [(0, 0, 0), (0, 150, 0), (0, 270, 0), (0, 330, 0), (0, 360, 0)]),
]


def rigged(name, parts, pivot, states):
    """A glTF of `parts` (boxes, each with the joint it follows: 0 the root,
    1 the moving joint at `pivot`) and one clip a state."""
    buf = hero.Buffer()
    positions, normals, uvs, indices, joints, weights = [], [], [], [], [], []
    for (lo, hi), joint in parts:
        p, n, t, i = hero.box(lo, hi)
        indices += [k + len(positions) for k in i]
        positions += p
        normals += n
        uvs += t
        joints += [[joint, 0, 0, 0]] * len(p)
        weights += [[1.0, 0.0, 0.0, 0.0]] * len(p)
    attributes = {
        "POSITION": buf.add("f", positions, 5126, "VEC3", bounds=True),
        "NORMAL": buf.add("f", normals, 5126, "VEC3"),
        "TEXCOORD_0": buf.add("f", uvs, 5126, "VEC2"),
        "JOINTS_0": buf.add("H", joints, 5123, "VEC4"),
        "WEIGHTS_0": buf.add("f", weights, 5126, "VEC4"),
    }
    index_accessor = buf.add("H", [[i] for i in indices], 5123, "SCALAR")
    binds = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
             [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -pivot[0], -pivot[1], -pivot[2], 1]]
    ibm = buf.add("f", binds, 5126, "MAT4")
    # Node 0 is the mesh, node 1 the root joint, node 2 the moving joint.
    nodes = [{"name": name, "mesh": 0, "skin": 0}, {"name": "root", "children": [2]},
             {"name": "part", "translation": list(pivot)}]
    animations = []
    for state, seconds, turns in states:
        last = len(turns) - 1
        times = buf.add("f", [[seconds * k / last] for k in range(len(turns))], 5126, "SCALAR", bounds=True)
        rotations = buf.add("f", [hero.quat_xyz(*turn) for turn in turns], 5126, "VEC4")
        animations.append({"name": state,
                           "samplers": [{"input": times, "output": rotations, "interpolation": "LINEAR"}],
                           "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]})
    gltf = {
        "asset": {"version": "2.0", "generator": "Content/demo/hazards/generate.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": nodes,
        "meshes": [{"name": name, "primitives": [{"attributes": attributes, "indices": index_accessor, "mode": 4}]}],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": ibm}],
        "animations": animations,
        "accessors": buf.accessors,
        "bufferViews": buf.views,
        "buffers": [{"uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode(),
                     "byteLength": len(buf.data)}],
    }
    return json.dumps(gltf, separators=(",", ":")) + "\n"


def main():
    hammer = [(([-0.6, 0.0, -0.6], [0.6, 1.0, 0.6]), 1), (([-0.1, 1.0, -0.1], [0.1, 3.0, 0.1]), 0)]
    (HERE / "hammer.gltf").write_text(rigged("hammer", hammer, (0.0, 0.5, 0.0), HAMMER_STATES))
    spinner = [(([-1.5, 0.3, -0.2], [1.5, 0.7, 0.2]), 1), (([-0.2, 0.0, -0.2], [0.2, 0.3, 0.2]), 0)]
    (HERE / "spinner.gltf").write_text(rigged("spinner", spinner, (0.0, 0.5, 0.0), SPINNER_STATES))
    for kind, states in (("hammer", HAMMER_STATES), ("spinner", SPINNER_STATES)):
        for state, _, _ in states:
            print(f"{state}: {kind}/anim/{state}")


if __name__ == "__main__":
    main()
