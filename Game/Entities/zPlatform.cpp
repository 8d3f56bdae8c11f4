// Platforms: creation, set-up, reset, collision, the move and translate
// callbacks, the per-frame update, riders, the shake, scene exit and the
// scene's rows for them. The event table and the free-motion channels are in
// zPlatformEvent.cpp and zPlatFM.cpp.
#include "Game/Entities/zPlatform.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xEvent.h"
#include "Core/x/xFFX.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Anim/zJawFlapper.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Entities/zPlatFM.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <cmath>
#include <numbers>

namespace {

// Built during static initialisation, so "Platform" is tied to its create function before any code
// in main runs. Nothing refers to the object by name; its constructor does the work.
Util::RTTID_CreateRegistration s_platformCreate(
    "Platform", &xBaseCreateEntry<Sext::xPlatformAsset, &Sext::xPlatformAsset::Create>);

// Events the platform sends.
constexpr uint32_t kEventArriveHalfway = 0x26E73755;
constexpr uint32_t kEventStartMovingHalfway = 0x1B6D6B98;
constexpr uint32_t kEventArrive = 0x870BB3A3;
constexpr uint32_t kEventStartMoving = 0xDD0E1B4C;
constexpr uint32_t kEventStopMoving = 0x55976F8C;
constexpr uint32_t kEventAnimEnd = 0x8F751D76;

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
// Any component further apart than this is movement.
constexpr float kMoveEpsilon = 1e-5f;
// The model matrix is cleaned once every this many translations.
constexpr int kCleanupPeriod = 128;

// Bit 0x40 of the entity's collision byte: collision is on.
constexpr uint8_t kCollisionOnBit = 0x40;
// Check bits of a solid platform, and its collision type.
constexpr uint8_t kSolidCheckBits = 0x18;
// Players are asked for by index, up to the four of a scene.
constexpr int kPlayerSlots = 4;
// The mech record's flag that keeps "Arrive" quiet at the start stops (states 0, 1).
constexpr uint8_t kMechQuietStartArrivals = 0x02;

void SendToSelf(zPlatform* p, uint32_t event)
{
    zEntEvent(nullptr, p, event, nullptr);
}

// Tests the motion record's flag, not the collision state of the moment, so the answer stays the
// same while CollisionOn and CollisionOff switch the body.
bool IsSolid(const zPlatform* p)
{
    return (p->MotionFlags() & PLATFORM_MOTION_SOLID) != 0;
}

// The shown model wears the hero's costume when the platform asks for it.
void ShowWithCostume(zPlatform* p)
{
    xEntShow(p);
    if (p->PlatformAsset().QXCostumeChange.get() && p->Model())
        g_game.players->ApplyCostume(*p->Model());
}

// The rows of m made unit, kept with their lengths in `scale`.
xMat3x3 UnitRows(const xMat3x3& m, xVec3* scale = nullptr)
{
    if (scale)
        xMat3x3GetScale(&m, scale);
    xMat3x3 unit;
    xMat3x3Normalize(&unit, &m);
    return unit;
}

// The rows are made unit first because a quaternion can hold only a rotation: a scaled matrix
// would give a wrong one. The second normalisation removes the rounding left by the conversion.
xQuat Orientation(const xMat3x3& m)
{
    const xMat3x3 unit = UnitRows(m);
    xQuat q;
    xQuatFromMat(&q, &unit);
    xQuatNormalize(&q, &q);
    return q;
}

// Compares component by component, not by distance. A change of 0.00002 in one component counts as
// movement, while 0.000009 in all three does not.
bool Differ(const xVec3& a, const xVec3& b)
{
    return std::fabs(a.x - b.x) > kMoveEpsilon || std::fabs(a.y - b.y) > kMoveEpsilon ||
           std::fabs(a.z - b.z) > kMoveEpsilon;
}

// --- The update's parts ---------------------------------------------------------------

void MechEvents(zPlatform* p)
{
    // Turns changes of the mechanism's state into events. p->state holds the state seen by the
    // previous update, so nothing is sent while the state stays the same, and a state entered and
    // left between two updates goes unannounced.
    const int32_t s = p->motion.mech.state;
    if (s != p->state)
    {
        if (s == XENT_MECH_WAITING_RETURN)
            SendToSelf(p, kEventArriveHalfway);
        // Leaving the halfway wait sends only the start event. The arrival tests in the else
        // branch belong to changes that begin in some other state.
        if (p->state == XENT_MECH_WAITING_RETURN)
            SendToSelf(p, kEventStartMovingHalfway);
        else
        {
            const bool quietStart = (p->plat_asset->Mech.flags.get() & kMechQuietStartArrivals) != 0;
            if (s == XENT_MECH_STOPPED_START || (s <= XENT_MECH_ROTATING_FORTH && !quietStart))
                SendToSelf(p, kEventArrive);
            if (s == XENT_MECH_STOPPED_FAR)
                SendToSelf(p, kEventArriveHalfway);
        }
        p->state = static_cast<uint16_t>(s);
    }
    // Riders are told of movement while the mechanism is in a moving state, whether or not the
    // state has just changed. The second half is a range test, so it depends on the order of the
    // XENT_MECH values between WAITING_CYCLE and STOPPED_START.
    const bool resting = s == XENT_MECH_WAITING_RETURN || (s >= XENT_MECH_WAITING_CYCLE && s <= XENT_MECH_STOPPED_START);
    if (p->isDriving && !resting)
        p->DriveMoved();
}

// The belt pushes each player whose ride has it as driver or as the driver
// being left, by that driver's share of the ride.
void ConveyorPush(zPlatform* p, float dt)
{
    if (p->motion.ent_motion_flags & XENT_MOTION_STOPPED)
        return;
    const auto& belt = p->plat_asset->ConvBelt;
    const uint32_t axis = belt.MotionAxis.get();
    const xMat4x3& mat = *p->Mat();
    // Axes 0 and 1 push along the left row, 2 and 3 along the at row; the odd ones push backwards.
    // A reversed belt flips the sign once more, so axis 1 in reverse pushes forwards again.
    const xVec3& row = axis < 2 ? mat.left : mat.at;
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        xEntDrive* drive = g_game.players->PlatformDrive(i);
        // A player changing platforms has two drivers for a while. The belt acts on the player in
        // both roles, and a slot with no drive or nothing driven is passed over.
        if (!drive || (drive->driver != p && drive->oldDriver != p) || !drive->driven)
            continue;
        const float influence = drive->driver == p ? drive->influenceOfDriver : drive->influenceOfOldDriver;
        // With influence 0.5, speed 4 and dt 0.05 the push is 0.1 along the row; a player fully on
        // the belt would get 0.2.
        float d = influence * belt.BeltSpeed.get() * dt;
        if (axis == 1 || axis == 3)
            d = -d;
        if (p->motion.conv.reverse)
            d = -d;
        xEnt* player = drive->driven;
        if (!player->frame || !player->Model())
            continue;
        // The frame's displacement is overwritten, not added to, and the same amount goes straight
        // into the model's position, so the player has already moved when this returns.
        player->frame->dpos = row * d;
        player->Model()->Mat.pos += player->frame->dpos;
    }
}

