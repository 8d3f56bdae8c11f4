// The board hero's class: Init and Reset with the fixed tuning, the 44 actions
// filed by id, the one hero look-up, the puck cooldown, the goo queries, the
// package of a look, the roster's kind 3 and the slopes' questions.
#include "Game/Board/zBoardPlayer.h"

#include "Engine/System/StateDump.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zSlope.h"
#include "Game/Services/zBoardPlayerSlide.h"
#include "Tests/Game/Board/BoardWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace BoardPlayerTests {
namespace {

using BoardTests::BoardWorld;

// Checks the hero's class almost entirely without stepping the world: a test makes a hero, writes
// its public fields directly and reads back what a query, a reset or the state dump makes of them.
// Many tests run a table of cases on one hero, so a case must set every field its query depends
// on, or it inherits the value of the case before. The roster, the slide service, the player
// framework and the player container are shared globals, so a test that changes one puts it back
// before it ends.
class zBoardPlayerTest : public BoardWorld
{
};

TEST_F(zBoardPlayerTest, InitNamesTheHeroGivesItFourHitPointsAndTheProxyItsMass)
{
    zBoardPlayer* board = MakeBoard();
    EXPECT_EQ(board->eName, PLAYER_TUMBELZUNT);
    ASSERT_NE(board->GetCombat(), nullptr);
    EXPECT_EQ(board->GetMaximumHitPoints(), 4.0f);
    EXPECT_EQ(board->GetCurrentHitPoints(), 4.0f);
    EXPECT_EQ(board->pWeight, 60.0f);
    // The proxy must carry the same mass as the hero's weight field, because the physics works
    // with the proxy's copy.
    EXPECT_EQ(Proxy(board)->m_characterMass, 60.0f);
    EXPECT_EQ(board->GetBehaviorSetRefHash(), xStrHash("TumbelZunt_set_ref"));
}

TEST_F(zBoardPlayerTest, InitActionsFilesFortyFourActionsEachUnderItsOwnId)
{
    zBoardPlayer* board = MakeBoard();
    // A gap in the table shows up as null, and an action filed in the wrong place as an id that
    // differs from its index.
    for (uint32_t id = 0; id < BOARD_ACTION_COUNT; ++id)
    {
        zPlayerAction* action = board->actionManager.GetAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->GetID(), id);
    }
    // The common player's actions at their shared ids; the rest reserved.
    EXPECT_NE(dynamic_cast<zPlayerSkidStop*>(board->actionManager.GetAction(BOARD_ACTION_SKID_STOP)), nullptr);
    // The cast checks the class behind the id, which the loop above cannot tell from the number
    // alone.
    EXPECT_NE(dynamic_cast<zPlayerWalkStart*>(board->actionManager.GetAction(BOARD_ACTION_WALK_START)), nullptr);
    EXPECT_NE(dynamic_cast<zBoardReservedAction*>(board->actionManager.GetAction(BOARD_ACTION_SLIDE)), nullptr);
    // The count is the first id past the end; asking for it gives null and does not read beyond
    // the table.
    EXPECT_EQ(board->actionManager.GetAction(BOARD_ACTION_COUNT), nullptr);
}

