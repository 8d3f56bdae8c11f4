#!/usr/bin/env python3
"""Writes the hero's content sources from states.txt, next to this script.

- hero.gltf: the hero's skinned figure (83 bones: the file's scene root above
  82 joints) with one clip for each length states.txt names ("t500" plays
  0.5 s): the body sways and the spinning part turns once over the clip. The
  walk, run, jump, fall and land states have clips of their own poses
  ("walk1200", "run800", ...): the body leans forward a little, leans far
  forward, arches back with the head up, tips sideways, or bows with the head
  down, so that a picture shows which of them plays. The head's bind is its
  own place, so that its bone (3) stands at the head, where enemies' sight
  checks aim.
- look.gltf: the same figure without clips, the model of every extra look.
- look01.png .. look13.png and hero.png: the figure's banded picture, plain
  and tinted for each look.
- pack.json: the hero's player pack as qxpack reads it, under the player
  kind's tag "PLYS" (the roster's domain of the kind): template, character (its
  model, the 13 looks as extra models, tuning and animation set), the tuning
  under the names the hero reads with their defaults, the animation set of
  every state of states.txt (the jump starts and the walk with their sounds,
  STATE_SOUNDS), the 13 animation packages the hero names, the puck-ammunition
  and lives counters, the placed effect scripts and the buffed costume, each
  that the hero finds by name under its reference name.

Run it after changing states.txt; the output is checked in.
"""

import base64
import json
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
PREFIX = "players/hero/"  # file paths in pack.json start at Content/demo
UID = 0x0000000600000000
MODEL_UID = UID + 0x1000
LOOK_UID = UID + 0x2000  # look n: LOOK_UID + 0x100 * n
# The blob shadows' texture of the level (Content/demo/demo.json, "blob shadow").
BLOB_SHADOW_TEXTURE = "0x00000001000010F1"
JOINTS = 82  # with the scene root, 83 bones; the hero uses bones 16 to 82
NAMED_JOINTS = {0: "root", 1: "body", 2: "head", 15: "jaw", 22: "mouth", 79: "spin", 81: "hammer"}
BODY, HEAD, SPIN = 1, 2, 79
MAIN_WEIGHT = 0.97  # a corner's weight on the body or the head


def str_hash(text):
    """The older engine's name hash (xStrHash): upper-cased bytes, times 131."""
    h = 0
    for byte in text.encode():
        c = byte - 256 if byte >= 128 else byte
        if c & 0x60 == 0x60:
            c -= 0x20
        h = (h * 131 + c) & 0xFFFFFFFF
    return h


# The sounds of states (the demo's project "OBJTs", top group "hero"): the
# jump's tone as a jump starts, a footstep as the walk starts. Each is the
# state's sound record: start and end (0: no end) in seconds of the state.
STATE_SOUNDS = {
    "JumpStartIdle01": (0.0, 0),  # event 0: "jump"
    "JumpStartMoving01": (0.0, 0),
    "Walk01": (0.1, 1),  # event 1: "step"
}


def state_sounds(name):
    if name not in STATE_SOUNDS:
        return {}
    start, event = STATE_SOUNDS[name]
    sound = {"sourceString": "OBJTs.fdp", "indices": {"entries": [0, event]}}
    return {"Sounds": [{"StartTime": start, "EndTime": 0, "Sound": sound}]}


def read_states():
    states = []
    for number, line in enumerate((HERE / "states.txt").read_text().splitlines(), 1):
        text = line.split("#", 1)[0].split()
        if not text:
            continue
        if len(text) != 3 or text[2] not in ("0", "1"):
            raise SystemExit(f"states.txt:{number}: expected a state, its seconds and 0 or 1")
        states.append((text[0], float(text[1]), text[2] == "1"))
    return states