// d pulled back towards zero by `excess`.
float PullBack(float d, float excess)
{
    // Meant for a positive excess. A step of 0.3 with excess 0.1 becomes 0.2, and -0.3 becomes
    // -0.2. An excess larger than the step turns the step round.
    return d > 0 ? d - excess : d + excess;
}

// The teeter tilts about its local Z under the first player, wobbles while
// idle and may tilt back to its rest once left.
void Teeter(zPlatform* p, float dt)
{
    const auto& a = p->plat_asset->Teeter;
    const float initialTilt = a.InitialTilt.Degrees.get() * kDegToRad;
    const float maxTilt = a.MaxTilt.Degrees.get() * kDegToRad;
    const float maxIdleTilt = a.MaxIdleTilt.Degrees.get() * kDegToRad;
    xEntFrame* frame = p->frame;
    // The current tilt is read from the frame's rotation, in radians, and is written back there at
    // the end. That makes frame->rot the teeter's memory from one update to the next.
    const float tilt = frame->rot.axis.z;

    xEnt* floor = g_game.players->FloorEntity(0);
    const bool held = floor == p;
    float delta = 0.0f;
    if (held)
    {
        p->idle = false;
        xVec3 player;
        if (zPlayers().ModelPosition(0, player))
        {
            xVec3 local;
            xMat4x3ToLocal(&local, p->Mat(), &player);
            // The tilt speed grows with the player's distance from the pivot along local X, and
            // the side decides the direction. At local x 2, Speed 10 and dt 0.1 the step is -2
            // degrees.
            delta = -local.x * a.Speed.get() * kDegToRad * dt;
        }
        // Cuts the step so that it ends at the limit. With a limit of 15 degrees, a tilt of -14
        // and a step of -2, the excess is 1, the step becomes -1 and the tilt ends at -15.
        const float excess = std::fabs(tilt + delta) - std::fabs(maxTilt);
        if (excess > 0)
            delta = PullBack(delta, excess);
    }
    else
    {
        // Compares sizes without signs, with 0.001 radians of slack, so that a wobble reaching
        // exactly its largest idle tilt is not taken for a platform left far from its rest.
        const bool farFromRest =
            std::fabs(std::fabs(tilt) - std::fabs(initialTilt)) >= 0.001f + std::fabs(maxIdleTilt);
        if (p->idle && (a.TiltBack.get() || !farFromRest))
        {
            // The sign of idleMax gives the direction and its size scales the speed. The speed
            // rises with the tilt: at 0.1 radians, with SpeedIdle 2 and idleMax 0.5, it is 0.5 *
            // (5 + 2) = 3.5 degrees per second. At tilt 0 only SpeedIdle sets the platform going.
            delta = -p->idleMax * (50.0f * std::fabs(tilt) + a.SpeedIdle.get()) * kDegToRad * dt;
            const float excess = std::fabs(tilt + delta) - std::fabs(maxIdleTilt);
            if (excess > 0)
            {
                delta = PullBack(delta, excess);
                // The step is first cut to end at the idle limit, then the direction is reversed,
                // so the next update swings the other way.
                p->idleMax = -p->idleMax;
            }
        }
        else
        {
            const float target = p->asset->Orientation.roll.get() + initialTilt;
            // Reached after the player has left. Once at the target, or when the platform does not
            // tilt back, it becomes idle and returns without touching the matrix. A platform that
            // does not tilt back and was left far from its rest comes through here on each update
            // and keeps its tilt.
            if (tilt == target || !a.TiltBack.get())
            {
                p->idle = true;
                return;
            }
            const float step = a.Speed.get() * kDegToRad * dt;
            // The clamp keeps the last step from passing the target: with 0.01 left and a step of
            // 0.03 it moves 0.01. Speed must not be negative, because std::clamp needs its lower
            // bound not to exceed its upper one.
            delta = std::clamp(target - tilt, -step, step);
        }
    }

    xMat4x3& mat = *p->Mat();
    xVec3 euler;
    // The angles are taken from unit rows, as scale would distort them. Only the Z angle is
    // replaced; the X and Y angles are put back as they were read.
    const xMat3x3 unit = UnitRows(mat);
    xMat3x3GetEuler(&unit, &euler);
    const float newTilt = tilt + delta;
    frame->rot.axis = {euler.x, euler.y, newTilt};
    xMat3x3Euler(&mat, euler.x, euler.y, newTilt);
    // xMat3x3Euler writes a pure rotation, so the scale has to be applied again. It comes from the
    // asset, not from the lengths the rows had before.
    mat.left *= p->asset->Scale.x.get();
    mat.up *= p->asset->Scale.y.get();
    mat.at *= p->asset->Scale.z.get();
    xMat3x3RotZ(&frame->accumRelMat, newTilt);
}