TEST_F(zBoardPlayerTest, ResetWritesTheFixedTuningOverWhatAnActionChanged)
{
    zBoardPlayer* board = MakeBoard();
    // The values written here differ from the tuning on purpose, so a field that the reset forgets
    // keeps its wrong value and fails below.
    board->leanBlendSpeed = 99.0f;
    board->normalRunSpeed = 1.0f;
    board->leanLerp[1] = 0.0f;
    board->powerupState = eBoardPowerup_Spin;
    board->gooState = eGoo_FilledWithGoo;
    zPlayerReset(board);
    const struct
    {
        const char* name;
        // The turn rates are in radians a second: 4 pi is 720 degrees and pi is 180, so a hero
        // full of goo turns at a quarter of the normal rate.
        float got, want;
    } fields[] = {
        {"normalRunSpeed", board->normalRunSpeed, 5.0f},
        {"normalWalkSpeed", board->normalWalkSpeed, 4.375f},
        {"maxInputAcceleration", board->maxInputAcceleration, 45.0f},
        {"normalTurnRate", board->normalTurnRate, 4.0f * 3.14159265f},
        {"gooTurnRate", board->gooTurnRate, 3.14159265f},
        {"gooRunSpeed", board->gooRunSpeed, 3.0f},
        {"leanBlendSpeed", board->leanBlendSpeed, 6.0f},
        {"leanLerp[1]", board->leanLerp[1], 1.0f},
        {"floorRayCastDistanceDown", board->floorRayCastDistanceDown, 0.45f},
        {"maxSlopeCosine", board->maxSlopeCosine, 0.76593f},
        {"frictionBoostMinFriction", board->frictionBoostMinFriction, 0.9f},
    };
    for (const auto& f : fields)
        EXPECT_NEAR(f.got, f.want, 1e-4f) << f.name;
    EXPECT_EQ(board->powerupState, eBoardPowerup_None);
    EXPECT_EQ(board->gooState, eGoo_NoGoo);
    EXPECT_TRUE(board->boardSnowboardStyle);
    EXPECT_TRUE(board->canSpinGlide);
}

TEST_F(zBoardPlayerTest, TheHeroLookUpFindsTheFirstPlayerNamedSixOfEitherClass)
{
    EXPECT_EQ(zBoardPlayer::GetInstance(), nullptr) << "no players";
    // Slot 1 leaves slot 0 free for the hero on foot, who then comes first in the container and
    // wins the look-up.
    zBoardPlayer* board = MakeBoard(1);
    EXPECT_EQ(zBoardPlayer::GetInstance(), board) << "a board hero and no hero on foot";
    EXPECT_EQ(zQXPlayerGet(), nullptr) << "the hero on foot's own look-up finds no hero on foot";
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    EXPECT_EQ(zBoardPlayer::GetInstance(), hero) << "the first of the container";
    // Emptying the slot by hand shows that the look-up walks the container at each call and passes
    // over null entries. The hero is put back afterwards, so the container is again as BindPlayer
    // left it.
    globals.players.playerArray[0] = nullptr;
    EXPECT_EQ(zBoardPlayer::GetInstance(), board);
    globals.players.playerArray[0] = hero;
}

TEST_F(zBoardPlayerTest, ThePuckCooldownFractionIsClampedAndShorterWhenBuffed)
{
    zBoardPlayer* board = MakeBoard();
    const struct
    {
        BoardPowerupState state;
        // The fraction is 1 - timer / maximum, with a maximum of 0.3 s, or 0.15 s with the buff. A
        // timer of 0.15 gives 0.5, and so does 0.075 with the buff; 0.5 gives -0.67, clamped to 0,
        // and -1 gives 4.33, clamped to 1.
        float timer, want;
    } cases[] = {
        {eBoardPowerup_None, 0.5f, 0.0f},  // above its maximum
        {eBoardPowerup_None, -1.0f, 1.0f}, // negative
        {eBoardPowerup_None, 0.15f, 0.5f},
        {eBoardPowerup_Tumbelbuff, 0.075f, 0.5f},
    };
    for (const auto& c : cases)
    {
        board->powerupState = c.state;
        board->puckCooldownTimer = c.timer;
        EXPECT_NEAR(board->GetPuckCooldownTimerPercent(), c.want, 1e-6f) << c.timer;
    }
    // The reset picks its maximum from the power-up held at the time of the call, so the state is
    // set first.
    board->powerupState = eBoardPowerup_Tumbelbuff;
    board->ResetPuckCooldownTimer();
    EXPECT_FLOAT_EQ(board->puckCooldownTimer, 0.15f);
}

