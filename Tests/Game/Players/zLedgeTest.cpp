// Ledges and ledge grabs: the grab's reach, facing and actions, ledges that
// ride a turned driver, curve ledges and their fallback, the refused ledges,
// the grab's events and its ride on the driver while it is held.
#include "Tests/Game/Players/InteractionFixture.h"

#include "Core/x/xMath3.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"
#include "Schema/Sext/Interaction.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace PlayerTests {
namespace {

class zLedgeTest : public InteractionWorld
{
};

// A ledge along x from -5 to 5: its ground side is -z. The player is the test
// point; it stands `distance` in front of the ledge (+z) facing `at`.
TEST_F(zLedgeTest, AGrabNeedsReachFacingAndAnAirborneAction)
{
    zTestHero* hero = MakeHero();
    LineLedge(kLedge, {{-5, 0, 0}, {5, 0, 0}});
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    ASSERT_NE(grab, nullptr);
    const struct
    {
        const char* what;
        float distance;
        xVec3 at;
        uint32_t action;
        bool cheat;
        bool grabs;
    } cases[] = {
        {"0.52 from the ledge", 0.52f, {0, 0, -1}, 6, false, true},
        {"0.53 from the ledge", 0.53f, {0, 0, -1}, 6, false, false},
        {"facing along the ledge", 0.3f, {1, 0, 0}, 6, false, true},
        {"facing away from the ground", 0.3f, {0, 0, 1}, 6, false, false},
        {"jumping", 0.3f, {0, 0, -1}, 5, false, true},
        {"double jumping", 0.3f, {0, 0, -1}, 23, false, true},
        {"standing", 0.3f, {0, 0, -1}, 0, false, false},
        {"in cheat mode", 0.3f, {0, 0, -1}, 6, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hero->Act(c.action);
        hero->cheatMode = c.cheat;
        hero->Place({1.0f, 0.0f, c.distance}, c.at);
        grab->grabbingPlayer = hero;
        EXPECT_EQ(grab->CanStart(hero), c.grabs);
        if (c.grabs)
        {
            EXPECT_NEAR(grab->grabPos.x, 1.0f, 1e-6f);
            EXPECT_NEAR(grab->grabPos.z, 0.0f, 1e-6f);
            EXPECT_NEAR(grab->u, 0.6f, 1e-6f);
            EXPECT_EQ(grab->grabbingPlayer, hero) << "a grab does not forget its player";
        }
        else
        {
            // A refusal after the base test (cheat mode is part of it) forgets the player.
            EXPECT_EQ(grab->grabbingPlayer, c.cheat ? hero : nullptr);
        }
    }
    hero->cheatMode = false;
}

TEST_F(zLedgeTest, NearTheLineEndsTheParameterIsClampedAndTheGrabIsOffered)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    zLedge* ledge = LineLedge(kLedge, {{0, 0, 0}, {10, 0, 0}});
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    ASSERT_NE(grab, nullptr);
    xVec3 out{};
    EXPECT_FLOAT_EQ(ledge->FindClosestPoint({-3.0f, 0.0f, 0.0f}, out, false), -0.3f);
    EXPECT_FLOAT_EQ(ledge->FindClosestPoint({-3.0f, 0.0f, 0.0f}, out, true), 0.05f);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    // Past the end the clamped point lies out of reach.
    hero->Place({-0.5f, 0.0f, 0.1f}, {0, 0, -1});
    EXPECT_FALSE(grab->CanStart(hero));
    hero->Place({0.5f, 0.0f, 0.1f}, {0, 0, -1});
    EXPECT_TRUE(grab->CanStart(hero));
    EXPECT_FLOAT_EQ(grab->u, 0.05f);
}

// Facing its ground side, a player has the ledge's forward direction on one
// hand; the ground side of a reversed ledge is the other side, and the player
// facing it has the ledge's direction on the other hand.
TEST_F(zLedgeTest, TheHandOnTheNegativeSideFollowsTheLedgesGroundSide)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    LineLedge(kLedge, {{-5, 0, 0}, {5, 0, 0}});
    LineLedge(kLedge + 1, {{-5, 0, 0}, {5, 0, 0}}, true);
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    zLedgeGrab* reversed = Grab(kGrab + 1, kLedge + 1);
    const float s = std::sqrt(0.5f);
    for (const float x : {s, 0.0f, -s})
    {
        SCOPED_TRACE(x);
        hero->Place({0, 0, 0.2f}, {x, 0, -s});
        ASSERT_TRUE(grab->CanStart(hero));
        EXPECT_TRUE(grab->leftIsNegative);
        EXPECT_FALSE(reversed->CanStart(hero)) << "the reversed ledge's ground side is +z";
        hero->Place({0, 0, -0.2f}, {x, 0, s});
        ASSERT_TRUE(reversed->CanStart(hero));
        EXPECT_FALSE(reversed->leftIsNegative);
    }
}