// Arrival at a move point or the curve's end, announced once.
void Arrivals(zPlatform* p)
{
    if (p->subType == PLATFORM_MOTION_MP)
    {
        xMovePoint* now = p->motion.mp.speed_data.src;
        // The event goes from the platform to the move point it has reached, not to the platform
        // itself. src remembers that point, so waiting there does not announce it again.
        if (now != p->src)
        {
            zEntEvent(p, now, kEventArrive, nullptr);
            p->src = now;
        }
    }
    else if (p->subType == PLATFORM_MOTION_SPLINE && p->motion.spline.arrived && !p->motion.spline.arrivedSent)
    {
        // Set before the event is sent, so a handler that leads back here finds the arrival
        // already announced.
        p->motion.spline.arrivedSent = true;
        SendToSelf(p, kEventArrive);
    }
}

void MovementEvents(zPlatform* p)
{
    // Compares the frame's rotation and the matrix position with the old values kept in the frame.
    // It must therefore run after the step of the motion kind, which may still change both.
    const xEntFrame* frame = p->frame;
    const bool turned = Differ(frame->rot.axis, frame->oldrot.axis) ||
                        std::fabs(frame->rot.angle - frame->oldrot.angle) > kMoveEpsilon;
    // A change of position does not count for a teeter; only its rotation does.
    const bool moved =
        turned || (p->subType != PLATFORM_MOTION_TEETER && Differ(p->Mat()->pos, frame->oldmat.pos));
    // Start and stop are sent on a change only: a platform moving for 100 updates in a row sends
    // one start event, then one stop event on the first still update.
    if (int(moved) != p->moving)
        SendToSelf(p, moved ? kEventStartMoving : kEventStopMoving);
    p->moving = moved;
    if (moved && p->isDriving && p->subType != PLATFORM_MOTION_FM)
        p->DriveMoved();
}