TEST_F(zBoardPlayerTest, GooStatesCountAsAnyGooOnlyWhileAbsorbingFilledOrDraining)
{
    zBoardPlayer* board = MakeBoard();
    // Indexed by the state's number, so the row must follow the order of the enum. The partly
    // filled states in the middle do not count as goo here.
    const bool want[eGoo_Count] = {false, true, true, false, false, false, true};
    for (int s = 0; s < eGoo_Count; ++s)
    {
        board->gooState = static_cast<QXGooFilledState>(s);
        EXPECT_EQ(board->IsInAnyGooState(), want[s]) << s;
        EXPECT_EQ(board->IsGooFilled(), s == eGoo_FilledWithGoo) << s;
        // The capsule grows for the filled state alone. While absorbing or draining the hero
        // counts as in goo but keeps the small body.
        EXPECT_FLOAT_EQ(board->GetCapsuleRadius(), s == eGoo_FilledWithGoo ? 0.7f : 0.32f);
        EXPECT_FLOAT_EQ(board->GetCapsuleHeight(), s == eGoo_FilledWithGoo ? 2.0f : 1.0f);
    }
}

TEST_F(zBoardPlayerTest, AStateTakesThePackageOfTheLookOrOfTheGoo)
{
    zBoardPlayer* board = MakeBoard();
    const struct
    {
        // The goo matters only for look 0: look 9 keeps the spin package even when filled. A
        // number without a package of its own, such as 12, falls back to the default one.
        int look;
        QXGooFilledState goo;
        const char* want;
    } cases[] = {
        {0, eGoo_NoGoo, "DefaultAnimPackage_Ref"},
        {0, eGoo_FilledWithGoo, "GooAnimPackage_Ref"},
        {0, eGoo_DrainingGoo, "GooAnimPackage_Ref"},
        {0, eGoo_FilledWithGoo75, "DefaultAnimPackage_Ref"},
        {1, eGoo_NoGoo, "TumbelbuffAnimPackage_Ref"},
        {2, eGoo_NoGoo, "SpinPowerupAnimPackage_Ref"},
        {9, eGoo_FilledWithGoo, "SpinPowerupAnimPackage_Ref"},
        {10, eGoo_NoGoo, "HammerPowerupAnimPackage_Ref"},
        {11, eGoo_NoGoo, "PuckPowerupAnimPackage_Ref"},
        {5, eGoo_NoGoo, "InvincibilityPowerupAnimPackage_Ref"},
        {6, eGoo_NoGoo, "DeathModelSwapAnimPackage_Ref"},
        {7, eGoo_NoGoo, "DeathModelSwapAnimPackage_Ref"},
        {8, eGoo_NoGoo, "HammerHitAnimPackage_Ref"},
        {12, eGoo_NoGoo, "DefaultAnimPackage_Ref"},
    };
    for (const auto& c : cases)
    {
        board->powerupModelState = static_cast<BoardPowerupState>(c.look);
        board->gooState = c.goo;
        // Comparing as std::string checks the text; two char pointers would be compared by
        // address.
        EXPECT_EQ(std::string(board->AnimPackageName()), c.want) << c.look << " " << c.goo;
    }
}

TEST_F(zBoardPlayerTest, WalkAndRunStartsFollowTheGooAndTheFloor)
{
    zBoardPlayer* board = MakeBoard();
    board->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_ENABLED;
    EXPECT_FLOAT_EQ(board->GetWalkStartMag(), 0.05f);
    EXPECT_FLOAT_EQ(board->GetRunStartMag(), 0.8f);
    board->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    EXPECT_FLOAT_EQ(board->GetWalkStartMag(), 0.2f);
    board->gooState = eGoo_FilledWithGoo;
    // A start of 1.1 lies above a full lean of length 1, so such a lean never reaches a run while
    // the hero is filled with goo.
    EXPECT_FLOAT_EQ(board->GetRunStartMag(), 1.1f);
}

