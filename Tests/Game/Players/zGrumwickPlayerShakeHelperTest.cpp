// The villain's pointer work: shake energy drains and comes back only after
// 1.0 s without drain, the stun bar refills at 1.0 a second, damage zaps wait
// 0.5 s, ammunition is capped at 9 and the HUD hears every change; a zap into
// empty space ends on the sphere of its range; the projectile starts at 20,
// gains 20 a second up to 40 and follows a moving end point; the aim target
// becomes current on a full hit and stays 0.5 s after the hits stop.
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

#include "Core/x/xGameServices.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zGrumwickPlayerShakeHelperTest {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kEps = 1e-4f;

// A "QX HUD Settings" object that keeps the events it hears with their first
// four parameter bytes.
class Hud : public Fixtures::TestEntity
{
public:
    struct Heard
    {
        uint32_t event;
        std::vector<uint8_t> bytes;
    };

    Hud()
    {
        typeID = kQXHudSettingsType;
        baseFlags = XBASE_ENABLED;
        eventFunc = [](xBase*, xBase* to, uint32_t event, Sext::EventAny* params) {
            auto* self = static_cast<Hud*>(to);
            const auto* p = reinterpret_cast<const uint8_t*>(params);
            const uint32_t n = params ? std::min<uint32_t>(zEntEventParamBytes(), 4) : 0;
            self->heard.push_back({event, std::vector<uint8_t>(p, p + n)});
            return 1;
        };
    }

    std::vector<Heard> heard;
};

class ShakeEnergy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Util::RTTID_TableInit();
        globals.sceneCur = &scene;
        scene.baseInfo[hud.typeID].PushBack(&hud);
    }
    void TearDown() override
    {
        scene.baseInfo[hud.typeID].Remove(&hud);
        globals.sceneCur = nullptr;
    }

    zScene scene;
    Hud hud;
    zGrumwickShakeTweakParams tweak;
    zGrumwickShakeEnergy energy;
};

TEST_F(ShakeEnergy, ShakingDrainsAndTheBarComesBackOnlyAfterASecondWithoutDrain)
{
    // Two seconds of shaking at 0.2 a second.
    for (int i = 0; i < 120; ++i)
    {
        energy.Restore(tweak, kDt);
        energy.DecreaseShakeEnergy(tweak.EnergyShakeDrainRate * kDt);
    }
    EXPECT_NEAR(energy.energyShake, 0.6f, 1e-3f);
    ASSERT_FALSE(hud.heard.empty());
    EXPECT_EQ(hud.heard.back().event, kEventSetGrumwickShakeEnergy);
    EXPECT_NEAR(Endian::LoadBig<float>(hud.heard.back().bytes.data()), energy.energyShake, kEps);
    // The first second after the drain nothing comes back, then 0.2 a second.
    const float drained = energy.energyShake;
    for (int i = 0; i < 60; ++i)
        energy.Restore(tweak, kDt);
    EXPECT_NEAR(energy.energyShake, drained, kEps);
    for (int i = 0; i < 60; ++i)
        energy.Restore(tweak, kDt);
    EXPECT_NEAR(energy.energyShake, drained + 0.2f, 0.01f);
    for (int i = 0; i < 600; ++i)
        energy.Restore(tweak, kDt);
    EXPECT_EQ(energy.energyShake, 1.0f);

    // A drain past empty floors at 0; a grab needs at least 0.1.
    const struct
    {
        float left;
        bool canGrab;
    } cases[] = {{1.0f, true}, {0.1f, true}, {0.099f, false}, {0.0f, false}};
    for (const auto& c : cases)
    {
        energy.energyShake = c.left;
        EXPECT_EQ(energy.CanGrab(tweak), c.canGrab) << c.left;
    }
    energy.DecreaseShakeEnergy(5.0f);
    EXPECT_EQ(energy.energyShake, 0.0f);
}

TEST_F(ShakeEnergy, TheStunBarRefillsAtOneASecondAndTheZapDelayCountsDownToZero)
{
    energy.energyStun = 0.0f;
    energy.energyStunDelayTime = 0.0f;
    energy.zapDelayTime = tweak.ZapDamageDelay;
    int frames = 0;
    while (energy.energyStun < 1.0f && frames < 200)
    {
        energy.Restore(tweak, kDt);
        ++frames;
        EXPECT_GE(energy.zapDelayTime, 0.0f);
        if (frames == 31)
        {
            EXPECT_EQ(energy.zapDelayTime, 0.0f) << "the damage zap waits half a second";
        }
    }
    EXPECT_NEAR(frames, 61, 1) << "a full bar about a second after the stun";
    EXPECT_EQ(energy.energyStun, 1.0f);
}