// Whether a rider is carried by one of the platform's bones.
bool CarriesOnABone(const zPlatform* p)
{
    // The link list is shared by all drivers, so the search goes through it and keeps to active
    // links whose driver is this platform.
    for (int i = 0; i < zNeoDrivenLink::neoDriveList.Size(); ++i)
    {
        const zNeoDrivenLink& link = zNeoDrivenLink::neoDriveList[i];
        if (link.Active() && link.driver == p && (link.flags & DRIVENLINK_BONE))
            return true;
    }
    return false;
}

// The movement test sees the platform's own matrix only: riders on its bones
// are told whenever the model animates, or they would stay behind while the
// platform itself stands still and jump to the bone when it next moves.
void BoneRidersFollowTheAnimation(zPlatform* p)
{
    if (p->isDriving && p->Model() && p->Model()->Anim && CarriesOnABone(p))
        p->DriveMoved();
}

// The keyframed body follows bone 0 when the model is animated with bones,
// else the model.
void BodyFollowsModel(zPlatform* p, float dt)
{
    World::xOGModel* model = p->Model();
    if (!p->physicsObject.physicsSystem || !model)
        return;
    xMat4x3 m = model->Mat;
    if (model->Anim && xModelGetBoneCount(model) > 0)
        xModelGetBoneMatNoScale(&m, model, 0);
    // The body receives position and rotation only. Orientation strips any scale the model's
    // matrix carries, because a rigid body's transform has none.
    const xQuat q = Orientation(m);
    p->physicsObject.UpdateKeyframedMotion(dt, hkVector4(m.pos.x, m.pos.y, m.pos.z),
                                           hkQuaternion(q.v.x, q.v.y, q.v.z, q.s));
}

// Installed on the state of the model's first animation layer: its end is
// told to the platform.
void zPlatform_BeforeAnimEndCB(xAnimPlay*, xAnimState*, void* object)
{
    // The void pointer is first taken back as xEffectAttachIntf and only then cast to the
    // platform. With several base classes the two can lie at different addresses, so a direct
    // static cast to zPlatform could point at the wrong place. The dynamic cast also drops owners
    // that are not platforms.
    auto* owner = static_cast<xEffectAttachIntf*>(object);
    if (zPlatform* p = dynamic_cast<zPlatform*>(owner))
        SendToSelf(p, kEventAnimEnd);
}

template <class F>
void ForEachPlatform(F&& f)
{
    // Does nothing when there is no current scene.
    if (globals.sceneCur)
        globals.sceneCur->ForEach<zPlatform>(zPlatform::kType, f);
}

} // namespace

// --- The class -------------------------------------------------------------------------

const Sext::xPlatformAsset& zPlatform::PlatformAsset() const
{
    // The unchecked cast relies on the platform having been initialised with an xPlatformAsset, as
    // zPlatform_Init does.
    return *static_cast<const Sext::xPlatformAsset*>(asset);
}

uint32_t zPlatform::GetSceneInitCollisionFilter()
{
    return eKeyFrameObjLayer;
}

uint16_t zPlatform::MotionFlags() const
{
    // Read through the FM record whatever the motion kind, so it depends on the flags having the
    // same place in the record of each kind. plat_asset must be set first, which is why
    // zPlatform_Init reads the flags from the asset itself.
    return plat_asset->FM.MotionFlags.get();
}

// Bone -1, or a platform without a model, gives the platform's own matrix. Any other bone is
// written into the one boneMat of the platform, so the returned matrix holds only until the next
// call for a bone; copy it to keep it.
xMat4x3* zPlatform::DriveGetCurMat(int bone)
{
    World::xOGModel* model = Model();
    if (bone == -1 || !model)
        return Mat();
    xModelGetBoneMatNoScale(&boneMat, model, bone);
    return &boneMat;
}

