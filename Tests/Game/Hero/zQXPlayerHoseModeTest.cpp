// The hero's hose: the reserve draining and the goo level stepping down one
// level a frame and never while winding down, the short squirt and the wind-
// down from outside, the aim's limited change and the side limits that
// ignore the wobble, the jet's rows on the Bezier curve, and the jet in the
// physics world: an NPC entity under it told and hurt once a second, a wall
// that cuts it and stops the earlier target's fluid, and the rows growing
// back once nothing is hit.
#include "Tests/Game/Hero/HeroHoseFixture.h"

#include "Engine/System/StateDump.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEnt.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Services/zQXHeroWorld.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace QXHoseModeTests {
namespace {

using namespace HeroActionTests;

constexpr float kDt = 1.0f / 60.0f;
const uint32_t kFluidBegin = Util::EventId("FluidBegin");
const uint32_t kFluidDetected = Util::EventId("FluidDetected");
const uint32_t kFluidStop = Util::EventId("FluidStop");
const uint32_t kOff = Util::EventId("Off");

class zQXPlayerHoseModeTest : public HeroHoseWorld
{
protected:
    zQXPlayerHoseMode& Hose() { return hero->hoseMode; }
    // The squirt started by the button from idle.
    void StartSquirt()
    {
        hoseInput.pressed = zPlayerInputNS::MISCACTION_B;
        Hose().Update(kDt);
        hoseInput.pressed = ~0u;
        ASSERT_TRUE(Hose().isSquirting);
    }
    // Frames of `dt` until the squirt ends (at most `limit` seconds); the seconds it took.
    float RunUntilStopped(float dt, float limit = 20.0f)
    {
        float t = 0.0f;
        while (Hose().isSquirting && t < limit)
        {
            Hose().Update(dt);
            t += dt;
        }
        return t;
    }
    static float Distance(const xVec3& a, const xVec3& b)
    {
        const xVec3 d = a - b;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
};

TEST_F(zQXPlayerHoseModeTest, TheButtonStartsASquirtOnlyFromIdleOrWalkWithTheClassicControllersOwnButton)
{
    FilledHero();
    const struct
    {
        const char* state;
        bool classic;
        uint32_t button;
        bool starts;
    } cases[] = {
        {"Idle01", false, zPlayerInputNS::MISCACTION_B, true},
        {"Walk01", false, zPlayerInputNS::MISCACTION_B, true},
        {"Idle01", true, zPlayerInputNS::MISCACTION_B, false},
        {"Idle01", true, zPlayerInputNS::MISCACTION_D, true},
        {"JumpStartIdle01", false, zPlayerInputNS::MISCACTION_B, false},
    };
    for (const auto& c : cases)
    {
        Enter(c.state);
        Hose().isSquirting = false;
        hoseInput.classic = c.classic;
        hoseInput.pressed = c.button;
        Hose().Update(kDt);
        EXPECT_EQ(Hose().isSquirting, c.starts) << c.state << " classic " << c.classic;
        if (c.starts)
        {
            EXPECT_EQ(Hose().lastAlphaScaleIdx, zQXPlayerHoseMode::kRows);
        }
    }
}

TEST_F(zQXPlayerHoseModeTest, TheGooLevelStepsDownAsTheReserveDrainsOneLevelAFrameAndNeverWhileWindingDown)
{
    FilledHero();
    ASSERT_FLOAT_EQ(Hose().fluidTimeLeft, 15.0f);
    StartSquirt();
    // The fluid left when each level was entered.
    std::map<int, float> enteredAt;
    QXGooFilledState goo = hero->gooState;
    while (Hose().isSquirting && !Hose().shouldStopSquirting)
    {
        Hose().Update(kDt);
        if (hero->gooState != goo)
        {
            goo = hero->gooState;
            enteredAt[goo] = Hose().fluidTimeLeft;
        }
    }
    const struct
    {
        QXGooFilledState level;
        float at;
    } steps[] = {{eGoo_FilledWithGoo75, 11.25f}, {eGoo_FilledWithGoo50, 7.5f}, {eGoo_FilledWithGoo25, 3.75f}};
    for (const auto& s : steps)
    {
        ASSERT_TRUE(enteredAt.count(s.level)) << s.level;
        EXPECT_LE(enteredAt[s.level], s.at) << s.level;
        EXPECT_GT(enteredAt[s.level], s.at - kDt - 1e-4f) << "within a frame: " << s.level;
    }
    // The reserve runs dry during the wind-down: the hero bursts the rest from idle.
    EXPECT_LT(Hose().fluidTimeLeft, 0.25f);
    RunUntilStopped(kDt);
    EXPECT_LE(Hose().fluidTimeLeft, 0.0f);
    EXPECT_EQ(Count(arc, kOff), 1);
    Give({"Burst01"}, 10);
    EXPECT_EQ(Choose(), "Burst01");
    EXPECT_EQ(hero->gooState, eGoo_NoGoo);

    // A long frame that crosses two levels steps down one; the next frame the other.
    hero->SetGooState(eGoo_FilledWithGoo);
    Enter("Idle01");
    StartSquirt();
    Hose().fluidTimeLeft = 11.3f;
    Hose().Update(4.0f);
    EXPECT_EQ(hero->gooState, eGoo_FilledWithGoo75);
    Hose().Update(kDt);
    EXPECT_EQ(hero->gooState, eGoo_FilledWithGoo50);

    // Winding down, the level stays whatever the reserve.
    Hose().shouldStopSquirting = true;
    Hose().fluidTransitionOutTime = 0.25f;
    Hose().fluidTimeLeft = 3.8f;
    Hose().Update(0.1f);
    EXPECT_EQ(hero->gooState, eGoo_FilledWithGoo50);
}

TEST_F(zQXPlayerHoseModeTest, ASquirtWithTooLittleFluidStopsAtOnceAndAStopFromOutsideWindsDownFromWhereItIs)
{
    const struct
    {
        const char* what;
        float fluid;
        bool stopFromOutside;
        float transitionOut;
        float windDown; // seconds from the stop to the end
    } cases[] = {
        {"0.25 s left", 0.25f, false, 0.0f, 0.25f},
        {"0.1 s left", 0.1f, false, 0.0f, 0.25f},
        {"stopped from outside at 0.25", 10.0f, true, 0.25f, 0.25f},
        {"stopped from outside at 0.1", 10.0f, true, 0.1f, 0.1f},
    };
    FilledHero();
    for (const auto& c : cases)
    {
        Hose().isSquirting = Hose().shouldStopSquirting = false;
        Hose().fluidTimeLeft = c.fluid;
        StartSquirt();
        if (c.stopFromOutside)
        {
            ASSERT_FALSE(Hose().shouldStopSquirting) << c.what;
            Hose().shouldStopSquirting = true;
            Hose().fluidTransitionOutTime = c.transitionOut;
        }
        else
        {
            EXPECT_TRUE(Hose().shouldStopSquirting) << "the first update stops it: " << c.what;
            EXPECT_FLOAT_EQ(Hose().fluidTransitionOutTime, 0.25f - 0.0f) << c.what;
        }
        const float took = RunUntilStopped(kDt);
        EXPECT_NEAR(took, c.windDown, kDt + 1e-4f) << c.what;
        EXPECT_FALSE(Hose().isSquirting);
    }
}

TEST_F(zQXPlayerHoseModeTest, TheAimChangesGraduallyAndTheWobbleIsIgnoredAtTheSideLimits)
{
    FilledHero();
    StartSquirt();
    ASSERT_EQ(zPlayerAt(0), hero) << "the wobble reads the first player's stick";
    // Stick fully down: the aim rises, its speed changing by at most 0.25 dt a frame.
    hoseInput.offset = {0.0f, -1.0f};
    float velocity = Hose().blendVelY;
    // (It reaches its target speed of 3 dt after 12 frames.)
    for (int frame = 0; frame < 10; ++frame)
    {
        Hose().Update(kDt);
        EXPECT_NEAR(Hose().blendVelY - velocity, 0.25f * kDt, 1e-6f) << "frame " << frame;
        velocity = Hose().blendVelY;
        EXPECT_FLOAT_EQ(Layer().BilinearLerp[1], Hose().blendY);
    }
    EXPECT_GT(Hose().blendY, 0.0f);

    // Stick to the side with the jet aimed up: the wobble moves the curve,
    // except at the side limits, where the offsets decay.
    const struct
    {
        float blendX;
        bool wobbles;
    } cases[] = {{1.0f, true}, {1.85f, false}, {0.15f, false}};
    for (const auto& c : cases)
    {
        // Pushing toward the limit it is at (or right from the middle).
        hoseInput.offset = {c.blendX < 1.0f ? -1.0f : 1.0f, 0.0f};
        Hose().elapsed = 1.0f;
        Hose().blendY = 0.5f;
        Hose().blendVelY = 0.0f;
        Hose().blendX = c.blendX;
        Hose().blendVelX = 0.0f;
        Hose().bezierCurveOffsetPoint1 = Hose().bezierCurveOffsetPoint2 = Hose().bezierCurveOffsetPoint3 = 0.3f;
        Hose().Update(kDt);
        ASSERT_NEAR(Hose().extraRatio, 0.5f, 1e-5f);
        if (c.wobbles)
        {
            EXPECT_NEAR(Hose().bezierCurveOffsetPoint1, 0.3f - 0.5f * 2.0f * kDt, 1e-5f);
            EXPECT_NEAR(Hose().bezierCurveOffsetPoint2, 0.3f + 0.5f * 2.0f * kDt, 1e-5f);
            EXPECT_NEAR(Hose().bezierCurveOffsetPoint3, 0.3f + 0.5f * 4.0f * kDt, 1e-5f);
        }
        else
        {
            for (float o : {Hose().bezierCurveOffsetPoint1, Hose().bezierCurveOffsetPoint2,
                            Hose().bezierCurveOffsetPoint3})
                EXPECT_NEAR(o, 0.3f * (1.0f - 6.0f * kDt), 1e-5f) << "blendX " << c.blendX;
        }
    }
}

TEST_F(zQXPlayerHoseModeTest, TheCurveRowsLieOnTheBezierCurveOfItsFourControlPoints)
{
    FilledHero();
    StartSquirt();
    for (int frame = 0; frame < 20; ++frame)
        Hose().Update(kDt);
    // Straight ahead, level, full reach: the curve from the nozzle of the full
    // hero, 4 long, its inner points raised by the sag.
    const xVec3 start{0.0f, 1.1f, 0.8f};
    const xVec3 end{0.0f, 1.1f, 4.8f};
    const float len = 4.0f;
    const float rise = (0.0495f * len / 8.0f + 0.005f) * len * len;
    const xVec3 p[4] = {start, {0.0f, 1.1f + rise, 2.8f}, {0.0f, 1.1f + rise, 3.8f}, end};
    // The point of the curve at t by repeated interpolation.
    const auto casteljau = [&](float t) {
        xVec3 q[4] = {p[0], p[1], p[2], p[3]};
        for (int n = 3; n > 0; --n)
        {
            for (int i = 0; i < n; ++i)
                q[i] = q[i] + (q[i + 1] - q[i]) * t;
        }
        return q[0];
    };
    EXPECT_LT(Distance(Hose().RowPos(0), start), 1e-5f);
    EXPECT_LT(Distance(effects.rows.at(0), start), 1e-5f);
    for (int k = 1; k <= 16; ++k)
    {
        const xVec3 expected = casteljau(float(k) / 16.0f);
        EXPECT_LT(Distance(Hose().RowPos(4 * k - 1), expected), 1e-5f) << "k " << k;
        ASSERT_TRUE(effects.rows.count(4 * k - 1)) << "the arc is told row " << 4 * k - 1;
        EXPECT_LT(Distance(effects.rows.at(4 * k - 1), expected), 1e-5f) << "k " << k;
    }
    EXPECT_EQ(effects.rows.size(), 17u) << "only the curve's rows are mapped";
}

TEST(zQXPlayerHoseJetTest, TheDrawnLineTakesTheCurveRowsBeforeTheCut)
{
    // The first hidden row, and the curve's rows the line goes through.
    const struct
    {
        int cut;
        std::vector<int> rows;
    } cases[] = {
        {0, {}},
        {1, {0}},
        {3, {0}},
        {4, {0, 3}},
        {12, {0, 3, 7, 11}},
        {63, {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59}},
        {64, {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63}},
    };
    for (const auto& c : cases)
    {
        int rows[zQXPlayerHoseMode::kCurveRows];
        const int count = zQXPlayerHoseJet::VisibleCurveRows(c.cut, rows);
        EXPECT_EQ(std::vector<int>(rows, rows + count), c.rows) << "cut " << c.cut;
    }
}

TEST_F(zQXPlayerHoseModeTest, WithoutTheArcEffectTheRowsAreStillLaidOutAndTheJetStillDrainsAndHits)
{
    FilledHero();
    Hose().hose = nullptr;
    Hose().spray = nullptr;
    auto* npc = xBaseNew<zEnt>(nullptr);
    npc->baseType = npc->typeID = QX_RTTID_NPC_ENTITY;
    npc->id = 0xD00D;
    npc->baseFlags = XBASE_ENABLED | XBASE_ENTITY;
    npc->eventFunc = HeroTests::Watch;
    FixedBox(npc, {0.0f, 0.5f, 4.5f}, {0.3f, 0.5f, 0.3f});
    StartSquirt();
    for (int frame = 0; frame < 30; ++frame)
        Hose().Update(kDt);
    EXPECT_LT(Hose().fluidTimeLeft, 15.0f - 29 * kDt);
    EXPECT_NEAR(Hose().RowPos(63).z, 4.8f, 1e-4f);
    EXPECT_EQ(Hose().hitObj, npc);
    EXPECT_EQ(Count(npc, kFluidBegin), 1);
    EXPECT_TRUE(effects.rows.empty()) << "no arc, nothing told";
    npc->Deactivate();
}

TEST_F(zQXPlayerHoseModeTest, TheJetHurtsAnNPCOnceASecondIsCutByAWallAndGrowsBackWhenNothingIsHit)
{
    FilledHero();
    zCombatClearRecentHits();
    auto* npc = xBaseNew<zEnt>(nullptr);
    npc->baseType = npc->typeID = QX_RTTID_NPC_ENTITY;
    npc->id = 0xD00D;
    npc->baseFlags = XBASE_ENABLED | XBASE_ENTITY;
    npc->eventFunc = HeroTests::Watch;
    hkpRigidBody* npcBody = FixedBox(npc, {0.0f, 0.5f, 4.5f}, {0.3f, 0.5f, 0.3f});
    StartSquirt();

    // The NPC under the jet: "FluidBegin" once, then "FluidDetected" with 2.0
    // damage a second apart.
    std::vector<int> detectedFrames;
    int beganFrame = -1;
    for (int frame = 0; frame < 150; ++frame)
    {
        const int before = Count(npc, kFluidDetected);
        const int began = Count(npc, kFluidBegin);
        Hose().Update(kDt);
        if (Count(npc, kFluidDetected) > before)
            detectedFrames.push_back(frame);
        if (began == 0 && Count(npc, kFluidBegin) == 1)
            beganFrame = frame;
    }
    EXPECT_EQ(Count(npc, kFluidBegin), 1);
    ASSERT_GE(beganFrame, 0);
    ASSERT_EQ(detectedFrames.size(), 2u);
    EXPECT_NEAR(detectedFrames[0] - beganFrame, 60, 1);
    EXPECT_NEAR(detectedFrames[1] - detectedFrames[0], 60, 1);
    zCombatHitRecord hits[kCombatHitHistory];
    const int count = zCombatRecentHits(hits);
    EXPECT_EQ(count, 3) << "the first touch and each pulse";
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(hits[i].targetID, npc->id);
        EXPECT_FLOAT_EQ(hits[i].damage, 2.0f);
        EXPECT_EQ(hits[i].source, Sext::eHitSource::eHitSourcePLAYER_FLUID);
    }
    EXPECT_FALSE(effects.sprayAt.empty()) << "the spray sits at the hit";