// A ledge on a (scaled) driver that turned 180 degrees about y and moved since
// set-up answers as an unturned ledge placed where the turned one now is.
TEST_F(zLedgeTest, ALedgeOnATurnedDriverAnswersAsAnUnturnedCopyWhereItNowIs)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    zEntSimpleObj* driver = Platform(kDriver);
    ASSERT_NE(driver, nullptr);
    // A driver whose model matrix carries its scale, as a platform's does.
    const auto scale = [](xMat4x3& m) {
        m.left *= 1.2f;
        m.up *= 0.15f;
        m.at *= 1.2f;
    };
    driver->Model()->Mat = g_I3;
    scale(driver->Model()->Mat);
    driver->Model()->Mat.pos = {1.0f, 2.0f, 3.0f};
    zLedge* driven = LineLedge(kLedge, {{0, 2, 3}, {4, 2, 3}}, false, kDriver);
    ASSERT_EQ(driven->driver, driver);
    zLedgeGrab* drivenGrab = Grab(kGrab, kLedge);
    EXPECT_EQ(drivenGrab->driver, driver) << "the grab copies its ledge's driver";

    // Half a turn about y, and 5 along x.
    xMat4x3& m = driver->Model()->Mat;
    xMat3x3Euler(&m, std::numbers::pi_v<float>, 0.0f, 0.0f);
    scale(m);
    m.pos = {6.0f, 2.0f, 3.0f};
    // Turned about the driver: the ends (0,2,3) and (4,2,3), 1 and 3 along -x
    // from the driver's place, now lie 1 and 3 along +x from it: (7,2,3), (3,2,3).
    zLedge* copy = LineLedge(kLedge + 1, {{7, 2, 3}, {3, 2, 3}});
    zLedgeGrab* copyGrab = Grab(kGrab + 1, kLedge + 1);

    const xVec3 tests[] = {{5.5f, 2.0f, 3.3f}, {4.0f, 2.5f, 2.6f}, {6.2f, 1.8f, 3.0f}};
    for (const xVec3& p : tests)
    {
        xVec3 a{}, b{}, dirA{}, dirB{}, groundA{}, groundB{};
        const float ua = driven->FindClosestPoint(p, a, true);
        const float ub = copy->FindClosestPoint(p, b, true);
        EXPECT_NEAR(ua, ub, 1e-5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((&a.x)[i], (&b.x)[i], 1e-5f) << "closest point, axis " << i;
        driven->GetDirectionAtU(ua, dirA, groundA);
        copy->GetDirectionAtU(ub, dirB, groundB);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&dirA.x)[i], (&dirB.x)[i], 1e-5f) << "direction, axis " << i;
            EXPECT_NEAR((&groundA.x)[i], (&groundB.x)[i], 1e-5f) << "ground side, axis " << i;
        }
    }
    // The ground side is now +z: a player in front (-z) facing +z grabs both,
    // with the same hand on the negative side.
    for (const xVec3& at : {xVec3{0, 0, 1}, xVec3{0.6f, 0, 0.8f}, xVec3{-0.6f, 0, 0.8f}})
    {
        hero->Place({5.0f, 2.0f, 2.7f}, at);
        ASSERT_TRUE(drivenGrab->CanStart(hero));
        ASSERT_TRUE(copyGrab->CanStart(hero));
        EXPECT_EQ(drivenGrab->leftIsNegative, copyGrab->leftIsNegative);
        EXPECT_NEAR(drivenGrab->grabPos.x, copyGrab->grabPos.x, 1e-5f);
    }
}