TEST_F(zBoardPlayerTest, TheRosterKindThreeMakesABoardHeroAndTheSlopesAskIt)
{
    zBoardPlayerInstall();
    zPlayer* made = nullptr;
    {
        // Setting a create function returns the one it replaces. The entry is read by swapping in
        // null, and the next line puts it back at once.
        const zPlayerRoster::CreateFn create = zPlayerRoster::SetCreateFunction(3, nullptr);
        zPlayerRoster::SetCreateFunction(3, create);
        ASSERT_NE(create, nullptr);
        made = create();
    }
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<zBoardPlayer*>(made), nullptr);
    // This hero came straight from the roster and not from the fixture, so the test destroys it
    // itself.
    zPlayerDestroy(made);

    zBoardPlayer* board = MakeBoard();
    EXPECT_TRUE(g_boardPlayerSlide->IsBoardPlayer(board));
    g_boardPlayerSlide->SetSlideCooldown(board, 0.25f);
    EXPECT_FLOAT_EQ(board->slideCooldown, 0.25f);
    EXPECT_FLOAT_EQ(g_boardPlayerSlide->SlideCooldown(board), 0.25f);
    zQXPlayer* hero = BindPlayer<zQXPlayer>(1);
    EXPECT_FALSE(g_boardPlayerSlide->IsBoardPlayer(hero)) << "the hero on foot has no slide";
    zBoardPlayerRemove();
    EXPECT_FALSE(g_boardPlayerSlide->IsBoardPlayer(board)) << "the stand-in again";
}

TEST_F(zBoardPlayerTest, TheStateDumpGivesTheBoardsStatesMovementBodyAndInput)
{
    zBoardPlayerInstall();
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zBoardPlayer* board = MakeBoard();
    board->gooState = eGoo_FilledWithGoo;
    board->powerupState = eBoardPowerup_Puck;
    board->powerupModelState = eBoardPowerup_PuckIn;
    board->powerupTimer = 7.5f;
    board->maxSpeed = 2.5f;
    board->inputAcceleration = {0, 0, 45};
    // The values are exact binary fractions, so they survive the trip through text and can be
    // compared for equality below.
    board->leanLerp[0] = 0.5f;
    board->frictionBoostActive = true;
    board->quicksandSinkDistance = 0.25f;
    board->lastStickInput = {0.5f, -1.0f};
    input.weight = 60.0f;
    nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0];
    ASSERT_TRUE(entry.contains("board")) << entry.dump();
    // 0.7 has no exact float, so the radius is checked with a tolerance and then taken out before
    // the exact comparison.
    EXPECT_NEAR(entry["board"]["capsuleRadius"].get<double>(), 0.7, 1e-6);
    entry["board"].erase("capsuleRadius");
    // The whole section is compared, so a key added to the dump or dropped from it fails too. The
    // surface values are read from the hero here, after the dump was built, because building it
    // may change them.
    const nlohmann::json expected = {{"goo", 2},
                                     {"powerup", 4},
                                     {"look", 11},
                                     {"powerupTimer", 7.5},
                                     {"maxSpeed", 2.5},
                                     {"inputAcceleration", {0, 0, 45}},
                                     {"leanLerp", {0.5, 1}},
                                     {"frictionBoostActive", true},
                                     // The dump's support query runs the listener.
                                     {"surfaceVelocity",
                                      {board->surfaceVelocity.x, board->surfaceVelocity.y, board->surfaceVelocity.z}},
                                     {"surfaceAngularVelocity", board->surfaceAngularVelocity},
                                     {"quicksandSinkDistance", 0.25},
                                     {"capsuleHeight", 2},
                                     {"lastStick", {0.5, -1}},
                                     {"padWeight", 60}};
    EXPECT_EQ(entry["board"], expected) << entry["board"].dump();
    EXPECT_FALSE(entry.contains("hero"));
    zPlayerFrameworkRemove();
    zBoardPlayerRemove();
}

} // namespace
} // namespace BoardPlayerTests
