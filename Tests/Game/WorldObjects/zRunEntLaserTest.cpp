// Laser shots in a physics world of boxes the tools' records make: the moment
// of impact within a step, the two-update kill delay with its effects, a step
// that leaves the world, bounces off reflective surfaces, direct and blast
// damage (none against level geometry), the push of a loose body, the end of
// the life span, and the filter list that holds four.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zRunEntLaser.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zRunEntLaserTest {

using nlohmann::json;

constexpr uint64_t kWall = 0xE000, kMirror = 0xE001, kShiny = 0xE100, kBoxes = 0xE200;
// At the default speed of 50 units a second one step covers 5 units, so a face 3 ahead is met
// after 3 / 50 = 0.06, within the first step.
constexpr float kStep = 0.1f;
constexpr float kHeight = 5.0f;

// The companion's operations, in order.
class RecordingEffects : public zRuntimeEntityEffectsStandIn
{
public:
    // Sets the flag as well as recording the call, so the companion reads as active from here
    // until Killed clears it.
    void Spawned(zRuntimeEntityFX& fx) override
    {
        calls.push_back("Spawned");
        fx.active = true;
    }
    void Killed(zRuntimeEntityFX& fx, bool silent) override
    {
        // A silent kill gets its own text, so a test expecting "Killed" fails if the death effect
        // was suppressed.
        calls.push_back(silent ? "Killed silent" : "Killed");
        fx.active = false;
    }
    void Flush(zRuntimeEntityFX&) override { calls.push_back("Flush"); }
    void Pinged(zRuntimeEntityFX&) override { calls.push_back("Pinged"); }
    void TimedOut(zRuntimeEntityFX&) override { calls.push_back("TimedOut"); }
    std::vector<std::string> calls;
};

// At file scope because the boxes' handler is a plain function pointer and can capture nothing. A
// box hit twice is listed twice.
std::vector<xBase*> s_hit; // objects that heard "Hit"
// One slot serves every box, so all boxes must start with the same handler: each call to Box
// overwrites it.
xBaseEventCB s_boxHandle = nullptr;

float Gap(const xVec3& a, const xVec3& b)
{
    return (a - b).length();
}

class Lasers : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        // The global keeps a pointer to this fixture's member, so TearDown must uninstall it
        // before the fixture is destroyed.
        g_runtimeEntityEffects.Install(&effects);
        s_hit.clear();
        shooter.baseFlags = XBASE_ENABLED;
    }
    void TearDown() override
    {
        g_runtimeEntityEffects.Install(nullptr);
        // Bombs are queued in a global manager. The blast test leaves one pending, which would
        // upset the counts of a later test.
        gBombManager.SceneReset();
        BoxWorld::TearDown();
    }

    // A solid box whose near face (x - 1) lies at `x`, at the shots' height,
    // hearing its hits in s_hit.
    zEntSimpleObj* Box(uint64_t uid, float x, const json& more = json::object())
    {
        // The box reaches 1 either side of its centre: for x = 3 the centre is at 4 and the near
        // face at 3.
        json record = {{"Pos", {{"x", x + 1}, {"y", kHeight}, {"z", 0}}}};
        // Merged key by key, so `more` can add a surface or change one coordinate and keep the
        // rest of the record.
        record.merge_patch(more);
        zEntSimpleObj* box = SimpleBox(uid, record);
        if (box)
        {
            // Saved before the replacement goes in; the other way round the lambda would call
            // itself without end. It passes each event on, so the box still reacts as usual.
            s_boxHandle = box->eventFunc;
            box->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
                if (event == zCombatEvent_Hit)
                    s_hit.push_back(to);
                return s_boxHandle(from, to, event, params);
            };
        }
        return box;
    }

    // A shot from `from` along +x at the default speed, spawned.
    void Fire(const xVec3& from = {0, kHeight, 0}, const xVec3& dir = {1, 0, 0})
    {
        // Tests fire the same laser more than once, so each shot starts by resetting it; the
        // bounce test relies on the kill delay of its first shot being gone. Damage, radius and
        // life span are therefore set after Fire returns.
        laser.Initialize();
        zRuntimeEntityCreateInfo info;
        info.owner = &shooter;
        laser.Setup(&info);
        laser.startPos = from;
        laser.SetTargetDir(&dir);
        laser.Spawned();
    }

    // Updates until the shot reports itself finished (at most `most`); the
    // number of updates it took.
    int RunOut(int most = 200)
    {
        for (int i = 1; i <= most; ++i)
            if (laser.Update(kStep))
                return i;
        // Never finished within the limit: a value no expected count equals, so the test fails
        // instead of hanging.
        return -1;
    }

    RecordingEffects effects;
    // Declared before the laser and so destroyed after it, as the laser is given a pointer to it
    // as owner.
    World::xOGEntity shooter{nullptr};
    zRunEntLaser laser;
};

