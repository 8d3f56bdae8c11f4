// Platforms: the general-purpose movers of a level. A model with an optional
// keyframed body, moved by one of six motion kinds (a curve, a move-point
// network, a mechanism's slide-rotate-scale cycle, a conveyor belt pushing its
// riders, a teeter tilting under the first player, or seventeen timed
// free-motion channels started by events), carrying riders through the
// driven-link tree. Created, set up, updated, reset, saved and torn down as
// world object type 86.
#pragma once

#include "Core/x/xEntMotion.h"
#include "Game/Entities/zEnt.h"
#include "Game/Entities/zTransparentHelper.h"

#include <cstdint>

class xMovePoint;
class zJawFlapper;
struct zDestructible;
struct zPlatFMRunTime;
struct zScene;
namespace Sext {
struct EventAny;
struct xEntAsset;
struct xPlatformAsset;
} // namespace Sext

// Bits of zPlatform::plat_flags.
enum : uint16_t
{
    PLATFORM_ON = 0x0001,        // switched on (set by reset)
    PLATFORM_FM_PAUSED = 0x0002, // the free-motion channels are paused ("Stop")
    PLATFORM_FLAG_20 = 0x0020,   // from MotionFlags 0x800
};

// Bits of the motion record's MotionFlags that the platform reads.
enum : uint16_t
{
    PLATFORM_MOTION_SOLID = 0x0080, // collision on
    PLATFORM_MOTION_FLAG_800 = 0x0800,
};

// The motion kinds (the record's type byte, also the entity's sub-type).
enum : uint8_t
{
    PLATFORM_MOTION_SPLINE = 0,
    PLATFORM_MOTION_MP = 1,
    PLATFORM_MOTION_MECH = 2,
    PLATFORM_MOTION_CONVEYOR = 3,
    PLATFORM_MOTION_TEETER = 4,
    PLATFORM_MOTION_FM = 5,
};

class zPlatform : public zEnt
{
public:
    static constexpr uint32_t kType = 86;

    explicit zPlatform(World::EntityHandleBase* handle) : zEnt(handle) {}

    // Bone -1: the model matrix; any other bone: that bone's matrix without
    // scale, written into boneMat. Null without a model.
    xMat4x3* DriveGetCurMat(int bone) override;
    // The passenger rides on the bone (0 to bone count - 1, flag 0x40 added) or
    // on the model matrix; the platform becomes a driver.
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;

    // A platform's body is keyframed: every placement of it (the entity's
    // reset and set-up) keeps it on the keyframed layer, solid or not.
    uint32_t GetSceneInitCollisionFilter() override;

    // Back to the start state: shown, switched on, the motion reset, collision
    // from the asset, a new random phase for the matrix clean-up.
    void Reset();
    // Solid: collision type 4 on layer 3 with check bits 0x18, in the world.
    void CollisionOn();
    // The body on layer 31 (nothing collides), no check bits.
    void CollisionOff();

    // The platform's own stored record.
    const Sext::xPlatformAsset& PlatformAsset() const;
    uint16_t MotionFlags() const;

    // Motion state, rotation and riders, added to the entity's entry.
    void DumpState(System::JsonWriter& json) const override;

    Sext::xEntMotionAsset* plat_asset = nullptr; // the motion record inside the asset
    xEntMotion motion;
    uint16_t state = 0;      // the last mech state seen
    uint16_t plat_flags = 0; // PLATFORM_ON, PLATFORM_FM_PAUSED, PLATFORM_FLAG_20
    float tmr = 0.0f;
    int ctr = 0;
    xMovePoint* src = nullptr; // the move point most recently reached
    int moving = 0;            // moved in the last update
    int num_updates = 0;       // translations so far; random start 0 to 127
    zPlatFMRunTime* fmrt = nullptr; // free-motion channels; only for motion type 5
    zDestructible* destructible = nullptr;
    float idleMax = 0.5f; // the teeter's idle wobble direction and size
    bool idle = true;     // the teeter waits or wobbles (nobody on it)
    bool biplanable = false;
    zTransparentHelper TransparentHelper;
    xMat4x3 boneMat; // a carrying bone's matrix without scale
    zJawFlapper* jawFlapper = nullptr; // made on the first "JawboneAnimateOn"
};

// --- The frame's entry points ---------------------------------------------------------

void zPlatform_Init(zPlatform* platform, Sext::xEntAsset* asset);
void zPlatform_Setup(zPlatform* platform, xScene* scene);
void zPlatform_Update(xEnt* ent, xScene* scene, float dt);
// The platform's event function (its event table, zPlatformEvent.cpp).
int zPlatformEventCB(xBase* from, xBase* to, unsigned int toEvent, Sext::EventAny* params);
// Every platform of the current scene lets go of its model, animation
// effects, jaw flapper and destructible.
void zPlatform_SceneExit();

// The entity's move callback: the scripted motion, riders told of movement.
void zPlatform_Move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat);
// The entity's translate callback (carried by a driver); the model matrix is
// re-orthonormalised every 128 translations.
void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat);

// The player's moving-platform drive shakes the platform down by `depth` at
// `frequency`; nothing when the effect pools are exhausted.
void zPlatform_Shake(zPlatform* platform, float, float depth, float frequency);

// The platforms' scene services: the set-up, update and reset rows, the saver,
// the scene-exit duty and the camera fade.
void zPlatformInstallSceneServices();
void zPlatformRemoveSceneServices();
