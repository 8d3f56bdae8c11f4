// The shake of a grabbed enemy and the villain's zaps: six or more
// x-reversals a second switch to the automatic left-right shake, which
// reverses 0.05 s after the sideways motion stops; the shake gesture counts
// reversals over the last second; a swing starts on a strong sideways push; a
// zap at nothing misses with the miss rumble and makes no projectile, a second
// zap while one flies misses, damage zaps need ammunition and 0.5 s between
// them, a stun needs a full bar; the indicator's colours ease toward their goal.
#include "Game/Players/zGrumwickPlayerShakeHelper.h"
#include "Game/Players/zShootingPlayerShakeHelper.h"

#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zGrumwickShakeTest {

using namespace PlayerTests;

constexpr float kDt = 1.0f / 60.0f;

TEST(GrumwickShakeManager, SixReversalsASecondStartTheAutomaticShakeWhichReversesAfterTheMotionStops)
{
    zGrumwickShakeManager manager;
    xEnt* const ent = reinterpret_cast<xEnt*>(uintptr_t{0x1000});
    ASSERT_TRUE(manager.StartShake(ent, {1, 2, 3}));
    EXPECT_TRUE(manager.IsBeingShaken(ent));
    const zGrumwickShakeState& s = manager.currentShakeState;

    // Slower than six a second: no automatic shake, no swing, the position stays.
    xVec2 slow{5.0f, 0.0f};
    manager.UpdateShake(ent, {}, kDt, nullptr, slow, false);
    EXPECT_FALSE(s.performingAutoShake);
    EXPECT_EQ(s.swingPos.x, 0.0f);

    // Six: the first frame swings toward +x (the position is not below 0, so -x).
    float lastSign = 0.0f;
    int reversals = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        xVec2 fast{6.0f, 0.0f};
        manager.UpdateShake(ent, {}, kDt, nullptr, fast, false);
        EXPECT_TRUE(s.performingAutoShake);
        if (frame == 0)
        {
            EXPECT_EQ(fast.x, 2.0f) << "a swing clamps the frequency it moves with";
        }
        EXPECT_LE(std::fabs(s.x), 1.0f);
        const float sign = s.swingVel.x > 0.0f ? 1.0f : s.swingVel.x < 0.0f ? -1.0f : 0.0f;
        if (sign != 0.0f && lastSign != 0.0f && sign != lastSign)
            ++reversals;
        if (sign != 0.0f)
            lastSign = sign;
    }
    EXPECT_GE(reversals, 2) << "the automatic shake goes left and right";
    EXPECT_GE(s.shakeCountX, 3);
    EXPECT_EQ(s.shakeCountY, 0);

    // Back under six: the automatic shake ends.
    manager.UpdateShake(ent, {}, kDt, nullptr, slow, false);
    EXPECT_FALSE(s.performingAutoShake);
    EXPECT_EQ(s.autoShakeDelay, 0.0f);
}

TEST(GrumwickShakeManager, TheAutomaticShakeWaitsAFiftiethOfASecondAtTheEndBeforeReversing)
{
    zGrumwickShakeManager manager;
    xEnt* const ent = reinterpret_cast<xEnt*>(uintptr_t{0x1000});
    manager.StartShake(ent, {});
    const zGrumwickShakeState& s = manager.currentShakeState;
    const float dt = 0.01f;
    int frame = 0;
    xVec2 freq{6.0f, 0.0f};
    manager.UpdateShake(ent, {}, dt, nullptr, freq, false);
    // Run until the swing reaches the edge and stops.
    while (s.swingVel.x != 0.0f && frame < 500)
    {
        freq = {6.0f, 0.0f};
        manager.UpdateShake(ent, {}, dt, nullptr, freq, false);
        ++frame;
    }
    ASSERT_EQ(s.swingVel.x, 0.0f);
    const float edge = s.swingPos.x;
    int waited = 0;
    while (s.swingVel.x == 0.0f && waited < 100)
    {
        freq = {6.0f, 0.0f};
        manager.UpdateShake(ent, {}, dt, nullptr, freq, false);
        ++waited;
    }
    // 0.05 s of standing still (the delay grows on frames without motion and
    // reverses once it is past 0.05).
    EXPECT_NEAR(waited * dt, 0.06f, 0.011f);
    EXPECT_EQ(s.swingVel.x > 0.0f, edge < 0.0f) << "it reverses toward the other side";
}

TEST(GrumwickShakeManager, ASwingSnapsToItsAxisAndASlamIsRemembered)
{
    zGrumwickShakeManager manager;
    xEnt* const ent = reinterpret_cast<xEnt*>(uintptr_t{0x1000});
    manager.StartShake(ent, {});
    const xVec2 down{0.2f, -0.9f};
    xVec2 freq{1.0f, 1.0f};
    manager.UpdateShake(ent, {}, kDt, &down, freq, true);
    const zGrumwickShakeState& s = manager.currentShakeState;
    EXPECT_EQ(s.shakeCountY, 1);
    EXPECT_EQ(s.swingVel.x, 0.0f);
    EXPECT_LT(s.swingVel.y, 0.0f);
    EXPECT_TRUE(s.performSlam);
    manager.UpdateShake(ent, {}, kDt, nullptr, freq, false);
    EXPECT_TRUE(s.performSlam) << "a slam is not cleared by the shake";
    manager.Reset();
    EXPECT_FALSE(manager.IsBeingShaken(ent));
}