void zPlatform::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone)
{
    World::xOGModel* model = Model();
    // With 10 bones, 0 to 9 attach to a bone; -1, 10 or a platform without a model fall back to
    // the platform's own matrix. The bone number and the flag are settled together here, so the
    // link never has one without the other.
    const bool onBone = model && bone >= 0 && bone < xModelGetBoneCount(model);
    if (onBone)
        flags |= DRIVENLINK_BONE;
    else
        bone = -1;
    xMat4x3 inverse;
    // The inverse of the driver's matrix at the moment of attaching is handed to the link. It has
    // to be taken from the same bone the link will follow.
    xMat4x3Invert(&inverse, DriveGetCurMat(bone));
    zNeoDrivenLinkAddChild(this, passenger, &inverse, flags, xEntDriveYaw(*Mat()), bone);
    // The update and the move callback call DriveMoved only when this is set.
    isDriving = true;
}

void zPlatform::CollisionOn()
{
    // The body is added to the physics world only when the bit was off, so a second call does not
    // add it twice.
    const bool wasOn = (collisionByte & kCollisionOnBit) != 0;
    collisionByte |= kCollisionOnBit;
    if (!wasOn)
        xEntAddToHavokSimWorld(this);
    if (xEntFirstBody(this))
    {
        xEntSetCollisionLayer(this, eKeyFrameObjLayer);
        chkby = kSolidCheckBits;
    }
    else
        collisionByte &= uint8_t(~kCollisionOnBit);
}

void zPlatform::CollisionOff()
{
    // The body stays in the world on a layer without collision, and the collision bit is left as
    // it is. CollisionOn can then bring the body back by changing its layer alone.
    if (xEntFirstBody(this))
        xEntSetCollisionLayer(this, eNoCollisionLayer);
    chkby = 0;
}

void zPlatform::Reset()
{
    const Sext::xPlatformAsset& a = PlatformAsset();
    baseFlags |= XBASE_ENABLED;
    if (destructible && destructible->didSwapModel)
    {
        // Runs before zDestructible_Reset, while didSwapModel still tells of the swap. The body is
        // taken out and added again after the model is back, so that it is not left from the
        // swapped state.
        ogModel.SwapRenderModel(a.modelInstance);
        xEntRemoveFromHavokSimWorld(this);
        xEntAddToHavokSimWorld(this);
    }
    if (destructible)
    {
        zDestructible_Reset(destructible, this);
        if (physicsObject.physicsSystem)
            xEntSetCollisionLayer(this, eKeyFrameObjLayer);
    }
    World::xOGModel* model = Model();
    if (model && !(flags & 0x01))
        ShowWithCostume(this);

    // A random start spreads the matrix clean-ups of many platforms over different frames. One
    // starting at 100 has its first clean-up after 28 further translations.
    num_updates = xrand_RandomRange(0, kCleanupPeriod - 1);
    zEntReset(this);
    xEntMotionReallyReset(&motion, globals.sceneCur);
    xEntMotionReset(&motion, globals.sceneCur);
    // A plain assignment, so it also lifts a free-motion pause. The bit from the motion flags is
    // lost here too and is added again further down.
    plat_flags = PLATFORM_ON;
    if (subType == PLATFORM_MOTION_MECH)
        state = static_cast<uint16_t>(motion.mech.state);
    else if (subType == PLATFORM_MOTION_FM && fmrt)
        zPlatFM_Reset(this);
    // Taking over the motion's starting point keeps Arrivals from announcing it as a point just
    // reached.
    if (subType == PLATFORM_MOTION_MP)
        src = motion.mp.speed_data.src;

    // A destructible platform collides even when its motion flags do not ask for it.
    if (IsSolid(this) || destructible)
    {
        collType = XENT_COLLTYPE_DYN;
        chkby = kSolidCheckBits;
        // In Havok's usual filter layout the low five bits hold the layer, 0 to 31; the mask drops
        // the group bits above them.
        if (const hkpRigidBody* body = xEntFirstBody(this))
            storedCollisionLayer = body->getCollisionFilterInfo() & 0x1F;
    }
    else
        CollisionOff();

    moving = 0;
    if (MotionFlags() & PLATFORM_MOTION_FLAG_800)
        plat_flags |= PLATFORM_FLAG_20;
    if (model)
        model->ResetColorMultiplier(a.modelInstance, false);
    if (frame)
    {
        // The old placement is made equal to the new one, so the jump back to the start does not
        // itself count as movement.
        frame->oldmat = *Mat();
        frame->oldrot = frame->rot;
        frame->accumRelMat = g_I3;
    }
    if (jawFlapper)
    {
        jawFlapper->prevJawQuat = g_IQ;
        jawFlapper->jawAnimState = zJawFlapper::JAW_ANIM_OFF;
    }
    TransparentHelper.Reset(this, a.GoTransparent.get());
}

