// How a player moves with the world: the ride on moving platforms and mounts
// (the floor it stands on becomes its driver), motion prediction for enemies
// that lead their aim, the floor test of its character controller, the
// controller's move after the player's own, and the debris the controller
// pushes aside.
#include "Game/Players/zPlayer.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/StringHash.h"
#include "Game/Entities/zCollidable.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kEventMount = Util::EventId("Mount");
constexpr uint32_t kEventDismount = Util::EventId("Dismount");
constexpr uint32_t kTypeCollidable = zCollidable::kType;
constexpr uint32_t kTypeFloatingObject = 53;
constexpr uint32_t kTypeTeeterTotter = 129;
constexpr uint32_t kTypeCrankPoint = 152;
constexpr uint32_t kTypeSpringboard = 250;
constexpr uint32_t kTypeFXShrapnel = 228;

// A mount the player has stepped off ends after this many seconds.
constexpr float kMountLeaveSeconds = 0.4f;
// The blend out of a driver the player steps off, and into a new one (negative: at once).
constexpr float kDismountSeconds = 0.3f;
constexpr float kMountSeconds = -0.01f;
// The shake of a platform flagged to shake when the player steps off it.
constexpr float kShakeDepth = 0.2f;
constexpr float kShakeFrequency = 37.699112f; // radians a second: 6 Hz
constexpr uint16_t kPlatformShakesOnLeave = 0x20; // of the motion record's flags
constexpr uint16_t kPlatformRidable = 0x1;        // of the platform's flags

// Below this speed (units a second) or turn rate (radians a second) the
// prediction holds still.
constexpr float kPredictMinSpeed = 0.05f;

void ShakeIfFlagged(xBase* object, float dt)
{
    if (auto* platform = xBaseCast<zPlatform>(object); platform && platform->plat_asset &&
                                                        (platform->MotionFlags() & kPlatformShakesOnLeave))
        zPlatform_Shake(platform, dt, kShakeDepth, kShakeFrequency);
}

} // namespace

// --- Moving platforms and mounts --------------------------------------------------------

void zPlayer::UpdatePlayerDrive(float dt)
{
    xBase* floor = floor_object.pointer;
    // 1. A driver being left that no longer carries anybody.
    if (drv.oldDriver && !(drv.oldDriver->chkby & 0x10))
        drv.influenceOfOldDriver = 0.0f;
    if (drv.oldDriver && drv.influenceOfOldDriver == 0.0f)
    {
        xEnt* left = drv.oldDriver;
        drv.oldDriver = nullptr;
        drv.outroTime = 0.0f;
        drv.outroTimer = 0.0f;
        ShakeIfFlagged(left, dt);
    }
    // 2. A physics drive the player no longer stands on.
    if (floorPhysicsDrive && floorPhysicsDrive != floor)
    {
        ShakeIfFlagged(floorPhysicsDrive, dt);
        zEntEvent(nullptr, floorPhysicsDrive, kEventDismount, nullptr);
        floorPhysicsDrive = nullptr;
    }
    // 3. A mount stepped off ends after a moment.
    if (mountDrive && floorMount != floor)
    {
        if (mountTime < kMountLeaveSeconds)
            mountTime += dt;
        else
        {
            mountDrive = false;
            floorMount = nullptr;
            DriveDetach();
            zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
        }
    }
    // 4. Nothing under the player.
    if (!floor)
    {
        if (xEnt* driver = drv.driver)
        {
            zEntEvent(this, driver, kEventDismount, nullptr);
            if (xBaseCast<zPlatform>(driver) && driver->frame && frame)
                frame->vel += driver->frame->vel;
            xEntDriveDismount(&drv, 0.0f);
        }
        return;
    }
    // 5. Standing on what carries it already.
    if (floor == drv.driver || (mountDrive && floor == floorMount) || floor == floorPhysicsDrive)
        return;
    if (xEnt* old = drv.driver)
    {
        zEntEvent(this, old, kEventDismount, nullptr);
        xEntDriveDismount(&drv, kDismountSeconds);
    }
    xEnt* ent = xEntFromBase(floor);
    switch (floor->baseType)
    {
    case kTypeSpringboard: return;
    case kTypeCollidable:
        if (auto* collidable = xBaseCast<zCollidable>(floor); collidable && collidable->IsDrivable())
        {
            zEntEvent(this, floor, kEventMount, nullptr);
            xEntDriveMount(&drv, collidable, kMountSeconds);
        }
        return;
    case kTypeFloatingObject:
    case kTypeTeeterTotter:
    case kTypeCrankPoint:
        if (auto* mount = dynamic_cast<World::xOGEntity*>(floor))
        {
            mountTime = 0.0f;
            mount->DriveAttach(this, 0, -1);
            mountDrive = true;
            floorMount = mount;
        }
        return;
    default: break;
    }
    if (World::xOGModel* model = Model())
        lastLandHeight = model->Mat.pos.y;
    auto* platform = xBaseCast<zPlatform>(floor);
    if (!platform || !(platform->plat_flags & kPlatformRidable) || !ent)
        return;
    if (IsUsingPhysicsDrive(platform))
        floorPhysicsDrive = platform;
    else
        xEntDriveMount(&drv, platform, kMountSeconds);
    zEntEvent(this, platform, kEventMount, nullptr);
}