TEST(GrumwickShakeGesture, CountsReversalsPerAxisOverTheLastSecond)
{
    zGrumwickShakeGesture g;
    const float secondsPerTick = System::Time(1.0f).ticks ? 1.0f / static_cast<float>(System::Time(1.0f).ticks) : 0.0f;
    ASSERT_GT(secondsPerTick, 0.0f);
    auto at = [](float seconds) { return System::Time(seconds); };
    // Alternate hard pushes in x every 0.1 s: each one reverses.
    for (int i = 0; i < 8; ++i)
        g.Update({i % 2 ? -3.0f : 3.0f, 0.0f, 0.0f}, at(0.1f * static_cast<float>(i)));
    g.Expire(at(0.75f));
    EXPECT_EQ(g.GetShakeFreq().x, 7.0f) << "eight entries are seven reversals";
    EXPECT_EQ(g.GetShakeFreq().y, 0.0f);
    // A push the same way again is no reversal.
    g.Update({-3.0f, 0.0f, 0.0f}, at(0.75f));
    EXPECT_EQ(g.GetShakeFreq().x, 7.0f);
    // A second later the early ones are gone.
    g.Expire(at(1.65f));
    EXPECT_EQ(g.GetShakeFreq().x, 1.0f);
    g.Reset();
    EXPECT_EQ(g.GetShakeFreq().x, 0.0f);
}

TEST(GrumwickSwingGesture, AStrongSidewaysPushStartsASwingMirroredInX)
{
    zGrumwickSwingGesture g;
    EXPECT_FALSE(g.Update(xVec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(g.swing2Stability, -1);
    bool started = false;
    for (int i = 1; i <= 4 && !started; ++i)
        started = g.Update(xVec3{0.5f * static_cast<float>(i), 0.0f, 0.0f});
    ASSERT_TRUE(started);
    EXPECT_EQ(g.swing2Stability, 0);
    EXPECT_NEAR(g.swing2D.x, -1.0f, 1e-5f);
    EXPECT_NEAR(g.swing2D.y, 0.0f, 1e-5f);
    g.Update(g.lastAcc); // no change: no new swing
    EXPECT_EQ(g.swing2Stability, 1) << "samples since the swing started";
}

// Rumbles started, by name of their object.
class RecordingRumbles : public zRumbleEmittersStandIn
{
public:
    void Add(unsigned, int, xBase* emitter) override { started.push_back(emitter); }
    std::vector<xBase*> started;
};

// World objects a test names: one tiki and one collectible.
class FakeWorldObjects : public zPointerWorldObjectsStandIn
{
public:
    int CollectibleState(xBase* o) override { return o == collectible ? 1 : 0; }
    bool CollectibleCollected(xBase*) override { return false; }
    void TurnUnhappy(xBase* o) override { unhappy.push_back(o); }
    xVec3 TikiCenter(xBase*) override { return tikiAt; }
    xBase* collectible = nullptr;
    xVec3 tikiAt{0.0f, 0.0f, 10.0f};
    std::vector<xBase*> unhappy;
};

class GrumwickZaps : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        g_rumbleEmitters.Install(&rumbles);
        g_pointerWorldObjects.Install(&world);
        g_unhappyNuggetsInProgress = 0;
        player = MakePlayer(0);
        player->playerInput = &input;
        // Any live scene objects stand for the three rumbles.
        miss = Direction(0x9001, {});
        stun = Direction(0x9002, {});
        damage = Direction(0x9003, {});
        Name(0x9001, "Grumwick_Rumble_Miss_FX_Ref");
        Name(0x9002, "Grumwick_Rumble_Stun_FX_Ref");
        Name(0x9003, "Grumwick_Rumble_Damage_FX_Ref");
        tiki = Object(kPointerTypeTiki, 0x9100);
        helper.Init(player);
    }
    void TearDown() override
    {
        g_rumbleEmitters.Install(nullptr);
        g_pointerWorldObjects.Install(nullptr);
        g_unhappyNuggetsInProgress = 0;
        CommonPlayerWorld::TearDown();
    }
    grumwickState Zap(xBase* target) { return helper.tryZap(player, target, nullptr, {0, 0, 0}, {0, 0, 10}); }
    // Flies the projectile until it is gone.
    void Land()
    {
        for (int i = 0; i < 200 && helper.projectileManager.isProjectileActive; ++i)
            helper.projectileManager.Update(kDt);
    }

    RecordingRumbles rumbles;
    FakeWorldObjects world;
    zPlayerInput input;
    zTestPlayer* player = nullptr;
    xBase *miss = nullptr, *stun = nullptr, *damage = nullptr, *tiki = nullptr;
    zGrumwickPlayerShakeHelper helper;
};