void zPlatform::DumpState(System::JsonWriter& json) const
{
    xEnt::DumpState(json);
    zDestructible_DumpState(json, destructible);
    json.Key("motion");
    json.BeginObject();
    json.Key("kind");
    json.Int(subType);
    json.Key("stopped");
    // Free motion has its own pause bit in plat_flags; the other kinds are stopped through the
    // motion's flags.
    json.Bool(subType == PLATFORM_MOTION_FM ? (plat_flags & PLATFORM_FM_PAUSED) != 0
                                            : (motion.ent_motion_flags & XENT_MOTION_STOPPED) != 0);
    // Keys that do not apply to the motion kind are written as null, not left out, so each
    // platform's entry has the same shape.
    json.Key("mechState");
    if (subType == PLATFORM_MOTION_MECH)
        json.Int(motion.mech.state);
    else
        json.Null();
    const bool path = subType == PLATFORM_MOTION_MP;
    json.Key("source");
    if (path && motion.mp.speed_data.src)
        json.Hex(motion.mp.speed_data.src->id);
    else
        json.Null();
    json.Key("destination");
    if (path && motion.mp.speed_data.dest)
        json.Hex(motion.mp.speed_data.dest->id);
    else
        json.Null();
    json.Key("curveParameter");
    if (subType == PLATFORM_MOTION_SPLINE)
        json.Float(motion.spline.u);
    else
        json.Null();
    json.EndObject();

    json.Key("rotation");
    json.BeginArray();
    // The rows are written as they stand in the matrix, with any scale still in them.
    for (const xVec3* row : {&Mat()->left, &Mat()->up, &Mat()->at})
    {
        json.BeginArray();
        json.Float(row->x);
        json.Float(row->y);
        json.Float(row->z);
        json.EndArray();
    }
    json.EndArray();

    json.Key("riders");
    json.BeginArray();
    for (int i = 0; i < zNeoDrivenLink::neoDriveList.Size(); ++i)
    {
        const zNeoDrivenLink& link = zNeoDrivenLink::neoDriveList[i];
        if (link.Active() && link.driver == this)
            json.Hex(link.passenger->id);
    }
    json.EndArray();
}

// --- The frame's entry points ----------------------------------------------------------

World::Entity* Sext::xPlatformAsset::Create(World::EntityHandleBase* handle, xPlatformAsset* asset)
{
    // When no platform can be made, the set-up is skipped and null is returned.
    zPlatform* platform = xBaseNew<zPlatform>(handle);
    if (platform)
        zPlatform_Init(platform, asset);
    return platform;
}

