// The puck launcher on a hero at the origin facing +z: the puck asset of the
// power-up, the cap on active pucks, one puck ahead, the salvo's fan and the
// refused launch without the asset or with a speed of no number. A recording projectile manager stands in
// for the world's; the puck assets are records written by the tools.
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/Hero/zQXProjectileManager.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/OS/OS.h"
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zQXProjectileManagerTest {

// Drives the puck launcher through its two entry points, a single puck and a salvo, and judges it
// by what reaches a recording combat service. The fixture installs that recorder before it makes
// the hero. A test then registers puck records under names, sets the hero's power-up or the
// reported active count, and fires. The return value tells whether the launch was accepted, and
// the recorded shots show the asset, launch data and owner passed on.
constexpr uint64_t kBasic = 0xA871000000000001ull;
constexpr uint64_t kPowerup = 0xA871000000000002ull;
constexpr uint64_t kBuffed = 0xA871000000000003ull;

class Launcher final : public zWorldObjectCombatStandIn
{
public:
    // Returns the preset count whatever the type, and emitting never raises it, so a test sets the
    // cap's input directly.
    int NumActiveProjectiles(int32_t type) override
    {
        askedTypes.push_back(type);
        return active;
    }
    void EmitProjectile(World::EntityHandleBase* asset, const zProjectileLaunchData& data, xBase* owner) override
    {
        shots.push_back({asset, data, owner});
    }

    // The launch data is held by value, so it stays readable after the launcher's call has
    // returned. Asset and owner are plain pointers, compared only for identity.
    struct Shot
    {
        World::EntityHandleBase* asset;
        zProjectileLaunchData data;
        xBase* owner;
    };
    int active = 0;
    std::vector<int32_t> askedTypes;
    std::vector<Shot> shots;
};

class zQXProjectileManagerTest : public HeroActionTests::HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        g_worldObjectCombat.Install(&launcher);
        MakeHero();
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the global must let go of
        // it here, before the next test builds its own.
        g_worldObjectCombat.Install(nullptr);
        HeroActionsWorld::TearDown();
    }
    void Puck(uint64_t uid, const char* name, double speed)
    {
        assets.Record(uid, "ProjectileAsset", {{"launchSpeed", speed}});
        Name(uid, name);
    }
    void AllPucks()
    {
        // The three speeds differ, so a launch speed alone tells which record it was read from.
        Puck(kBasic, "TumbelZunt_Puck_Basic_Ref", 12.0);
        Puck(kPowerup, "TumbelZunt_Puck_Powerup_Ref", 16.0);
        Puck(kBuffed, "TumbelZunt_Puck_Tumbelbuff_Ref", 20.0);
    }
    static void ExpectNear(const xVec3& got, const xVec3& want)
    {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }

    Launcher launcher;
};

TEST_F(zQXProjectileManagerTest, ThePowerUpChoosesThePuckAndItsSpeed)
{
    AllPucks();
    struct Case
    {
        QXPowerupState state;
        uint64_t asset;
        float speed;
    };
    // Spin and invincibility have no puck of their own and fire the basic one.
    const Case cases[] = {{ePowerup_None, kBasic, 12.0f},       {ePowerup_Puck, kPowerup, 16.0f},
                          {ePowerup_Tumbelbuff, kBuffed, 20.0f}, {ePowerup_Spin, kBasic, 12.0f},
                          {ePowerup_Invincibility, kBasic, 12.0f}};
    for (const Case& c : cases)
    {
        // Without this the size check would fail on the second case, and shots[0] would still be
        // the first case's.
        launcher.shots.clear();
        hero->powerupState = c.state;
        EXPECT_TRUE(zQXProjectileManager::GeneratePlayerPuck(hero)) << c.state;
        ASSERT_EQ(launcher.shots.size(), 1u) << c.state;
        EXPECT_EQ(launcher.shots[0].asset, assets.Handle(c.asset)) << c.state;
        EXPECT_FLOAT_EQ(launcher.shots[0].data.launchSpeed, c.speed) << c.state;
        EXPECT_EQ(launcher.shots[0].owner, hero) << c.state;
    }
    EXPECT_EQ(launcher.askedTypes.front(), zQXProjectileManager::kPuckProjectileType);
}

TEST_F(zQXProjectileManagerTest, OnePuckLeavesAheadOfTheModelAlongItsForwardAxis)
{
    AllPucks();
    World::xOGModel* model = hero->Model();
    // Off the origin and turned, so an offset applied along world z, or one that ignores the
    // model's place, would show.
    model->Mat.pos = {2, 1, -3};
    // Facing +x: forward (1, 0, 0), side row (0, 0, -1).
    model->Mat.left = {0, 0, -1};
    model->Mat.at = {1, 0, 0};
    ASSERT_TRUE(zQXProjectileManager::GeneratePlayerPuck(hero));
    ASSERT_EQ(launcher.shots.size(), 1u);
    const zProjectileLaunchData& data = launcher.shots[0].data;
    // The puck starts 0.9 ahead along forward and 0.5 up: 2 + 0.9 = 2.9 and 1 + 0.5 = 1.5, with z
    // unchanged.
    ExpectNear(data.mat.pos, {2.9f, 1.5f, -3});
    ExpectNear(data.launchDirection, {1, 0, 0});
    ExpectNear(data.mat.at, model->Mat.at);
}