# The poses of the moving states, by the start of the state's name: the body's
# and the head's turn about the figure's left-right axis (x) and its front-back
# axis (z), degrees. States of no pose sway upright.
POSES = [
    ("DoubleJump", "jump"), ("Jump", "jump"), ("Fall", "fall"), ("HighFallLand", "land"), ("Land", "land"),
    ("RunFast", "run"), ("Run", "run"), ("Walk", "walk"), ("StartWalk", "walk"), ("LedgeUp", "climb"),
]
POSE_TURNS = {
    "": {"body": (0, 0), "head": (0, 0)},
    "walk": {"body": (12, 0), "head": (-8, 0)},
    "run": {"body": (32, 0), "head": (-25, 0)},
    "jump": {"body": (-18, 0), "head": (-30, 0)},
    "fall": {"body": (0, 28), "head": (0, -20)},
    "land": {"body": (48, 0), "head": (35, 0)},
    "climb": {"body": (24, 0), "head": (-12, 0)},
}
# The climb onto a ledge carries the figure up and over the edge by its root
# motion, read from one joint's translation (a joint that moves the figure's
# corners by a hundredth of it, so that the picture does not see it twice): up
# first, then forward (the figure's +z), relative to where the climb starts.
CLIMB_JOINT = 40
CLIMB_PATH = [(0.0, (0.0, 0.0, 0.0)), (0.6, (0.0, 0.65, 0.1)), (1.0, (0.0, 0.65, 0.8))]


def pose(name):
    for start, kind in POSES:
        if name.startswith(start):
            return kind
    return ""


def clip_name(seconds, kind=""):
    return f"{kind or 't'}{round(seconds * 1000)}"


# --- The figure --------------------------------------------------------------------


def joint_translation(j):
    """Where joint j sits in its parent: the body above the root, every other
    joint on a ring around the body, the head on top."""
    if j == 0:
        return [0.0, 0.0, 0.0]
    if j == BODY:
        return [0.0, 0.5, 0.0]
    if j == HEAD:
        return [0.0, 0.5, 0.0]
    angle = 2.0 * math.pi * j / JOINTS
    return [round(0.25 * math.cos(angle), 4), round(-0.3 + 0.8 * j / JOINTS, 4), round(0.25 * math.sin(angle), 4)]


def joint_name(j):
    return NAMED_JOINTS.get(j, f"bone{j + 1:02d}")


def joint_parent(j):
    return None if j == 0 else (0 if j == BODY else BODY)


def joint_global(j):
    x, y, z = joint_translation(j)
    parent = joint_parent(j)
    while parent is not None:
        px, py, pz = joint_translation(parent)
        x, y, z = x + px, y + py, z + pz
        parent = joint_parent(parent)
    return [x, y, z]


def box(lo, hi):
    """A box's 24 corners (four a face, each with the face's normal), its
    texture coordinates and 36 indices."""
    faces = [((0, 1), 2, 1), ((0, 1), 2, -1), ((0, 2), 1, 1), ((0, 2), 1, -1), ((1, 2), 0, 1), ((1, 2), 0, -1)]
    positions, normals, uvs, indices = [], [], [], []
    for (a, b), axis, sign in faces:
        base = len(positions)
        for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
            p = [0.0, 0.0, 0.0]
            p[axis] = hi[axis] if sign > 0 else lo[axis]
            p[a] = hi[a] if u else lo[a]
            p[b] = hi[b] if v else lo[b]
            positions.append(p)
            n = [0.0, 0.0, 0.0]
            n[axis] = float(sign)
            normals.append(n)
            uvs.append([float(u), float(v)])
        # Counter-clockwise seen from outside.
        quad = [0, 1, 2, 0, 2, 3]
        flip = (sign > 0) != ((a, b) == (0, 2))
        if flip:
            quad = [0, 2, 1, 0, 3, 2]
        indices += [base + i for i in quad]
    return positions, normals, uvs, indices


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, fmt, rows, component, kind, bounds=False):
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        for row in rows:
            self.data += struct.pack("<" + fmt * len(row), *row)
        self.views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset})
        accessor = {"bufferView": len(self.views) - 1, "componentType": component, "count": len(rows), "type": kind}
        if bounds:
            accessor["min"] = [min(r[i] for r in rows) for i in range(len(rows[0]))]
            accessor["max"] = [max(r[i] for r in rows) for i in range(len(rows[0]))]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def quat_y(degrees):
    half = math.radians(degrees) / 2.0
    return [0.0, math.sin(half), 0.0, math.cos(half)]