void zPlatform_Init(zPlatform* platform, Sext::xEntAsset* entAsset)
{
    auto* asset = static_cast<Sext::xPlatformAsset*>(entAsset);
    const auto shadow = (asset->flags.get() & 0x08) ? World::ModelInstanceArticle::eCastShadow
                                                    : World::ModelInstanceArticle::eDontCastShadow;
    const World::ModelInstanceAsset* instance = xUIDMgrModelOrMissing(&asset->modelInstance);
    // Without an instance there is no model, and the platform goes on without one. The code below
    // therefore checks the model before using it.
    if (instance)
        platform->ogModel.data = World::xOGModel::Create(*instance, shadow);

    xMat4x3 unused{};
    zEntInit(platform, asset, zPlatform::kType, unused);
    if (!platform->Model())
        OSReport("zPlatform 0x%016llX: %s; it moves its own placement, unseen\n",
                 static_cast<unsigned long long>(platform->id),
                 instance ? "its model cannot be made" : "it names no model and the level has no missing-model stand-in");
    const uint16_t motionFlags = asset->Motion.FM.MotionFlags.get();
    platform->SetCollisionOn((motionFlags & PLATFORM_MOTION_SOLID) ? 1 : 0);
    World::xOGModel* model = platform->Model();
    if (model && model->Anim)
        model->Anim->BoneCount = static_cast<uint16_t>(xModelGetBoneCount(model));

    platform->plat_asset = &asset->Motion;
    // The motion checks its record first: a kind it refuses is no motion, for
    // the platform as for the motion.
    xEntMotionInit(&platform->motion, platform, platform->plat_asset);
    // Taken from the motion, not from the asset, and so only after xEntMotionInit. The choice of
    // fmrt below depends on it.
    platform->subType = platform->motion.type;
    platform->linkArray = &asset->EventLinksNew;
    // These callbacks cast the entity to zPlatform without a check, so they belong on platforms
    // only.
    platform->move = zPlatform_Move;
    platform->eventFunc = zPlatformEventCB;
    platform->transl = zPlatformTranslate;
    platform->biplanable = asset->BIPLANABLE.get();
    platform->state = 0;
    platform->plat_flags = (motionFlags & PLATFORM_MOTION_FLAG_800) ? PLATFORM_FLAG_20 : 0;
    platform->fmrt = nullptr;
    // From the scene's memory level (zero-filled), which goes with the scene.
    if (platform->subType == PLATFORM_MOTION_FM)
        platform->fmrt = static_cast<zPlatFMRunTime*>(
            xMemAlloc(Memory::GlobalHeap, sizeof(zPlatFMRunTime), 0, eMemMgrTag_Movable));

    platform->destructible = nullptr;
    // A zero definition means the platform cannot be destroyed. The last argument is the low 32
    // bits of the model prototype's id.
    if (const uint64_t definition = asset->Destructible.Get(); definition && platform->typeID == zPlatform::kType)
        zDestructible_Init(definition, platform->destructible, platform,
                           uint32_t(asset->modelInstance.modelPrototypeID.Get() & 0xFFFFFFFF));
    // Comes after the callbacks, the motion and the destructible are in place. The idle values and
    // the destructible's collision settings are written afterwards, so the reset cannot replace
    // them.
    xEntReset(platform);
    if ((platform->flags & 0x01) && asset->QXCostumeChange.get() && model)
        g_game.players->ApplyCostume(*model);
    platform->idle = true;
    platform->idleMax = 0.5f;
    if (platform->destructible)
    {
        platform->collType = XENT_COLLTYPE_DYN;
        platform->chkby = kSolidCheckBits;
    }
}

void zPlatform_Setup(zPlatform* platform, xScene* scene)
{
    // The reset comes first and the run event last, so whatever answers that event finds a
    // platform already reset and set up.
    platform->Reset();
    zEntSetup(platform);
    xEntMotionSetup(&platform->motion, scene);
    if (!(platform->MotionFlags() & XENT_MOTION_STOPPED))
        SendToSelf(platform, eEventRun);
    const Sext::xPlatformAsset& a = platform->PlatformAsset();
    if (a.ForceUpdateDistance.get())
        zEntSetUpdateDistance(platform, a.ForceUpdateDistanceValue.get());
}

void zPlatform_Update(xEnt* ent, xScene* scene, float dt)
{
    auto* p = dynamic_cast<zPlatform*>(ent);
    if (!p)
        return;
    // The entity's own update comes first. The steps after it build on each other: the motion kind
    // changes the placement, the events then compare it with the old one, and the body is sent to
    // the final result.
    xEntUpdate(p, scene, dt);
    // A platform without a model moves its own placement (xEnt::Mat): its
    // motion, events and riders run; only the model's parts are skipped.
    World::xOGModel* model = p->Model();
    // The steps below read the frame without further checks, so a platform without one stops here.
    if (!p->frame)
        return;
    switch (p->subType)
    {
    case PLATFORM_MOTION_MECH: MechEvents(p); break;
    case PLATFORM_MOTION_CONVEYOR: ConveyorPush(p, dt); break;
    case PLATFORM_MOTION_TEETER: Teeter(p, dt); break;
    case PLATFORM_MOTION_FM:
        if (p->fmrt && !(p->plat_flags & PLATFORM_FM_PAUSED))
            zPlatFM_Update(p, dt);
        break;
    default: break;
    }
    Arrivals(p);
    MovementEvents(p);
    BoneRidersFollowTheAnimation(p);
    BodyFollowsModel(p, dt);
    if (p->jawFlapper)
        p->jawFlapper->Update(dt);
    // Installed anew on each update, because the first layer may be playing a different state by
    // now and the callback belongs to the state, not to the model.
    if (model && model->Anim && model->Anim->Single && model->Anim->Single[0].State)
        model->Anim->Single[0].State->BeforeEndCB = zPlatform_BeforeAnimEndCB;
    p->TransparentHelper.Update(dt, p);
}