TEST_F(Lasers, AWallThreeAheadIsHitSixHundredthsIntoTheStepAndTheShotEndsTwoUpdatesLater)
{
    Box(kWall, 3.0f);
    Fire();
    laser.damage = 2.0f;
    EXPECT_FALSE(laser.Update(kStep));
    EXPECT_NEAR(laser.curLaserTime, 0.06f, 1e-4f) << "3 of the step's 5 units at 50 a second";
    EXPECT_NEAR(laser.totalLaserTime, 0.06f, 1e-4f);
    EXPECT_EQ(laser.killedFrameDelay, zRunEntLaserNS::KILL_DELAY_FRAMES);
    // The full step's movement, 50 * 0.1, even though the shot stopped after 3 of it.
    EXPECT_NEAR(Gap(laser.dPos, {5, 0, 0}), 0.0f, 1e-5f);
    EXPECT_EQ(s_hit.size(), 1u) << "the wall takes the shot's damage";
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"Spawned", "Killed"}));
    xMat4x3 at;
    laser.GetCurMatrix(&at);
    EXPECT_NEAR(Gap(at.pos, {3, kHeight, 0}), 0.0f, 1e-3f) << "at the wall";

    EXPECT_FALSE(laser.Update(kStep));
    EXPECT_EQ(laser.FX, nullptr) << "the companion let go";
    EXPECT_EQ(laser.fxComp.owner, nullptr);
    EXPECT_TRUE(laser.Update(kStep)) << "finished at the second update";
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"Spawned", "Killed", "Flush"}));
}

TEST_F(Lasers, AStepEndingOutsideTheWorldKillsTheShotWithoutDamage)
{
    hkVector4 lo, hi;
    xHavok_GetWorldSize(lo, hi);
    // One unit inside the upper x bound, so the 5-unit step ends 4 units outside.
    Fire({hi.x() - 1.0f, kHeight, 0});
    laser.damage = 5.0f;
    laser.damageRadius = 3.0f;
    laser.Update(kStep);
    EXPECT_EQ(laser.killedFrameDelay, zRunEntLaserNS::KILL_DELAY_FRAMES);
    // The time is not cut back to the boundary crossing, which would be 1 / 50 = 0.02.
    EXPECT_NEAR(laser.curLaserTime, kStep, 1e-6f) << "at the step's end";
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    EXPECT_EQ(effects.calls.back(), "Killed") << "with its death effect";
}

TEST_F(Lasers, AReflectiveSurfaceBouncesAShotThatMayBounceAndKillsOneThatMayNot)
{
    assets.Record(kShiny, "SurfaceGamePlay", {{"Reflective", true}});
    Box(kMirror, 3.0f, {{"surfaceID", kShiny}});
    for (bool alwaysKill : {true, false})
    {
        SCOPED_TRACE(alwaysKill ? "always killed" : "may bounce");
        // Drops the first shot's calls, so that the last entry checked below belongs to this one.
        effects.calls.clear();
        Fire();
        laser.alwaysKillOnHit = alwaysKill;
        laser.Update(kStep);
        if (alwaysKill)
        {
            EXPECT_EQ(laser.killedFrameDelay, zRunEntLaserNS::KILL_DELAY_FRAMES);
            continue;
        }
        EXPECT_EQ(laser.killedFrameDelay, 0u);
        EXPECT_EQ(effects.calls.back(), "Pinged");
        EXPECT_NEAR(Gap(laser.targetDir, {-1, 0, 0}), 0.0f, 1e-5f) << "mirrored";
        EXPECT_TRUE(laser.startPosSet);
        EXPECT_NEAR(Gap(laser.startPos, {3, kHeight, 0}), 0.0f, 1e-3f) << "the leg starts at the surface";
        // This time counts from the start of the current leg, while the total runs on over
        // bounces. The 0.04 left of the step is not flown.
        EXPECT_EQ(laser.curLaserTime, 0.0f);
        EXPECT_NEAR(laser.totalLaserTime, 0.06f, 1e-4f);
        laser.Update(kStep);
        // One whole step from the surface at 3 back along -x: 3 - 5 = -2.
        EXPECT_NEAR(laser.PositionAt(laser.curLaserTime).x, 3.0f - 5.0f, 1e-3f) << "flying back";
    }
}