TEST_F(ShakeEnergy, AmmunitionIsCappedAtNineAndTheHudHearsTheCount)
{
    const struct
    {
        int add, expected;
    } steps[] = {{1, 1}, {3, 4}, {5, 9}, {1, 9}, {20, 9}};
    for (const auto& s : steps)
    {
        energy.CollectedAmmo(tweak, s.add);
        EXPECT_EQ(energy.zapAmmo, s.expected);
        ASSERT_FALSE(hud.heard.empty());
        EXPECT_EQ(hud.heard.back().event, Util::EventId("SetGrumwickAmmo"));
        ASSERT_EQ(hud.heard.back().bytes.size(), 2u);
        EXPECT_EQ(Endian::LoadBig<uint16_t>(hud.heard.back().bytes.data()), s.expected);
    }
}

TEST(GrumwickZap, AZapIntoEmptySpaceEndsOnTheSphereOfItsRange)
{
    const xVec3 emitter{0, 0, 0};
    const struct
    {
        xVec3 cam, dir, expected;
    } cases[] = {
        {{0, 0, -5}, {0, 0, 1}, {0, 0, 20}},    // from inside the sphere: where the ray leaves it
        {{0, 0, -30}, {0, 0, 2}, {0, 0, 20}},   // a longer direction lands on the same point
        {{30, 0, -5}, {0, 0, 1}, {20, 0, 0}},   // the ray misses: the sphere's point toward it
    };
    for (const auto& c : cases)
    {
        const xVec3 end = zGrumwickIneffectiveZapPos(emitter, c.cam, c.dir, 20.0f);
        EXPECT_NEAR(xVec3::Distance(end, c.expected), 0.0f, 1e-3f)
            << end.x << " " << end.y << " " << end.z;
    }
}

TEST(GrumwickProjectile, StartsAtTwentyGainsTwentyASecondUpToFortyAndHomes)
{
    zGrumwickProjectileFlight flight;
    flight.Start({0, 0, 0}, {1000, 0, 0});
    EXPECT_EQ(flight.speed, 20.0f);
    float travelled = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        const float before = flight.currentPosition.x;
        const float speed = flight.speed;
        ASSERT_FALSE(flight.Step(kDt));
        EXPECT_NEAR(flight.currentPosition.x - before, speed * kDt, kEps);
        travelled = flight.currentPosition.x;
    }
    EXPECT_NEAR(flight.speed, 40.0f, 1e-3f);
    EXPECT_NEAR(travelled, 30.0f, 0.5f) << "20 rising to 40 over the first second";
    for (int i = 0; i < 60; ++i)
        flight.Step(kDt);
    EXPECT_EQ(flight.speed, 40.0f) << "capped";

    // The end point moves (its target moves): the flight turns to it and arrives on it.
    flight.Start({0, 0, 0}, {10, 0, 0});
    int frames = 0;
    bool arrived = false;
    while (!arrived && frames < 300)
    {
        flight.endPosition = {10, 0, float(frames) * 0.05f};
        arrived = flight.Step(kDt);
        ++frames;
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(xVec3::Distance(flight.currentPosition, flight.endPosition), 0.0f);
}

TEST(GrumwickAimAssist, AFullHitBecomesCurrentAtOnceAndStaysHalfASecondAfterTheRayLeaves)
{
    Fixtures::TestEntity walker, other;
    zGrumwickAimAssistTargetSelector selector;
    selector.AddHit(nullptr, &walker, 8.0f);
    selector.Update(kDt);
    EXPECT_EQ(selector.currentTarget, &walker);
    EXPECT_TRUE(selector.currentTargetIsInTargetList);

    // The ray leaves it: it stays for half a second, then goes.
    float kept = 0.0f;
    while (selector.currentTarget && kept < 2.0f)
    {
        selector.Update(kDt);
        kept += kDt;
    }
    EXPECT_NEAR(kept, 0.5f, 2 * kDt);
    EXPECT_EQ(selector.numTargets, 0u);

    // A light hit needs three frames of hits before it counts.
    const struct
    {
        float weight;
        int framesToCurrent;
    } cases[] = {{8.0f, 1}, {7.5f, 1}, {7.0f, 3}, {1.0f, 3}};
    for (const auto& c : cases)
    {
        selector.Reset();
        int frames = 0;
        while (!selector.currentTarget && frames < 10)
        {
            selector.AddHit(nullptr, &other, c.weight);
            selector.Update(kDt);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToCurrent) << "weight " << c.weight;
    }

    // A target that leaves the world is dropped at once.
    selector.RemoveTarget(&other);
    EXPECT_EQ(selector.currentTarget, nullptr);
    EXPECT_EQ(selector.numTargets, 0u);
}

} // namespace zGrumwickPlayerShakeHelperTest
