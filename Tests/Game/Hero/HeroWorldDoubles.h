// Doubles of the world objects the hero rides and is caught by, behind the
// hero's world-object seam: bungee balls that can be made ready, flung,
// returning or flattened, with a yaw, a permitted yaw range and a hold
// position; rolling bombs with their mount state, riding position and rolling
// direction; plant traps with their state, strength and position. The hero
// holds a double's address as the object's pointer; what the hero asks of
// them is logged.
#pragma once

#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zQXHeroWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace HeroTests {

struct BallDouble
{
    enum State
    {
        Ready,
        Outgoing,
        Returning,
        Flattened,
        Waiting, // neither ready nor flinging (reinflated, not yet ready)
    };
    State state = Ready;
    float yaw = 0.0f;                        // radians
    float minYaw = -10.0f, maxYaw = 10.0f;   // the permitted range
    xVec3 hold{};                            // the hold position
    uint64_t uid = 0;
    std::vector<xVec3> flings;               // the directions it was flung along
    std::vector<std::string> log;            // events and calls, in order

    zBungeeBall* Ptr() { return reinterpret_cast<zBungeeBall*>(this); }
};

struct BombDouble
{
    int mountState = 0; // MOUNT_NONE 0, MOUNT_MOUNTING 1, MOUNT_ATTACHED 2
    xVec3 riding{};     // the riding position on top
    xVec3 rolling{0, 0, 1};
    uint64_t uid = 0;
    zQXPlayer* rider = nullptr; // whose bombLink getting off clears
    int unmounts = 0;

    zProjectile* Ptr() { return reinterpret_cast<zProjectile*>(this); }
};

struct TrapDouble
{
    int state = 4; // PLANT_Chewing
    float strength = 1.0f;
    xVec3 at{};
    uint64_t uid = 0;

    zPlantTrap* Ptr() { return reinterpret_cast<zPlantTrap*>(this); }
};

class DoubleWorld : public zQXHeroWorldStandIn
{
public:
    static BallDouble& B(zBungeeBall* b) { return *reinterpret_cast<BallDouble*>(b); }
    static BombDouble& M(zProjectile* p) { return *reinterpret_cast<BombDouble*>(p); }
    static const TrapDouble& T(const zPlantTrap* t) { return *reinterpret_cast<const TrapDouble*>(t); }

    // Bungee ball.
    void BallRelease(zBungeeBall* b) override
    {
        B(b).log.push_back("release");
        B(b).state = BallDouble::Flattened;
    }
    bool BallIsFlattened(zBungeeBall* b) override { return B(b).state == BallDouble::Flattened; }
    bool BallIsPerformingFling(zBungeeBall* b) override
    {
        return B(b).state == BallDouble::Outgoing || B(b).state == BallDouble::Returning;
    }
    bool BallIsReturning(zBungeeBall* b) override { return B(b).state == BallDouble::Returning; }
    bool BallIsReadyForFling(zBungeeBall* b) override { return B(b).state == BallDouble::Ready; }
    void BallReturn(zBungeeBall* b) override
    {
        B(b).log.push_back("return");
        if (B(b).state == BallDouble::Outgoing)
            B(b).state = BallDouble::Returning;
    }
    float BallGetYaw(zBungeeBall* b) override { return B(b).yaw; }
    bool BallClampYaw(zBungeeBall* b, float yaw, float& correction) override
    {
        correction = std::clamp(yaw, B(b).minYaw, B(b).maxYaw) - yaw;
        return correction != 0.0f;
    }
    xVec3 BallPlayerPosition(zBungeeBall* b) override { return B(b).hold; }
    xVec3 BallFlingDirection(zBungeeBall*, float yaw) override { return {std::sin(yaw), 0.0f, std::cos(yaw)}; }
    void BallFling(zBungeeBall* b, const xVec3& direction) override
    {
        B(b).flings.push_back(direction);
        B(b).state = BallDouble::Outgoing;
    }
    void BallEvent(zBungeeBall* b, xBase*, uint32_t event) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", event);
        B(b).log.push_back(text);
    }
    uint64_t BallUID(zBungeeBall* b) override { return B(b).uid; }

    // Rolling bomb.
    void MountedBomb(zProjectile* p) override { M(p).mountState = 1; }
    int BombMountState(zProjectile* p) override { return M(p).mountState; }
    void BombSetMountState(zProjectile* p, int state) override { M(p).mountState = state; }
    void UnMountedBomb(zProjectile* p) override
    {
        BombDouble& bomb = M(p);
        bomb.mountState = 0;
        ++bomb.unmounts;
        if (bomb.rider)
            bomb.rider->bombLink = nullptr;
    }
    xVec3 BombPlayerPosition(zProjectile* p) override { return M(p).riding; }
    xVec3 BombLastMovementDir(zProjectile* p) override { return M(p).rolling; }
    uint64_t BombUID(zProjectile* p) override { return M(p).uid; }

    // Plant trap.
    int PlantTrapState(const zPlantTrap* t) override { return T(t).state; }
    bool PlantTrapReleasing(const zPlantTrap* t) override { return T(t).state == 6; }
    float PlantTrapStrength(const zPlantTrap* t) override { return T(t).strength; }
    xVec3 PlantTrapPosition(const zPlantTrap* t) override { return T(t).at; }
    uint64_t PlantTrapUID(const zPlantTrap* t) override { return T(t).uid; }
};

} // namespace HeroTests