TEST_F(Lasers, DamageByRadiusOrDirectNeedsAVictimAndLevelGeometryIsNone)
{
    // Level geometry: a body that stands for no object.
    hkpRigidBody* ground =
        AddBox(hkVector4(-4, kHeight, 0), hkVector4(1, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);
    ASSERT_NE(ground, nullptr);
    // Fired along -x at the near face at -3; the second shot goes the other way, so the ground is
    // not in its path.
    Fire({0, kHeight, 0}, {-1, 0, 0});
    laser.damage = 3.0f;
    laser.damageRadius = 2.0f;
    laser.Update(kStep);
    EXPECT_EQ(laser.killedFrameDelay, zRunEntLaserNS::KILL_DELAY_FRAMES) << "stopped by the ground";
    EXPECT_NEAR(laser.curLaserTime, 0.06f, 1e-4f) << "its face 3 away";
    EXPECT_EQ(gBombManager.PendingBombs(), 0u) << "no victim, no blast";

    Box(kWall, 3.0f);
    Fire();
    laser.damage = 3.0f;
    laser.damageRadius = 2.0f;
    laser.hitSource = Sext::eHitSource::eHitSourceEXPLOSION;
    laser.Update(kStep);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u) << "a blast about the point of impact";
    // With a radius set, the damage waits as a pending bomb and the box hears no "Hit" during this
    // update.
    EXPECT_TRUE(s_hit.empty()) << "not the direct hit";
    EXPECT_EQ(gBombManager.PendingBomb(0).hitSource, Sext::eHitSource::eHitSourceEXPLOSION);
}

TEST_F(Lasers, AHitPushesALooseBodyAndAsksAnExplosiveToGoOff)
{
    zEntSimpleObj* crate = Box(kWall, 3.0f);
    ASSERT_NE(crate, nullptr);
    hkpRigidBody* body = xEntFirstBody(crate);
    ASSERT_NE(body, nullptr);
    // Starts at 0, so the 1 read back below can only have been written by the shot.
    body->addProperty(444, hkpPropertyValue{0});
    Fire();
    laser.Update(kStep);
    EXPECT_EQ(body->getProperty(444).getInt(), 1) << "its hit request";
    // Fixed and keyframed bodies do not answer to impulses, so the push is checked only on a body
    // that can move.
    if (body->getMotionType() != hkpMotion::MOTION_FIXED && body->getMotionType() != hkpMotion::MOTION_KEYFRAMED)
    {
        EXPECT_GT(body->getLinearVelocity().x(), 0.0f) << "pushed along the shot";
    }
}

TEST_F(Lasers, ReachingItsLifeSpanPlaysTheTimeoutEffectOnly)
{
    Fire();
    laser.lifeSpan = 0.25f;
    laser.lifeSpanSet = true;
    laser.damage = 1.0f;
    // The total goes 0.1, 0.2, then 0.25, the third step being cut to 0.05. Only the fourth update
    // finds the life span used up and starts the kill delay.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(laser.Update(kStep));
    EXPECT_FLOAT_EQ(laser.totalLaserTime, 0.25f) << "the last step is cut at the life span";
    EXPECT_FALSE(laser.Update(kStep));
    EXPECT_EQ(laser.killedFrameDelay, zRunEntLaserNS::KILL_DELAY_FRAMES);
    EXPECT_EQ(RunOut(), 2);
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"Spawned", "TimedOut", "Flush"}));
    EXPECT_TRUE(s_hit.empty());
}

TEST_F(Lasers, TheShooterAndFourFilteredObjectsArePassedThroughButNotAFifth)
{
    // Boxes every 3 along the line of fire: the shooter's own, four filtered, a fifth.
    std::vector<zEntSimpleObj*> boxes;
    // Near faces at 3, 6, 9, 12, 15 and 18, with a gap of 1 between neighbours.
    for (int i = 0; i < 6; ++i)
        boxes.push_back(Box(kBoxes + i, 3.0f + 3.0f * i));
    Fire();
    // Replaces the shooter as owner, so the first box is passed through without using up a filter
    // entry.
    laser.owner = boxes[0];
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(laser.AddFilter(boxes[i]), i <= 4) << "entry " << i;
    EXPECT_EQ(laser.filterSize, 4);
    // The face at 18 is reached in the fourth step (15 to 20); the limit of 10 only ends the loop
    // if nothing stops the shot.
    for (int i = 0; i < 10 && laser.killedFrameDelay == 0; ++i)
        laser.Update(kStep);
    EXPECT_NEAR(laser.PositionAt(laser.curLaserTime).x, 18.0f, 1e-3f) << "stopped by the fifth";
    // A shot without damage is still stopped but sends no "Hit", so the stopping point has to be
    // read from its position.
    ASSERT_EQ(s_hit.size(), 0u) << "no damage set";
}

} // namespace zRunEntLaserTest