void zPlatform_SceneExit()
{
    ForEachPlatform([](zPlatform* p) {
        p->ogModel.Destroy();
        zEntAnimEffectsDestroy(p);
        if (p->jawFlapper)
        {
            Memory::Delete(Memory::GlobalHeap, p->jawFlapper);
            // Cleared after the delete, so the jaw flapper tests elsewhere do not reach freed
            // memory.
            p->jawFlapper = nullptr;
        }
        if (p->destructible)
            zDestructible_SceneExit(p->destructible, p);
    });
}

void zPlatform_Move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat)
{
    auto* p = static_cast<zPlatform*>(ent);
    // The motion is run in any case; its result only decides whether riders are told.
    if (xEntMotionMove(&p->motion, scene, dt, frame, mat) && p->isDriving)
        p->DriveMoved();
}

void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat)
{
    auto* p = static_cast<zPlatform*>(ent);
    xEntDefaultTranslate(p, dpos, dmat);
    // The motion is shifted along with the entity. Otherwise it would go on from where it was
    // before the driver carried the platform.
    xEntMotionTranslate(&p->motion, dpos, dmat);
    // The mask works as a remainder because the period is a power of two: counts 0, 128 and 256
    // pass the test.
    if ((p->num_updates & (kCleanupPeriod - 1)) == 0)
    {
        xMat4x3& mat = *p->Mat();
        xVec3 scale;
        // Orthonormalising removes the drift that repeated transforms leave in the rows, but also
        // makes them unit length. The lengths are measured before and put back after, or a scaled
        // platform would shrink or grow to size 1.
        xMat3x3GetScale(&mat, &scale);
        xMat4x3Orthonormalize(&mat, &mat);
        mat.left *= scale.x;
        mat.up *= scale.y;
        mat.at *= scale.z;
    }
    ++p->num_updates;
}

void zPlatform_Shake(zPlatform* platform, float, float depth, float frequency)
{
    // A positive depth pushes downwards: 0.2 gives the offset (0, -0.2, 0). The unnamed float
    // parameter has no effect.
    xFFXShakeStart(platform, xVec3{0, -depth, 0}, 1.0f, frequency, -7.0f);
}

// --- Scene services ----------------------------------------------------------------------

namespace {

zPlatform* PlatformOf(xBase* object)
{
    // Gives null for an object of another class, and the callbacks below then do nothing.
    return dynamic_cast<zPlatform*>(object);
}

} // namespace

void zPlatformInstallSceneServices()
{
    // A kind without a row in the table is skipped. The lambdas capture nothing, which is what
    // lets them be stored as plain function pointers.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPlatform::kType))
        kind->setup = [](xBase* object, zScene* scene) {
            if (zPlatform* p = PlatformOf(object))
                zPlatform_Setup(p, scene);
        };
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPlatform::kType))
        kind->update = [](xBase* object, xScene* scene, float dt) {
            if (zPlatform* p = PlatformOf(object))
                zPlatform_Update(p, scene, dt);
        };
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneResetKinds, zPlatform::kType))
        kind->operation = [](xBase* object, zScene*) {
            if (zPlatform* p = PlatformOf(object))
                p->Reset();
        };
    zEntInstallSaveKind(zPlatform::kType);
    zSceneInstallDuty(SCENE_DUTY_EXIT_PLATFORMS, SCENE_OWNER_WORLD_OBJECTS, [](zScene*, float) {
        zPlatform_SceneExit();
    });
    // Hands out a pointer to the helper inside the platform, so it is valid only as long as the
    // platform lives.
    zTransparentInstallKind(zPlatform::kType, [](xBase* object) -> zTransparentHelper* {
        zPlatform* p = PlatformOf(object);
        return p ? &p->TransparentHelper : nullptr;
    });
}

// Clears the callbacks but leaves the rows in their tables, so the services can be installed again
// later.
void zPlatformRemoveSceneServices()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPlatform::kType))
        kind->setup = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPlatform::kType))
        kind->update = nullptr;
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneResetKinds, zPlatform::kType))
        kind->operation = nullptr;
    zSceneRemoveSaveKind(zPlatform::kType);
    zTransparentInstallKind(zPlatform::kType, nullptr);
}