    // A wall 3 ahead: the jet stops there, the NPC is told its fluid stopped.
    xBase* wall = Object(QX_RTTID_SIMPLE_OBJECT, 0xBA11);
    hkpRigidBody* wallBody = FixedBox(wall, {0.0f, 1.0f, 3.5f}, {2.0f, 2.0f, 0.5f});
    Hose().Update(kDt);
    EXPECT_EQ(Count(npc, kFluidStop), 1);
    EXPECT_EQ(Hose().hitObj, nullptr);
    const int cut = Hose().lastAlphaScaleIdx;
    ASSERT_LT(cut, zQXPlayerHoseMode::kRows);
    ASSERT_FALSE(effects.alphas.empty());
    EXPECT_EQ(effects.alphas.back().from, cut);
    EXPECT_EQ(effects.alphas.back().alpha, 0.0f);
    // The row nearest to the wall's face.
    EXPECT_NEAR(Hose().RowPos(cut).z, 3.0f, 0.2f);
    for (int row = 0; row < zQXPlayerHoseMode::kRows; ++row)
        EXPECT_GE(std::fabs(Hose().RowPos(row).z - 3.0f) + 1e-5f, std::fabs(Hose().RowPos(cut).z - 3.0f) - 0.1f);

    // Nothing in the way: the hidden rows return, at least two a frame.
    RemoveBox(wallBody);
    RemoveBox(npcBody);
    int shown = Hose().lastAlphaScaleIdx;
    while (shown < zQXPlayerHoseMode::kRows)
    {
        Hose().Update(kDt);
        EXPECT_GE(Hose().lastAlphaScaleIdx, std::min(shown + 2, zQXPlayerHoseMode::kRows));
        shown = Hose().lastAlphaScaleIdx;
    }
    EXPECT_EQ(Count(npc, kFluidStop), 1) << "told once";
    npc->Deactivate();
}

// The water wheels the jet strikes, with the point and direction.
class RecordingWaterWheels : public zQXHeroWorldStandIn
{
public:
    void WaterWheelCollided(xBase* wheel, const xVec3& at, const xVec3& direction) override
    {
        strikes.push_back({wheel, at, direction});
    }
    struct Strike
    {
        xBase* wheel;
        xVec3 at, direction;
    };
    std::vector<Strike> strikes;
};

TEST_F(zQXPlayerHoseModeTest, AWaterWheelUnderTheJetTakesTheFluidWhereItStrikes)
{
    FilledHero();
    RecordingWaterWheels wheels;
    g_heroWorld.Install(&wheels);
    xBase* wheel = Object(164, 0xEE1);
    wheel->eventFunc = HeroTests::Watch;
    FixedBox(wheel, {0.0f, 0.5f, 4.5f}, {0.3f, 0.5f, 0.3f});
    StartSquirt();
    for (int frame = 0; frame < 30; ++frame)
        Hose().Update(kDt);
    g_heroWorld.Install(nullptr);
    ASSERT_FALSE(wheels.strikes.empty());
    const auto& strike = wheels.strikes.back();
    EXPECT_EQ(strike.wheel, wheel);
    EXPECT_EQ(Hose().hitObj, wheel);
    EXPECT_EQ(Count(wheel, kFluidBegin), 1);
    // On the wheel's box, struck going forward and down along the jet's last stretch.
    EXPECT_GE(strike.at.z, 4.2f - 0.01f); // the physics keeps a small margin round a box
    EXPECT_LE(strike.at.y, 1.0f + 0.01f);
    EXPECT_GT(strike.direction.z, 0.0f);
    EXPECT_LT(strike.direction.y, 0.0f);
    EXPECT_NEAR(strike.direction.x * strike.direction.x + strike.direction.y * strike.direction.y +
                    strike.direction.z * strike.direction.z,
                1.0f, 1e-4f);
}

TEST_F(zQXPlayerHoseModeTest, TheStateDumpGivesTheHosesFluidStateCutAndTarget)
{
    zQXPlayerInstall();
    ASSERT_TRUE(zPlayerFrameworkInstall());
    FilledHero();
    const auto hose = [] {
        return nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0]["hero"];
    };
    nlohmann::json dumped = hose();
    EXPECT_EQ(dumped["fluidTime"], 15.0) << dumped.dump(1);
    EXPECT_EQ(dumped["hose"], "off");
    EXPECT_EQ(dumped["hoseCutRow"], 64);
    EXPECT_TRUE(dumped["hoseTarget"].is_null());

    StartSquirt();
    Hose().lastAlphaScaleIdx = 30;
    xBase* target = Object(QX_RTTID_TIKI, 0x0000012300004567ull);
    Hose().hitObj = target;
    dumped = hose();
    EXPECT_EQ(dumped["hose"], "squirting");
    EXPECT_EQ(dumped["hoseCutRow"], 30);
    EXPECT_EQ(dumped["hoseTarget"], "0x12300004567");
    Hose().shouldStopSquirting = true;
    EXPECT_EQ(hose()["hose"], "windingDown");
    Hose().hitObj = nullptr;
    zPlayerFrameworkRemove();
    zQXPlayerRemove();
}

} // namespace
} // namespace QXHoseModeTests
