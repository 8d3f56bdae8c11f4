// Pucks in a physics world: a level-geometry floor, two puck assets (a
// hero's plain puck and a power-up puck that shows at once) and an owner that
// launches them.
#pragma once

#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zGame.h"
#include "Game/Services/zProjectileLaunchData.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zProjectileQX.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

namespace WorldObjectsFixture {

// A test launches a puck from a stored asset record and then advances the game frame by frame.
// SetUp adds the projectile manager, the floor and both asset records to the base class's physics
// world; Launch looks an asset up by uid, so it depends on SetUp having run. The floor body points
// at a member of the fixture, which is why TearDown clears that pointer before the world goes.
constexpr uint64_t kPuck = 0xC000, kPowerPuck = 0xC001;
constexpr float kPuckFrame = 1.0f / 60.0f;

class PuckWorld : public BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        gGameMode = eGameMode_Game;
        gProjectileManager.ScenePostInit();
        floorOwner.baseType = floorOwner.typeID = 69; // level geometry
        floor = AddBox(hkVector4(0, -0.5f, 0), hkVector4(50, 0.5f, 50), hkpMotion::MOTION_FIXED, eFixedLayer);
        // The cast to xBase comes before the cast to an integer, because a reader of the user data
        // gets back just an address and must find the base object there.
        floor->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(&floorOwner)));
        owner.baseFlags = XBASE_ENABLED;
        Asset(kPuck, "Player_Basic");
        Asset(kPowerPuck, "Player_Powerup");
    }
    void TearDown() override
    {
        gProjectileManager.SceneExit();
        floor->setUserData(0);
        BoxWorld::TearDown();
    }

    void Asset(uint64_t uid, const char* puckType)
    {
        assets.Record(uid, "ProjectileAsset",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"ProjectilePhysicsData", {{"mass", 1.0}, {"friction", 0.0}, {"elasticity", 0.0}}},
                       {"projectileUnion",
                        {{"type", "eProjectileType_QX_Puck"},
                         {"QX_Puck", {{"puckType", puckType}, {"hitDamage", 1.0}, {"inertiaTensorMassMult", 1.0}}}}},
                       {"lifetimeType", "e_Lifetime_Infinite"},
                       {"launchSpeed", 10.0},
                       {"explosionType", "e_Explosion_NeverExplodes"}});
    }

    zProjectileQXPuck* Launch(uint64_t asset, const xVec3& from, const xVec3& velocity)
    {
        zProjectileLaunchData launch;
        xMat4x3 at = g_I3;
        at.pos = from;
        xVec3 dir = velocity;
        // The returned length becomes the launch speed: a velocity of (0, 0, 5) gives direction
        // (0, 0, 1) and speed 5.
        const float speed = dir.NormalizeSafe();
        launch.SetupLaunchToDirection(at, dir, speed);
        const uint32_t id = gProjectileManager.Emit(assets.Handle(asset), launch, &owner);
        // The cast is unchecked, so the asset must be of the puck kind, as both records are.
        return static_cast<zProjectileQXPuck*>(gProjectileManager.FindProjectileFromID(id));
    }

    static void Frame()
    {
        gProjectileManager.Timestep(kPuckFrame);
        xHavok_UpdateSimWorld(kPuckFrame);
    }

    World::xOGEntity owner{nullptr}; // the launcher
    World::xOGEntity floorOwner{nullptr};
    hkpRigidBody* floor = nullptr;
};

} // namespace WorldObjectsFixture