def quat_xyz(x, y, z):
    """The turn by z about the front-back axis, then x about the left-right
    axis, then y about the vertical (degrees), as a quaternion."""

    def mul(a, b):
        ax, ay, az, aw = a
        bx, by, bz, bw = b
        return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]

    def axis(i, degrees):
        half = math.radians(degrees) / 2.0
        q = [0.0, 0.0, 0.0, math.cos(half)]
        q[i] = math.sin(half)
        return q

    return [round(c, 6) for c in mul(axis(1, y), mul(axis(0, x), axis(2, z)))]


def figure(name, clips):
    buf = Buffer()
    body = box([-0.3, 0.0, -0.2], [0.3, 1.0, 0.2])
    head = box([-0.2, 1.0, -0.2], [0.2, 1.4, 0.25])
    # Each corner follows the body or the head, and every other joint a little
    # (three of them a corner, in turn), so that the file's skin keeps all 82.
    # The head's bind is its own place (its inverse bind is the identity), so
    # that its bone's skinning matrix stands where the head is, high on the
    # figure, where an enemy's sight check aims; its corners are stored less
    # the share of the head's place that the skin adds back.
    lift = joint_global(HEAD)
    head_corners = [[c - MAIN_WEIGHT * h for c, h in zip(corner, lift)] for corner in head[0]]
    positions = body[0] + head_corners
    normals = body[1] + head[1]
    uvs = body[2] + head[2]
    indices = body[3] + [i + len(body[0]) for i in head[3]]
    others = [j for j in range(JOINTS) if j not in (BODY, HEAD)]
    joints, weights = [], []
    for corner in range(len(positions)):
        joints.append([BODY if corner < len(body[0]) else HEAD] + [others[(3 * corner + k) % len(others)] for k in range(3)])
        weights.append([MAIN_WEIGHT] + [(1.0 - MAIN_WEIGHT) / 3] * 3)
    attributes = {
        "POSITION": buf.add("f", positions, 5126, "VEC3", bounds=True),
        "NORMAL": buf.add("f", normals, 5126, "VEC3"),
        "TEXCOORD_0": buf.add("f", uvs, 5126, "VEC2"),
        "JOINTS_0": buf.add("H", joints, 5123, "VEC4"),
        "WEIGHTS_0": buf.add("f", weights, 5126, "VEC4"),
    }
    index_accessor = buf.add("H", [[i] for i in indices], 5123, "SCALAR")
    inverse_binds = []
    for j in range(JOINTS):
        x, y, z = joint_global(j) if j != HEAD else (0, 0, 0)
        inverse_binds.append([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1])
    ibm = buf.add("f", inverse_binds, 5126, "MAT4")

    # Node 0 is the mesh; joints follow in the order a walk from the root meets
    # them, so that a joint's bone is its number plus one.
    nodes = [{"name": name, "mesh": 0, "skin": 0}]
    for j in range(JOINTS):
        node = {"name": joint_name(j)}
        t = joint_translation(j)
        if any(t):
            node["translation"] = t
        children = [c + 1 for c in range(JOINTS) if joint_parent(c) == j]
        if children:
            node["children"] = children
        nodes.append(node)
    animations = []
    for kind, clip in clips:
        seconds = clip / 1000.0
        body_x, body_z = POSE_TURNS[kind]["body"]
        head_x, head_z = POSE_TURNS[kind]["head"]
        times = buf.add("f", [[0.0], [seconds / 2], [seconds]], 5126, "SCALAR", bounds=True)
        sway = buf.add("f", [quat_xyz(body_x, y, body_z) for y in (0, 10, 0)], 5126, "VEC4")
        turn = buf.add("f", [quat_y(0), quat_y(180), quat_y(360)], 5126, "VEC4")
        samplers = [
            {"input": times, "output": sway, "interpolation": "LINEAR"},
            {"input": times, "output": turn, "interpolation": "LINEAR"},
        ]
        channels = [
            {"sampler": 0, "target": {"node": BODY + 1, "path": "rotation"}},
            {"sampler": 1, "target": {"node": SPIN + 1, "path": "rotation"}},
        ]
        if kind:
            nod = buf.add("f", [quat_xyz(head_x, 0, head_z)] * 3, 5126, "VEC4")
            samplers.append({"input": times, "output": nod, "interpolation": "LINEAR"})
            channels.append({"sampler": 2, "target": {"node": HEAD + 1, "path": "rotation"}})
        if kind == "climb":
            rest = joint_translation(CLIMB_JOINT)
            path_times = buf.add("f", [[seconds * t] for t, _ in CLIMB_PATH], 5126, "SCALAR", bounds=True)
            path = buf.add("f", [[r + d for r, d in zip(rest, step)] for _, step in CLIMB_PATH], 5126, "VEC3")
            samplers.append({"input": path_times, "output": path, "interpolation": "LINEAR"})
            channels.append({"sampler": 3, "target": {"node": CLIMB_JOINT + 1, "path": "translation"}})
        animations.append({"name": clip_name(seconds, kind), "samplers": samplers, "channels": channels})
    gltf = {
        "asset": {"version": "2.0", "generator": "Content/demo/players/hero/generate.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": nodes,
        "meshes": [{"name": name, "primitives": [{"attributes": attributes, "indices": index_accessor, "mode": 4}]}],
        "skins": [{"joints": list(range(1, JOINTS + 1)), "inverseBindMatrices": ibm}],
        "accessors": buf.accessors,
        "bufferViews": buf.views,
        "buffers": [
            {
                "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode(),
                "byteLength": len(buf.data),
            }
        ],
    }
    if animations:
        gltf["animations"] = animations
    return json.dumps(gltf, separators=(",", ":")) + "\n"


# --- Pictures ----------------------------------------------------------------------

# The looks' tints: buffed, spin, hammer, puck, invincible, frozen, gravestone,
# hit by a hammer, the three being-handed looks, bones, exploded.
TINTS = [
    (255, 160, 60), (80, 220, 255), (255, 80, 80), (90, 230, 90), (255, 220, 60), (170, 220, 255), (140, 140, 140),
    (190, 120, 255), (160, 240, 255), (255, 160, 160), (170, 250, 170), (245, 240, 225), (90, 60, 50),
]


def png(tint):
    """An 8x8 picture of four bands, multiplied by `tint`."""
    bands = [(230, 200, 170), (60, 90, 160), (230, 230, 230), (40, 40, 40)]
    raw = bytearray()
    for y in range(8):
        raw.append(0)
        r, g, b = bands[y // 2]
        for _ in range(8):
            raw += bytes((r * tint[0] // 255, g * tint[1] // 255, b * tint[2] // 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


# --- The pack ----------------------------------------------------------------------

TUNING = {
    "NormalTurnFactor": "20.0",
    "StoppedTurnSpeedUp": "1.0",
    "AttackTurnFactor": "2.0",
    "AirTurnFactor": "5.0",
    "MoveSpeedNormal": "0.3, 2, 5, 0.2, 0.8, 1.0",
    "MoveSpeedJump": "0.6, 3, 4.4, 0.1, 0.9, 1.0",
    "MoveAcceleration": "10.0",
    "MoveDeceleration": "6.0",
    "SkidStopDeceleration": "1.75",
    "SkidStopDecelTime": "0.3",
    "SkidStopLerpTime": "0.15",
    "MinimumRunTime": "1.7",
    "UseMinimumWalkSpeed": "false",
}

# The packages the hero names, in the order of the looks that choose them, the
# one it only fixes up last; each replaces the stance and, in three variants,
# the walk with clips of its own lengths (milliseconds; the walk in the walk's
# pose), so that a state shows
# which package it took.
def packages():
    return [
        ("DefaultAnimPackage_Ref", 2000, 1200),
        ("TumbelbuffAnimPackage_Ref", 1000, 800),
        ("SpinPowerupAnimPackage_Ref", 3000, 1000),
        ("HammerPowerupAnimPackage_Ref", 1500, 1200),
        ("PuckPowerupAnimPackage_Ref", 500, 800),
        ("InvincibilityPowerupAnimPackage_Ref", 2000, 1000),
        ("HammerHitAnimPackage_Ref", 1000, 1200),
        ("DeathModelSwapAnimPackage_Ref", 3000, 800),
        ("FluidAnimPackage_Ref", 1500, 1000),
        ("FluidAnimPackage75_Ref", 500, 1200),
        ("FluidAnimPackage50_Ref", 2000, 800),
        ("FluidAnimPackage25_Ref", 1000, 1000),
        ("MiscModelSwapAnimPackage_Ref", 3000, 1200),
    ]


# (reference name, counter name, count, base flags): the lives are persistent
# (flag 0x2), so that the scene's reset after a defeat keeps the life it cost.
COUNTERS = [
    ("Collectible_Puck_Ammo_Counter_UID_Ref", "hero puck ammo", 5, 1),
    ("COLLECTIBLE_LIFE_reference", "hero lives", 3, 3),
]
EFFECT_SCRIPTS = [
    ("QX_GooSplashFX_Ref", "goo splash"),
    ("QX_AcidSplashFX_Ref", "acid splash"),
    ("QX_BungeeBallBreakFreeFX_Ref", "bungee ball break free"),
    ("QX_BungeeBallHitObjectFX_Ref", "bungee ball hit object"),
    ("QX_InvincibilityFX_Ref", "invincibility"),
    ("QX_InvincibilityMovingFX_Ref", "invincibility moving"),
    ("QX_Smoke_Trail_Ref", "smoke trail"),
    ("QX_BreathFX_Ref", "breath"),
    ("QX_LosePowerupFX_Ref", "lose power-up"),
    ("QX_NullAttackFX_Ref", "null attack"),
]


def pack(states, clips):
    uid = iter(range(UID + 1, UID + 0x1000))
    blobs = []

    def blob(entry):
        entry = {"uid": f"0x{next(uid):016X}", **entry}
        blobs.append(entry)
        return entry

    def reference(name, target):
        blob({"name": name, "type": "UIDReference", "flags": 1, "record": {"nameHash": str_hash(name), "target": target}})

    blob(
        {
            "name": "hero template",
            "type": "PlayerTemplate",
            "flags": 1,
            "record": {
                "ChrAssetID": "hero character",
                "CollisionType": 1,
                "CollisionCapsuleShape": {"Radius": 0.32, "Height": 1.0, "Axis": 1, "YOffset": 0.5},
                "GroundMovement": {"MaxSpeed": 5, "Acceleration": 10, "WalkThreshold": 0.05, "RunThreshold": 0.8},
                "AirMovement": {"MaxSpeed": 5, "Acceleration": 10, "WalkThreshold": 0.2, "RunThreshold": 0.8},
                "JumpParameter": {"Height": 3, "AirTime": 1},
            },
        }
    )
    blob(
        {
            "name": "hero character",
            "type": "CharacterAssets",
            "flags": 1,
            "record": {
                "ModelInstance": {"modelPrototypeID": "hero", "shadowType": 2},
                "AnimationSet": "hero animations",
                "ExtraModels": [{"modelPrototypeID": f"hero look {n}"} for n in range(1, 14)],
                "Parameters": ["hero tuning"],
            },
        }
    )
    blob({"name": "hero tuning", "flags": 1, "modelParams": TUNING})
    blob(
        {
            "name": "hero animations",
            "type": "AnimationSet",
            "flags": 1,
            "record": {
                "AnimSetType": 32,
                "Animations": [
                    {
                        "Name": name,
                        "Loop": int(loops),
                        "Speed": 1,
                        "BlobLayout": "One",
                        "Blobs": [f"hero/anim/{clip_name(seconds, pose(name))}"],
                        **state_sounds(name),
                    }
                    for name, seconds, loops in states
                ],
            },
        }
    )
    for name, stance, walk in packages():
        short = name[: -len("_Ref")]
        package = blob(
            {
                "name": f"hero {short}",
                "type": "AnimPackage",
                "flags": 1,
                "record": {
                    "ItemList": [
                        {"StateID": str_hash("Idle01"), "Character": 2, "Kind": 0, "Blob": f"hero/anim/t{stance}"},
                        {
                            "StateID": str_hash("Walk01"),
                            "Character": 2,
                            "Kind": 1,
                            "Blob": f"hero/anim/walk{walk}",
                            "BlobMiddle": f"hero/anim/walk{walk}",
                            "BlobRight": f"hero/anim/walk{walk}",
                        },
                    ],
                    "VariationNameString": short,
                },
            }
        )
        package["record"]["id"] = {"Uid": package["uid"]}
        reference(name, package["name"])
    for name, title, value, base_flags in COUNTERS:
        blob(
            {
                "name": title,
                "type": "Counter",
                "flags": 1,
                "record": {"base": {"id": title, "baseFlags": base_flags}, "Value": value},
            }
        )
        reference(name, title)
    for name, title in EFFECT_SCRIPTS:
        blob(
            {
                "name": f"hero {title} effect",
                "type": "FXSpawn",
                "flags": 1,
                "record": {"base": {"id": f"hero {title} effect", "baseFlags": 1},
                           "Timing": {"playTime": 1.0, "chance": 1.0}},
            }
        )
        reference(name, f"hero {title} effect")

    # The picture, its texture and material for the figure and for each look;
    # the buffed costume is the first look's texture.
    blob(
        {
            "name": "hero shader",
            "flags": 1,
            "shader": {
                "flags": ["USES_PIPE", "DIFFUSE"],
                "uvMapping": 1,
                "material": {"diffuseMapParamIndex": 0},
                "geometry": {
                    "posMtx": 1,
                    "pos": {"vtype": 4, "vcmp": 1, "ifmt": 3, "vindex": 1, "voffset": 0, "vstride": 12},
                    "norm": {"vtype": 4, "vcmp": 0, "ifmt": 3, "vindex": 2, "voffset": 0, "vstride": 12},
                    "uv": [{"vtype": 4, "vcmp": 1, "ifmt": 3, "vindex": 3, "voffset": 0, "vstride": 8}],
                },
            },
        }
    )
    blob(
        {
            "name": "hero effect",
            "type": "Effect",
            "flags": 1,
            "record": {
                "paramFormats": [
                    {
                        "entries": [
                            {"id": "diffuseMap", "type": 3, "rows": 1, "cols": 4, "count": 1, "size": 16, "offset": 0}
                        ],
                        "dataSize": 16,
                    },
                    {},
                    {"entries": [], "dataSize": 0},
                ],
                "shaders": [{"shaderID": "hero shader", "renderModeID": "hero mode", "materialParamIndices": [0], "renderableParamIndices": []}],
                # The hero casts shadows through its one pass.
                "techniques": [
                    {"name": "wii", "lodMax": 0, "renderStageFlags": 8},
                    {"name": "shadow_cast", "lodMax": 0, "renderStageFlags": 2},
                ],
                "features": [{"passIndex": 0, "passCount": 1}],
                "lods": [
                    {"featureIndex": 0, "featureCount": 0},
                    {"featureIndex": 0, "featureCount": 0},
                    {"featureIndex": 0, "featureCount": 0},
                    {"featureIndex": 0, "featureCount": 1},
                    {"featureIndex": 0, "featureCount": 0},
                    {"featureIndex": 0, "featureCount": 1},
                    {"featureIndex": 0, "featureCount": 0},
                    {"featureIndex": 0, "featureCount": 0},
                ],
                "passes": [{"shaderIndex": 0}],
            },
        }
    )
    meshes = []
    for n in range(0, 14):
        label = "hero" if n == 0 else f"hero look {n}"
        image = "hero.png" if n == 0 else f"look{n:02d}.png"
        blob(
            {
                "name": f"{label} image",
                "type": "RawBlob",
                "flags": 1,
                "texture": {"images": [{"file": PREFIX + image, "format": "RGB565"}]},
            }
        )
        blob(
            {
                "name": f"{label} texture",
                "type": "Texture",
                "flags": 1,
                "record": {"imageBlobID": f"{label} image", "alphaScale": 1},
            }
        )
        blob(
            {
                "name": f"{label} material",
                "type": "Material",
                "flags": 1,
                "record": {"effectID": "hero effect", "params": [{"type": 3, "samp": {"texture": f"{label} texture"}}]},
            }
        )
        mesh = {
            "file": PREFIX + ("hero.gltf" if n == 0 else "look.gltf"),
            "name": label,
            "uid": f"0x{(MODEL_UID if n == 0 else LOOK_UID + 0x100 * n):016X}",
            "material": f"{label} material",
            "skinning": "palettes",
            "flags": 1,
        }
        if n == 0:
            # A blob shadow under the hero, with the level's blob texture.
            mesh["model"] = {
                "shadowTextureID": BLOB_SHADOW_TEXTURE,
                "shadowTextureWidth": 1.0,
                "shadowTextureLength": 1.0,
                "shadowColor": 128,
            }
            climb = {"rootMotion": {"joint": joint_name(CLIMB_JOINT), "translation": True}}
            mesh["animations"] = {clip_name(ms / 1000.0, kind): climb for kind, ms in clips if kind == "climb"}
        meshes.append(mesh)
    reference("Costume_Tumbelbuff_Ref", "hero look 1 texture")
    # The player kind's tag names the template the roster makes the hero from.
    reference("PLYS", "hero template")
    # The hero's render mode: opaque, writing no glow alpha (separate alpha
    # blending of zero, zero).
    blob(
        {
            "name": "hero mode",
            "type": "RenderMode",
            "flags": 1,
            "record": {"spaceLayer": 3, "sortOrder": 1, "states": [{"id": 11, "value": 0}, {"id": 12, "value": 0}]},
        }
    )
    return {
        "path": "packs/plys.pak",
        "comment": "qx demo: the hero's player pack, written by players/hero/generate.py from players/hero/states.txt",
        "domains": [
            {
                "name": "/qx09/global_scenes/players/plys",
                "parcels": [{"kind": "P", "blobs": blobs, "meshes": meshes}],
            }
        ],
    }


def dump(value, indent=0):
    """JSON with each object or array that fits in 118 columns on one line."""
    flat = json.dumps(value, separators=(", ", ": "))
    if not isinstance(value, (dict, list)) or len(flat) + indent <= 118:
        return flat
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f"{inner}{json.dumps(k)}: {dump(v, indent + 2)}" for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [inner + dump(v, indent + 2) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def main():
    states = read_states()
    clips = sorted(
        {(pose(name), round(seconds * 1000)) for name, seconds, _ in states}
        | {("", stance) for _, stance, _ in packages()}
        | {("walk", walk) for _, _, walk in packages()}
    )
    (HERE / "hero.gltf").write_text(figure("hero", clips))
    (HERE / "look.gltf").write_text(figure("hero look", []))
    (HERE / "hero.png").write_bytes(png((255, 255, 255)))
    for n, tint in enumerate(TINTS, 1):
        (HERE / f"look{n:02d}.png").write_bytes(png(tint))
    (HERE / "pack.json").write_text(dump(pack(states, clips)) + "\n")


if __name__ == "__main__":
    main()