TEST_F(zLedgeTest, ACurveLedgeFollowsItsCurveAndRefusesNearItsEnds)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    Curve(kCurve, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    zLedge* ledge = CurveLedge(kLedge, kCurve);
    ASSERT_NE(ledge->curveLedge, nullptr);
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    xVec3 out{};
    // A curve's u is never clamped.
    EXPECT_LT(ledge->FindClosestPoint({0.2f, 0, 0.3f}, out, true), 0.05f);
    hero->Place({0.2f, 0.0f, 0.3f}, {0, 0, -1});
    EXPECT_FALSE(grab->CanStart(hero)) << "u below 0.05";
    hero->Place({9.8f, 0.0f, 0.3f}, {0, 0, -1});
    EXPECT_FALSE(grab->CanStart(hero)) << "u above 0.95";
    hero->Place({4.0f, 0.0f, 0.3f}, {0, 0, -1});
    ASSERT_TRUE(grab->CanStart(hero));
    EXPECT_NEAR(grab->grabPos.x, 4.0f, 1e-3f);
    EXPECT_NEAR(grab->u, 0.4f, 1e-3f);
    xVec3 dir{}, ground{};
    ledge->GetDirectionAtU(0.4f, dir, ground);
    EXPECT_NEAR(dir.x, 1.0f, 1e-4f);
    EXPECT_NEAR(ground.z, -1.0f, 1e-4f);
}

TEST_F(zLedgeTest, ACurveLedgeWithoutItsCurveIsAOneUnitLineAlongX)
{
    zLedge* ledge = CurveLedge(kLedge, kCurve);
    ASSERT_NE(ledge, nullptr);
    EXPECT_EQ(ledge->curveLedge, nullptr);
    EXPECT_EQ(ledge->ledgeType, zLedge::kLine);
    EXPECT_TRUE(ledge->IsUsable());
    EXPECT_EQ(ledge->asset->LedgeType.get(), zLedge::kCurve) << "the record keeps its curve";
    xVec3 out{};
    EXPECT_FLOAT_EQ(ledge->FindClosestPoint({0.25f, 1.0f, 2.0f}, out, false), 0.75f);
    EXPECT_FLOAT_EQ(out.x, 0.25f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(ledge->FindClosestPoint({-2.0f, 0, 0}, out, true), 0.05f);
    EXPECT_FLOAT_EQ(out.x, -0.45f);
    // The reload sets it up again the same way.
    zEntEvent(nullptr, 0, ledge, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
    EXPECT_TRUE(ledge->IsUsable());
    EXPECT_FLOAT_EQ(ledge->lineLedge.max_t, 1.0f);
}

TEST_F(zLedgeTest, ALineWithoutTwoDistinctPointsOrAnUnknownTypeIsRefusedAndItsGrabsNeverOffer)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    hero->Place({0, 0, 0.1f}, {0, 0, -1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::vector<xVec3> points;
        const char* report;
    } cases[] = {
        {"no point", {}, "two distinct points"},
        {"one point", {{0, 0, 0}}, "two distinct points"},
        {"two equal points", {{0, 0, 0}, {0, 0, 0}}, "two distinct points"},
        // An end of no number would put the grabbing hero there.
        {"an end of no number", {{-5, 0, 0}, {5, nan, 0}},
         "its Line.Points[1].y is nan, not a finite number; the ledge is not used\n"},
        {"an infinite end", {{-std::numeric_limits<float>::infinity(), 0, 0}, {5, 0, 0}},
         "its Line.Points[0].x is -inf, not a finite number; the ledge is not used\n"},
    };
    uint64_t uid = kLedge;
    assets.reports.clear();
    zLedge* unknown = Make<zLedge>("Ledge", uid++, {{"LedgeType", 2}});
    ASSERT_NE(unknown, nullptr);
    unknown->Setup();
    EXPECT_FALSE(unknown->IsUsable()) << "a type that is neither line nor curve";
    EXPECT_NE(assets.reports.find("neither a line nor a curve"), std::string::npos) << assets.reports;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        assets.reports.clear();
        zLedge* ledge = LineLedge(++uid, c.points);
        ASSERT_NE(ledge, nullptr);
        EXPECT_FALSE(ledge->IsUsable());
        EXPECT_NE(assets.reports.find(c.report), std::string::npos) << assets.reports;
        zLedgeGrab* grab = Grab(uid + 0x100, uid);
        EXPECT_FALSE(grab->CanStart(hero));
    }
}

TEST_F(zLedgeTest, AGrabWhoseLedgeNamesNothingOffersNothing)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    hero->Place({0, 0, 0.1f}, {0, 0, -1});
    assets.reports.clear();
    zLedgeGrab* grab = Grab(kGrab, 0x999);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->ledge, nullptr);
    EXPECT_FALSE(grab->CanStart(hero));
    EXPECT_NE(assets.reports.find("not in the scene"), std::string::npos) << assets.reports;
}

