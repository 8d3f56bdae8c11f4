// Catapults: the launch event and setters, the choice of parabola, the
// key-framed flight, the end of a throw by time or by contact, and the state
// dump.
#include "Game/WorldObjects/zCatapult.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Platform/Physics/hkpCollisionListener.h"
#include "Schema/Sext/Launchers.h"

#include <cmath>

namespace {

// Throws a physics body along a parabola worked out once at launch. A launch event reaches Fire,
// which hooks a listener onto the body and fixes the path; Update then drives the body along it
// until the time is up or the listener has set the touched flag, and Release unhooks, clears and
// announces the end. The body pointer doubles as the sign of a throw in flight, so it has to be
// null when no throw is running. The setters change working values that the next Fire reads, not a
// path already under way.
Util::RTTID_CreateRegistration s_catapultCreate("Catapult", &xBaseCreateEntry<Sext::Catapult, &zCatapult::Create>);

constexpr uint32_t kEventLaunch = Util::EventId("Catapult Launch");
constexpr uint32_t kEventLaunchDone = Util::EventId("Catapult Launch Done");
constexpr uint32_t kEventSetDistance = Util::EventId("Catapult Set Distance");
constexpr uint32_t kEventSetTargetHeight = Util::EventId("Catapult Set Target Height");
constexpr uint32_t kEventSetTargetDrift = Util::EventId("Catapult Set Target Drift");
constexpr uint32_t kEventSetArcHeight = Util::EventId("Catapult Set Arc Height");
constexpr uint32_t kEventSetThrowTime = Util::EventId("Catapult Set Throw Time");
constexpr uint32_t kEventKill = Util::EventId("Kill");
constexpr uint32_t kPlayerType = 85;
constexpr float kHalfGravity = -4.9f; // units a second squared
constexpr uint32_t kLaunchDoneBytes = 32;

int CatapultEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* catapult = xBaseCast<zCatapult>(to);
    return catapult ? catapult->HandleEvent(from, event, params) : 1;
}

} // namespace

// The thrown body's contacts, for its catapult, and its deletion (the
// object thrown may go during the throw: the catapult then forgets it).
class zCatapultCollisionListener final : public hkpCollisionListener, public hkpEntityListener
{
public:
    explicit zCatapultCollisionListener(zCatapult* catapult) : owner(catapult) {}
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) override { owner->NoteContact(); }
    void entityDeletedCallback(hkpEntity*) override { owner->BodyDeleted(); }

    zCatapult* owner;
};

// The curve must reach P at s = 1, so qA = P - qB, and its peak, -qB * qB / (4 * qA), must equal
// A; solving gives qB = 2A plus or minus 2 * sqrt(A * A - A * P). For arc 5, end 0 and 2 seconds
// the roots are 20 and 0 and wanted is -19.6, so the high root wins: qA = -20, qB = 20, with the
// peak of 5 at s = 0.5.
void zCatapultChooseParabola(float arc, float end, float throwTime, float& qA, float& qB)
{
    const float A = arc;
    // An end above the arc has no such curve, so it is capped: a target at 8 under an arc of 5 is
    // reached at 5.
    const float P = std::fmin(A, end);
    // A negative arc would take the root of a negative number: the flat root.
    const float s = std::sqrt(std::fmax(A * A - A * P, 0.0f));
    const float wanted = kHalfGravity * throwTime * throwTime;
    const float high = 2.0f * A + 2.0f * s, low = 2.0f * A - 2.0f * s;
    const float b = std::fabs((P - high) - wanted) < std::fabs((P - low) - wanted) ? high : low;
    qA = P - b;
    qB = b;
}

World::Entity* zCatapult::Create(World::EntityHandleBase* handle, Sext::Catapult* asset)
{
    zCatapult* catapult = xBaseNew<zCatapult>(handle);
    if (!catapult)
        return nullptr;
    xBaseInit(catapult, &asset->base);
    catapult->asset = asset;
    // The driver and the working values stay at their defaults until Setup reads them from the
    // record.
    catapult->ClearCurrentData();
    catapult->linkArray = &asset->EventLinksNew;
    catapult->eventFunc = CatapultEvent;
    return catapult;
}

zCatapult::~zCatapult()
{
    DetachListener();
}

// Needs body still set to unhook from it, so it runs before ClearCurrentData, which nulls both
// pointers without freeing anything.
void zCatapult::DetachListener()
{
    if (body && collisionListener)
    {
        body->removeCollisionListener(collisionListener);
        body->removeEntityListener(collisionListener);
    }
    delete collisionListener;
    collisionListener = nullptr;
}

// Runs inside the listener's own callback and deletes that listener, so the callback must touch
// none of its members afterwards.
void zCatapult::BodyDeleted()
{
    // Called from the body's destructor, where it may still be told to forget us.
    DetachListener();
    ClearCurrentData();
}

void zCatapult::Setup()
{
    Reset();
}

void zCatapult::Reset()
{
    drivenBy = xEntFromBase(zSceneFindObject(asset->DrivenBy.Get()));
    targetDistance = asset->TargetDistance.get();
    targetHeight = asset->TargetHeight.get();
    targetDrift = asset->TargetDrift.get();
    arcHeight = asset->ArcHeight.get();
    throwTime = asset->ThrowTime.get();
}

void zCatapult::ClearCurrentData()
{
    qA = qB = 0.0f;
    startPoint = horizontalDisplacement = {};
    airTime = totalTime = 0.0f;
    body = nullptr;
    thrown = nullptr;
    collisionListener = nullptr;
    touched = false;
}