// --- Motion prediction ------------------------------------------------------------------

void zPlayer::Update_Prediction(float dt)
{
    World::xOGModel* model = Model();
    if (!model || dt <= 0.0f)
        return;
    const xVec3 position = model->Mat.pos;
    positionBuffer[gFrameCount % kPositionBuffer] = position;
    bufferFrameRate = 0.875f * bufferFrameRate + dt;
    // The blend towards this frame's values: 90% a second.
    const float k = 1.0f - std::pow(0.1f, dt);

    const xVec3 prev = predictCurrDir;
    xVec3 dir{};
    if (frame && last_update_dt > 0.0f)
        dir = (position - frame->oldmat.pos) * (1.0f / last_update_dt);
    dir.y = 0.0f;
    const float speed = dir.length();
    if (speed < kPredictMinSpeed)
        dir = prev;
    else
        dir *= 1.0f / speed;
    predictCurrVel += k * (speed - predictCurrVel);

    if (predictCurrVel > kPredictMinSpeed)
    {
        // The turn from the last direction to this one, about +y.
        float a = std::asin(std::clamp(xVec3::cross(prev, dir).y, -1.0f, 1.0f));
        if (prev.dot(dir) < 0.0f)
            a = a > 0.0f ? std::numbers::pi_v<float> - a : -std::numbers::pi_v<float> - a;
        predictAngV += k * (a / dt - predictAngV);
    }
    else
    {
        dir = model->Mat.at;
        predictAngV *= 1.0f - k;
    }
    predictCurrDir = dir;

    if (std::fabs(predictAngV) > kPredictMinSpeed)
    {
        // Turning at predictAngV with speed predictCurrVel is a circle of
        // radius r; its centre lies to the side of the direction.
        const float r = predictCurrVel / predictAngV;
        predictRotate = xVec3::cross_ypos(dir) * r;
        predictTranslate = position - predictRotate;
    }
}

// --- The character controller -----------------------------------------------------------

void zPlayer::UpdateCharacterProxyFloorCollision()
{
    if (characterController.controllerType == xHavokCharacterController::NONE || SkipCharacterProxyHavokUpdate())
        return;
    TriggerIdentifyingPointCollectorNoShrapnel collector;
    xVec3 normal{};
    bool supported = false;
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        supported = xHavok_CheckGroundSupportFromCharacterProxy(proxy, &collector, &normal);
    else if (hkpCharacterRigidBody* body = characterController.GetCharacterRigidBody())
        supported = xHavok_CheckGroundSupportFromCharacterRigidBody(body, &collector, &normal);
    if (supported)
    {
        zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
        floor_normal = normal;
        if (CheckGroundSupport())
            zPlayerFlags |= PLAYER_FLAG_GROUND_SUPPORT;
        else
            zPlayerFlags &= ~PLAYER_FLAG_GROUND_SUPPORT;
        return;
    }
    floor_object = {FLOOR_XENT, nullptr};
    zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
}