TEST_F(zLedgeTest, DisableStopsTheOffersAndResetRestoresThem)
{
    zTestHero* hero = MakeHero();
    hero->Act(6);
    hero->Place({0, 0, 0.1f}, {0, 0, -1});
    LineLedge(kLedge, {{-5, 0, 0}, {5, 0, 0}});
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    ASSERT_TRUE(grab->CanStart(hero));
    zEntEvent(nullptr, 0, grab, Util::EventId("Interaction Disable"), nullptr, 0, FE_NO);
    EXPECT_FALSE(grab->alive);
    EXPECT_TRUE(grab->zInteractionQV::alive) << "the grab's own flag";
    EXPECT_FALSE(grab->CanStart(hero));
    zEntEvent(nullptr, 0, grab, Util::EventId("Reset"), nullptr, 0, FE_NO);
    EXPECT_TRUE(grab->CanStart(hero));
    zEntEvent(nullptr, 0, grab, Util::EventId("Interaction Disable"), nullptr, 0, FE_NO);
    zEntEvent(nullptr, 0, grab, Util::EventId("Interaction Enable"), nullptr, 0, FE_NO);
    EXPECT_TRUE(grab->CanStart(hero));
    // A player the grab skips has it again once it stands on a floor.
    grab->thisPlayerSkipsMe = hero;
    EXPECT_FALSE(grab->CanStart(hero));
    hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    grab->TimeStep(kFrameTime);
    EXPECT_EQ(grab->thisPlayerSkipsMe, hero) << "still in the air";
}

// The reload takes the object's own record again, also when the id in the
// record's header names another blob.
TEST_F(zLedgeTest, TheReloadTakesTheGrabsOwnRecordWhateverItsHeaderSays)
{
    LineLedge(kLedge, {{-5, 0, 0}, {5, 0, 0}});
    assets.Record(kGrab, "LedgeGrab", {{"base", {{"id", kLedge}, {"baseFlags", 1}}}, {"Ledge", kLedge}});
    auto* grab = dynamic_cast<zLedgeGrab*>(assets.Activate<World::Entity>(kGrab));
    ASSERT_NE(grab, nullptr) << assets.reports;
    const Sext::LedgeGrab* before = grab->asset;
    grab->alive = false;
    zEntEvent(nullptr, 0, grab, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
    EXPECT_EQ(grab->asset, before);
    EXPECT_NE(grab->ledge, nullptr);
    EXPECT_TRUE(grab->alive) << "set up and reset again";
}

TEST_F(zLedgeTest, AHeldGrabRidesItsLedgesDriverUntilItStops)
{
    zTestHero* hero = MakeHero();
    zEntSimpleObj* driver = Platform(kDriver);
    ASSERT_NE(driver, nullptr);
    LineLedge(kLedge, {{-5, 0, 0}, {5, 0, 0}}, false, kDriver);
    zLedgeGrab* grab = Grab(kGrab, kLedge);
    grab->Starting();
    grab->Start(hero);
    ASSERT_EQ(links.attached.size(), 1u);
    EXPECT_EQ(links.attached[0].driver, driver);
    EXPECT_EQ(links.attached[0].passenger, hero);
    EXPECT_EQ(links.attached[0].flags, 1u);
    EXPECT_EQ(grab->grabbingPlayer, hero);
    grab->Stop(hero);
    EXPECT_EQ(links.removed, std::vector<World::xOGEntity*>{hero});
    EXPECT_EQ(grab->grabbingPlayer, nullptr);
    EXPECT_FALSE(grab->starting);
}

} // namespace
} // namespace PlayerTests