TEST_F(zQXProjectileManagerTest, TwentyActivePucksLetOneMoreLeaveAndTwentyOneRefuse)
{
    AllPucks();
    launcher.active = 20;
    EXPECT_TRUE(zQXProjectileManager::GeneratePlayerPuck(hero));
    EXPECT_EQ(launcher.shots.size(), 1u);
    // The refusal starts above 20, not at it. A salvo is refused whole, so the shot count stays at
    // the one from before.
    launcher.active = 21;
    EXPECT_FALSE(zQXProjectileManager::GeneratePlayerPuck(hero));
    EXPECT_FALSE(zQXProjectileManager::GeneratePlayerPuckSalvo(hero, 3, 10.0f, 0.5f));
    EXPECT_EQ(launcher.shots.size(), 1u);
}

TEST_F(zQXProjectileManagerTest, ASalvoOfThreeFansOutEvenlyAndASalvoOfOneFiresStraightAhead)
{
    AllPucks();
    const float spacing = 0.4f;
    ASSERT_TRUE(zQXProjectileManager::GeneratePlayerPuckSalvo(hero, 3, 10.0f, spacing));
    ASSERT_EQ(launcher.shots.size(), 3u);
    const float a = 10.0f * std::numbers::pi_v<float> / 180.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Centres the fan on the middle puck: i = 0, 1, 2 give -10, 0 and 10 degrees, so the first
        // direction is about (-0.174, 0, 0.985).
        const float angle = a * static_cast<float>(i - 1);
        SCOPED_TRACE(i);
        ExpectNear(launcher.shots[i].data.launchDirection, {std::sin(angle), 0, std::cos(angle)});
        // The pucks start side by side at x = -0.4, 0 and 0.4, all at z = 1.45: only their
        // directions fan, not their starting line.
        ExpectNear(launcher.shots[i].data.mat.pos, {spacing * static_cast<float>(i - 1), 0.5f, 1.45f});
    }
    launcher.shots.clear();
    // A lone puck gets neither angle nor side offset, though both are passed, yet it starts at the
    // salvo's 1.45 ahead rather than the single launch's 0.9.
    ASSERT_TRUE(zQXProjectileManager::GeneratePlayerPuckSalvo(hero, 1, 10.0f, spacing));
    ASSERT_EQ(launcher.shots.size(), 1u);
    ExpectNear(launcher.shots[0].data.launchDirection, {0, 0, 1});
    ExpectNear(launcher.shots[0].data.mat.pos, {0, 0.5f, 1.45f});
}

TEST_F(zQXProjectileManagerTest, WithoutThePuckAssetTheLaunchIsRefusedAndNothingIsEmitted)
{
    // Only the basic puck is in the scene: the buffed hero's puck is missing.
    Puck(kBasic, "TumbelZunt_Puck_Basic_Ref", 12.0);
    // The basic puck is no fallback for a missing one.
    hero->powerupState = ePowerup_Tumbelbuff;
    EXPECT_FALSE(zQXProjectileManager::GeneratePlayerPuck(hero));
    EXPECT_FALSE(zQXProjectileManager::GeneratePlayerPuckSalvo(hero, 2, 5.0f, 0.3f));
    EXPECT_TRUE(launcher.shots.empty());
    // The same hero fires once the state asks for the puck that exists, so the refusals came from
    // the missing asset alone.
    hero->powerupState = ePowerup_None;
    EXPECT_TRUE(zQXProjectileManager::GeneratePlayerPuck(hero));
    EXPECT_EQ(launcher.shots.size(), 1u);
}

// A puck asset whose speed is no finite number would send the puck nowhere: the
// launch is refused, said once however often the hero fires.
TEST_F(zQXProjectileManagerTest, APuckSpeedThatIsNoFiniteNumberRefusesTheLaunchSaidOnce)
{
    Puck(kBasic, "TumbelZunt_Puck_Basic_Ref", std::numeric_limits<double>::quiet_NaN());
    OSReportRepeatCounts(); // causes said by earlier tests are forgotten
    assets.reports.clear();
    for (int shot = 0; shot < 3; ++shot)
        EXPECT_FALSE(zQXProjectileManager::GeneratePlayerPuck(hero));
    EXPECT_TRUE(launcher.shots.empty());
    // Comparing the whole text proves that three refused shots left exactly one line.
    EXPECT_EQ(assets.reports, "ProjectileAsset 0xA871000000000001: its launchSpeed is nan, not a finite number; the "
                            "launch is refused\n");
}

} // namespace zQXProjectileManagerTest