TEST_F(GrumwickZaps, AZapAtNothingMissesWithTheMissRumbleAndNoProjectile)
{
    EXPECT_EQ(Zap(nullptr), GRUMWICK_ZapMiss);
    EXPECT_FALSE(helper.projectileManager.isProjectileActive);
    EXPECT_EQ(rumbles.started, std::vector<xBase*>{miss});
}

TEST_F(GrumwickZaps, AStunNeedsAFullBarAndASecondZapWhileOneFliesMisses)
{
    ASSERT_EQ(helper.energy.zapAmmo, 0);
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapStun) << "no ammunition: the full stun bar is used";
    EXPECT_EQ(helper.energy.energyStun, 0.0f);
    EXPECT_TRUE(helper.projectileManager.isProjectileActive);
    EXPECT_FALSE(helper.projectileManager.projectile.damage);
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapMiss) << "one projectile at a time";
    EXPECT_EQ(rumbles.started, (std::vector<xBase*>{stun, miss}));
    Land();
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapMiss) << "the stun bar is empty";
    // It refills at 1.0 a second with no delay.
    for (int i = 0; i < 62; ++i) // a second, and the frame on which it was used
        helper.energy.Restore(helper.tweakParams, kDt);
    EXPECT_EQ(helper.energy.energyStun, 1.0f);
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapStun);
}

TEST_F(GrumwickZaps, DamageZapsUseAmmunitionAndWaitHalfASecond)
{
    helper.CollectedAmmo(2);
    EXPECT_TRUE(helper.targetIndicator.hasAmmo);
    helper.energy.energyStun = 0.0f;
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapHurt);
    EXPECT_EQ(helper.energy.zapAmmo, 1);
    EXPECT_TRUE(helper.projectileManager.projectile.damage);
    Land();
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapMiss) << "within 0.5 s of the last damage zap, and no stun energy";
    for (int i = 0; i < 31; ++i)
        helper.energy.Restore(helper.tweakParams, kDt);
    helper.energy.energyStun = 0.0f;
    EXPECT_EQ(Zap(tiki), GRUMWICK_ZapHurt);
    EXPECT_EQ(helper.energy.zapAmmo, 0);
    EXPECT_FALSE(helper.targetIndicator.hasAmmo);
}

TEST_F(GrumwickZaps, ACollectibleTakesAStunProjectileCountedAgainstTheAmmunitionCap)
{
    xBase* nugget = Object(kPointerTypeFloatingCollectible, 0x9200);
    world.collectible = nugget;
    helper.CollectedAmmo(8);
    EXPECT_TRUE(helper.canZap(nugget)) << "8 rounds and none on the way";
    EXPECT_EQ(Zap(nugget), GRUMWICK_ZapStun);
    EXPECT_EQ(g_unhappyNuggetsInProgress, 1);
    EXPECT_FALSE(helper.canZap(nugget)) << "8 rounds and one nugget on the way reach the cap of 9";
    Land();
    EXPECT_EQ(g_unhappyNuggetsInProgress, 0);
    EXPECT_EQ(world.unhappy, std::vector<xBase*>{nugget});
}

TEST_F(GrumwickZaps, ACollectibleIsAimedAtAndReachedWhereItsModelIs)
{
    // A collectible is an object with a model that is no entity.
    auto* nugget = static_cast<World::xOGEntity*>(Object(kPointerTypeFloatingCollectible, 0x9201));
    const Sext::xEntAsset& asset = Asset(nlohmann::json::object());
    nugget->ogModel.data = World::xOGModel::Create(asset.modelInstance, World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_NE(nugget->ogModel.data, nullptr);
    const xVec3 at{3.0f, 1.0f, 30.0f};
    nugget->ogModel.data->Mat.pos = at;
    for (const xVec3& grab :
         {zGrumwickPlayerShakeHelper::GetGrabPos(nugget), zShootingPlayerShakeHelper::GetGrabPos(nugget)})
    {
        EXPECT_EQ(grab.x, at.x);
        EXPECT_EQ(grab.y, at.y);
        EXPECT_EQ(grab.z, at.z);
    }
    EXPECT_TRUE(helper.isWithinRange({3.0f, 1.0f, -9.0f}, nugget)) << "39 away: within the grab distance of 40";
    EXPECT_FALSE(helper.isWithinRange({3.0f, 1.0f, -11.0f}, nugget)) << "41 away";
}

TEST(GrumwickTargetIndicator, ColoursEaseThirtyPercentTowardTheirGoalEachFrame)
{
    zGrumwickColor c = zGrumwickTargetIndicator::WHITE;
    zGrumwickTargetIndicator::BlendColor(c, zGrumwickTargetIndicator::RED, 0.7f);
    EXPECT_EQ(c, (zGrumwickColor{255, 194, 194, 255})) << "50 + 205 x 0.7, rounded";
    for (int i = 0; i < 40; ++i)
        zGrumwickTargetIndicator::BlendColor(c, zGrumwickTargetIndicator::BLUE, 0.7f);
    EXPECT_NEAR(c.r, 100, 2);
    EXPECT_NEAR(c.g, 255, 2);
    EXPECT_EQ(c.a, 255) << "alpha is untouched";
}

} // namespace zGrumwickShakeTest