void zPlayer::UpdateCharacterProxy(float dt)
{
    World::xOGModel* model = Model();
    if (!model || characterController.controllerType == xHavokCharacterController::NONE)
        return;
    const xVec3 oldPos = frame ? frame->oldmat.pos : model->Mat.pos;
    const xVec3 v = dt > 0.0f ? (model->Mat.pos - oldPos) * (1.0f / dt) : xVec3{};
    const float yOffset = GetCharacterProxyYOffset();
    const hkVector4 targetPos(model->Mat.pos.x, model->Mat.pos.y + yOffset, model->Mat.pos.z);
    hkpCharacterProxy* proxy = characterController.GetCharacterProxy();

    if (SkipCharacterProxyHavokUpdate())
    {
        // Placed, not moved (the motion cheat).
        if (proxy)
            xHavok_UpdateCharacterProxyMotionCheat(proxy, targetPos);
        else
            characterController.SetPosition(targetPos);
        return;
    }
    TriggerIdentifyingPointCollectorNoShrapnel startCollector;
    TriggerIdentifyingPointCollectorNoShrapnel castCollector;
    const hkVector4 velocity(v.x, v.y, v.z);
    if (proxy)
        xHavok_UpdateCharacterProxyMotion(proxy, velocity, dt, &startCollector, &castCollector);
    else
        characterController.SetLinearVelocity(velocity);
    hkVector4 result = velocity;
    characterController.GetLinearVelocity(result);
    startCollector.applyForces(dt, result);
    castCollector.applyForces(dt, result);
    if (proxy)
    {
        xHavok_SetFrameFromCharacterProxy(&model->Mat, proxy);
        model->Mat.pos.y -= yOffset;
    }
}

// --- Pushing debris ---------------------------------------------------------------------

void TriggerIdentifyingPointCollectorNoShrapnel::addCdPoint(const hkpCdPoint& point)
{
    const hkpCollidable* root = point.m_cdBodyB.getRootCollidable();
    const xBase* owner = xBaseFromHavok(root);
    hkpRigidBody* body = owner && owner->baseType == kTypeFXShrapnel ? hkGetRigidBody(root) : nullptr;
    if (!body)
    {
        TriggerIdentifyingPointCollector::addCdPoint(point);
        return;
    }
    m_debris.push_back({body, point.m_contact.getPosition(), point.m_contact.getNormal()});
}

void TriggerIdentifyingPointCollectorNoShrapnel::applyForces(float dt, const hkVector4& velocity)
{
    if (dt > 0.0f)
    {
        for (const DebrisContact& contact : m_debris)
        {
            btRigidBody* rb = contact.body->getBulletBody();
            if (!rb)
                continue;
            const btVector3 n(contact.normal.x(), contact.normal.y(), contact.normal.z());
            const float distance = contact.normal.w();
            const btVector3 r = contact.position - rb->getCenterOfMassPosition();
            // The speed at which the piece closes on the character along n.
            const float s = (rb->getVelocityInLocalPoint(r) - velocity).dot(n);
            float wanted = -0.9f * s;
            if (distance < 0.0f)
                wanted += 0.4f * distance / dt;
            btVector3 impulse(0, 0, 0);
            if (wanted < 0.0f)
            {
                // The effective inverse mass of the piece at the contact along n.
                const btVector3 rn = r.cross(n);
                const float angular = rn.dot(rb->getInvInertiaTensorWorld() * rn);
                const float inverse = rb->getInvMass() + angular;
                if (inverse > 0.0f)
                    impulse += n * std::max(wanted / inverse, -40000.0f * dt);
            }
            // The character's weight on the piece.
            float g = (btVector3(0, -9.81f, 0) * dt).dot(n);
            if (s < 0.0f)
                g -= s;
            if (g < -1.19e-7f)
                impulse += n * (1000.0f * g);
            contact.body->activate();
            rb->applyImpulse(impulse, r);
        }
    }
    m_debris.clear();
}

void TriggerIdentifyingPointCollectorNoShrapnel::reset()
{
    hkpAllCdPointCollector::reset();
    m_objectsWeHit.clear();
    m_contacts.clear();
    m_debris.clear();
    m_earlyOutDistance = FLT_MAX;
}