int zCatapult::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    using namespace zCatapultEvents;
    float value = 0.0f;
    // A launch carries its sideways adjustment in these same bytes; the setters take them as their
    // new value, and keep the old one when they are missing.
    const bool hasValue = zEntEventParam(params, 0, value);
    switch (event)
    {
    case kEventLaunch:
    {
        // Three floats at 0, 4 and 8, then the 64-bit object id at 16, on its own alignment; bytes
        // 12 to 15 are not read.
        xVec3 adjustment{};
        uint64_t object = 0;
        zEntEventParam(params, 0, adjustment.x);
        zEntEventParam(params, 4, adjustment.y);
        zEntEventParam(params, 8, adjustment.z);
        zEntEventParam(params, 16, object);
        Fire(xEntFromBase(zSceneFindObject(object)), adjustment);
        break;
    }
    case kEventSetDistance:
        if (hasValue)
            targetDistance = value;
        break;
    case kHeightEvent:
    case kEventSetTargetHeight:
        if (hasValue)
            targetHeight = value;
        break;
    case kDriftEvent:
    case kEventSetTargetDrift:
        if (hasValue)
            targetDrift = value;
        break;
    case kEventSetArcHeight:
        if (hasValue)
            arcHeight = value;
        break;
    case kEventSetThrowTime:
        if (hasValue)
            throwTime = value;
        break;
    case eEventReset:
    case eEventDebugReset: Reset(); break;
    // The scene's reset and exit end a throw before the thrown body can go.
    case eEventSceneEnd: Release(); break;
    default: break;
    }
    return 1;
}

void zCatapult::Fire(xEnt* object, const xVec3& adjustment)
{
    hkpRigidBody* target = object ? xEntFirstBody(object) : nullptr;
    // Tested before the release below, so a launch that names nothing throwable leaves a throw in
    // flight alone.
    if (!target)
        return;
    // A throw in flight ends first, so that its listener leaves its body.
    Release();

    // 1.
    body = target;
    thrown = object;
    collisionListener = new zCatapultCollisionListener(this);
    body->addCollisionListener(collisionListener);
    body->addEntityListener(collisionListener);
    // 2.
    const xMat4x3* driver = drivenBy ? drivenBy->Mat() : nullptr;
    const xVec3 f = driver ? driver->at : xVec3{0, 0, 1};
    const hkVector4& p = body->getPosition();
    startPoint = {p.x(), p.y(), p.z()};
    // 3. Forward by the distance, sideways (f x +Y) by the drift.
    const xVec3 side = xVec3::cross(f, {0, 1, 0});
    // Facing +Z, side is -X: distance 10 and drift 2 without adjustment give (-2, 0, 10).
    horizontalDisplacement = f * (targetDistance + adjustment.z) + side * (targetDrift + adjustment.x);
    // A driver pointing up or down gives the distance a vertical part. It moves into the
    // parabola's end height (f.y of 0.5 over 10 units adds 5), because Update takes all height
    // from qA and qB.
    const float rise = horizontalDisplacement.y;
    horizontalDisplacement.y = 0.0f;
    // 4.
    zCatapultChooseParabola(arcHeight, adjustment.y + targetHeight + rise, throwTime, qA, qB);
    // 5.
    totalTime = throwTime;
    airTime = 0.0f;
}

void zCatapult::Update(float dt)
{
    if (!body)
        return;
    if (touched)
    {
        // A thrown player that touches anything is killed; an object is let go.
        xBase* victim = thrown;
        // Release clears thrown, which is why the victim is copied out first. The done event
        // therefore goes out before the kill.
        Release();
        if (victim && victim->baseType == kPlayerType)
            zEntEvent(this, 0, victim, kEventKill, nullptr, 0, FE_NO);
        return;
    }
    airTime += dt;
    // A throw time of zero or less gives 2, which ends the throw at once. With a time of 1 and
    // steps of 0.25, four updates move the body, the last at s = 1, and the fifth releases it.
    const float s = totalTime > 0.0f ? airTime / totalTime : 2.0f;
    if (s > 1.0f)
    {
        Release();
        return;
    }
    // Written this way round it also stops a NaN; a zero step would divide by zero below.
    if (!(dt > 0.0f))
        return;
    const xVec3 at = startPoint + horizontalDisplacement * s + xVec3{0, qA * s * s + qB * s, 0};
    // A hard key frame gives the body the velocity that brings it to the point within one step of
    // dt, so airTime is advanced beforehand. Passing the current rotation asks for no spin.
    hkpKeyFrameUtility::applyHardKeyFrame(hkVector4(at.x, at.y, at.z), body->getRotation(), 1.0f / dt, body);
}

void zCatapult::Release()
{
    // Repeated calls and a scene end without a throw stop here, so they send no done event.
    if (!body)
        return;
    DetachListener();
    // Cleared before the event goes out, so a link that launches this catapult again finds it
    // idle.
    ClearCurrentData();
    unsigned char none[kLaunchDoneBytes] = {};
    zEntEvent(this, 0, this, kEventLaunchDone, reinterpret_cast<Sext::EventAny*>(none), kLaunchDoneBytes, FE_NO);
}

void zCatapult::DumpState(System::JsonWriter& json) const
{
    json.Key("airTime");
    json.Float(airTime);
    json.Key("thrown");
    if (thrown)
        json.Hex(thrown->id);
    else
        json.Null();
}
