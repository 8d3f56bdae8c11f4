// The NPC jump, stop, face and placement actions on NPCs with a body, steering
// and an animation player, over a floor: the jump's states without start and
// end animations and its landing point, braking that never ends by itself,
// facing what an event names, teleports to a move point or the current
// destination, snapping onto the floor and the flying flag. Records and move
// points are written by the tools.
#include "Core/x/xMovePoint.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTPlacementActions.h"
#include "Game/NPC/zNPCSteering.h"
#include "Tests/fixtures/NPCMoverWorld.h"

#include <gtest/gtest.h>

#include <optional>

namespace zNPCBTPlacementActionsTest {

constexpr uint64_t kPoint = 0xA873000000000001ull;
constexpr uint64_t kObject = 0xA873000000000002ull;
// The same key serves twice: Hold stores the event under it on the NPC's blackboard, and the
// records name it as the variable to read. A record with 0 in that field names no variable.
constexpr uint32_t kEventVar = 0x5A5A0003;

// Shared setup for the tests below: one unconnected move point, and a way to give an NPC the event
// an action will look up when it begins.
class Placement : public Fixtures::NPCMoverWorld
{
protected:
    void SetUp() override
    {
        NPCMoverWorld::SetUp();
        // The base class sets up its world first, then the point is added. The tables below repeat
        // its position (4, 0.5, 7) as literals, so moving the point means changing them too.
        point = MovePoints({{kPoint, {4.0f, 0.5f, 7.0f}, {}}})[0];
    }

    // The NPC's event-data variable kEventVar holds `event`.
    void Hold(zNPCBase* npc, const zVariableEventData& event)
    {
        zBlackboard& board = Board(npc);
        // Write returns false when it cannot store the value, here taken as the variable not being
        // on this NPC's board yet, so it is registered with the event as its value. A failed
        // assertion leaves only Hold, not the test that called it.
        if (!board.Write<zVariableEventData>(kEventVar, event))
        {
            ASSERT_TRUE(board.Register<zVariableEventData>(kEventVar, event, false));
        }
    }

    xMovePoint* point = nullptr;
};

// Landing takes two updates: the one that sees the floor only changes the state to Landed and
// still answers Running, and the next one answers Complete.
TEST_F(Placement, AJumpWithoutStartAndEndStatesIsInTheAirAtOnceAndCompletesTheUpdateAfterLanding)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    zNPCEntity* body = npc->npcEntity;
    auto& jump = Build<zNPCBTJumpAction>(npc, "Action_NPC_Jump", {{"Height", 2}, {"MaxVelocityY", 10}});
    jump.Begin();
    EXPECT_FALSE(jump.useJumpStartAnim);
    EXPECT_FALSE(jump.useJumpEndAnim);
    EXPECT_EQ(Control(npc), &jump.jumpControl);
    EXPECT_EQ(jump.jumpControl.destination.pDest, nullptr) << "no destination asked";
    const struct
    {
        bool onFloor;
        uint32_t state;
        eTaskState answer;
    } updates[] = {
        {true, zNPCBTJumpAction::InTheAir, eTaskState_Running}, // the first update: in the air
        {false, zNPCBTJumpAction::InTheAir, eTaskState_Running},
        {true, zNPCBTJumpAction::Landed, eTaskState_Running}, // the floor seen
        {true, zNPCBTJumpAction::Landed, eTaskState_Complete},
    };
    for (size_t i = 0; i < std::size(updates); ++i)
    {
        // The i > 0 term keeps the first update off the floor whatever its row says, so the body
        // sees false, false, true, true over the four updates.
        body->floorCollision = updates[i].onFloor && i > 0;
        EXPECT_EQ(jump.Update(kDt), updates[i].answer) << "update " << i;
        EXPECT_EQ(jump.jumpState, updates[i].state) << "update " << i;
    }
    jump.End();
    EXPECT_EQ(Control(npc), nullptr);
}

// The landing point is settled in Begin, so the board must hold both the current destination and
// the event before it; no Update runs here. An event of the wrong kind, or one without a payload,
// falls back to the current destination instead of failing.
TEST_F(Placement, AJumpLandsOnTheMovePointOfItsJumpEventElseOnTheCurrentDestination)
{
    // Differs from the move point's position, so the landing shows which of the two sources was
    // used.
    const xVec3 current{1.0f, 0.0f, 2.0f};
    const struct
    {
        const char* what;
        zVariableEventData event;
        xVec3 landing;
    } cases[] = {
        {"an NPC Jump event", Event(kEventNPCJump, IdWords(kPoint)), {4.0f, 0.5f, 7.0f}},
        {"another event", Event(kEventNPCTeleport, IdWords(kPoint)), current},
        {"a jump event without a payload", Event(kEventNPCJump, {}), current},
    };
    for (const auto& c : cases)
    {
        // A new NPC per case keeps an event held for one row from reaching the next.
        zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
        Board(npc).Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, current);
        Hold(npc, c.event);
        auto& jump = Build<zNPCBTJumpAction>(
            npc, "Action_NPC_Jump", {{"DestinationVariable", kEventVar}, {"CheckDestination", true}, {"Height", 1}});
        jump.Begin();
        // Stops the test on a null destination, which the next check would dereference.
        ASSERT_NE(jump.jumpControl.destination.pDest, nullptr) << c.what;
        EXPECT_TRUE(*jump.jumpControl.destination.pDest == c.landing) << c.what;
        jump.End();
    }
}

TEST_F(Placement, StopBrakesAndNeverEndsByItself)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    Velocity(npc) = xVec3{3.0f, 0.0f, 0.0f};
    auto& stop = Build<zNPCBTStopAction>(npc, "Action_NPC_Stop",
                                         {{"Acceleration", 6}, {"Heading", "eHeadingCalcType_UseVel"}});
    stop.Begin();
    EXPECT_EQ(Control(npc), &stop.stopControl);
    EXPECT_EQ(stop.stopControl.headingCalcType, eHeadingCalcType_UseVel);
    EXPECT_EQ(Run(npc, stop, 120), eTaskState_Running);
    // length2 is the squared speed, so 1e-4 means slower than 0.01, down from 3. The action still
    // answers Running at that point; it is End that takes its control off the NPC.
    EXPECT_LT(Velocity(npc).length2(), 1e-4f) << "braked to a halt";
    stop.End();
    EXPECT_EQ(Control(npc), nullptr);
}

// Begin picks the heading and Update reports success or failure, so a row can have a valid heading
// and still fail: the missing object gets the custom position heading, then fails on its first
// update.
TEST_F(Placement, FaceFromEventTurnsToItsTargetOrNothingAndFailsForAnythingElse)
{
    xEnt* object = LevelEntity(kObject);
    ASSERT_NE(object, nullptr);
    const struct
    {
        const char* what;
        // Without a value nothing is put on the board and the record's FaceEventVar is 0, which
        // counts as having nothing to face, not as an error.
        std::optional<zVariableEventData> event;
        uint32_t animation;
        eHeadingCalcType heading;
        eTaskState first;
    } cases[] = {
        {"no event variable", std::nullopt, xStrHash("STRIDE"), eHeadingCalcType_UseAcc, eTaskState_Running},
        {"face nothing", Event(kEventNPCFaceNothing, {}), xStrHash("STRIDE"), eHeadingCalcType_UsePreviousFrameHeading,
         eTaskState_Running},
        {"face a placed object", Event(kEventNPCFaceTarget, IdWords(kObject)), xStrHash("STRIDE"),
         eHeadingCalcType_UseCustomPos, eTaskState_Running},
        {"face an object that is not there", Event(kEventNPCFaceTarget, IdWords(0xDEAD)), xStrHash("STRIDE"),
         eHeadingCalcType_UseCustomPos, eTaskState_Fail},
        {"another event", Event(kEventNPCJump, IdWords(kPoint)), xStrHash("STRIDE"), eHeadingCalcType_UseAcc,
         eTaskState_Fail},
        {"a state the body lacks", std::nullopt, xStrHash("NONE"), eHeadingCalcType_UseAcc, eTaskState_Fail},
    };
    for (const auto& c : cases)
    {
        zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
        if (c.event)
            Hold(npc, *c.event);
        auto& face = Build<zNPCBTFaceFromEventAction>(
            npc, "Action_NPC_FaceFromEvent",
            {{"Animation", c.animation}, {"Acceleration", 4}, {"FaceEventVar", c.event ? kEventVar : 0}});
        face.Begin();
        EXPECT_EQ(face.stopControl.headingCalcType, c.heading) << c.what;
        EXPECT_EQ(face.Update(kDt), c.first) << c.what;
        // Rows that fail at once have no animation to wait for, so only the running ones are
        // played out and updated a second time.
        if (c.first == eTaskState_Running)
        {
            PlayOut(npc);
            EXPECT_EQ(face.Update(kDt), eTaskState_Complete) << c.what << ": once the animation stops";
        }
        // The answer is tested as well because the row with the missing object shares this heading
        // but has no position to point at.
        if (c.heading == eHeadingCalcType_UseCustomPos && c.first == eTaskState_Running)
        {
            // Compares addresses, not values: the heading points into the object's model matrix,
            // so it follows the object without being set again.
            EXPECT_EQ(face.stopControl.customHeading.pDest, &object->Model()->Mat.pos) << c.what << ": as it moves";
        }
        face.End();
    }
}

TEST_F(Placement, TeleportGoesToItsEventsMovePointOrTheCurrentDestinationAndFailsWithoutATeleportEvent)
{
    // Start, current destination and move point are three different places, so the final position
    // tells a teleport from a refusal and shows where it went.
    const xVec3 start{0.0f, 0.0f, 0.0f}, current{2.0f, 0.0f, 3.0f};
    const struct
    {
        const char* what;
        bool variable;
        zVariableEventData event;
        eTaskState answer;
        xVec3 at;
    } cases[] = {
        {"NPC Teleport to a move point", true, Event(kEventNPCTeleport, IdWords(kPoint)), eTaskState_Complete,
         {4.0f, 0.5f, 7.0f}},
        {"another event", true, Event(kEventNPCJump, IdWords(kPoint)), eTaskState_Fail, start},
        {"NPC Teleport without a payload", true, Event(kEventNPCTeleport, {}), eTaskState_Fail, start},
        {"no variable: the current destination", false, {}, eTaskState_Complete, current},
    };
    for (const auto& c : cases)
    {
        zNPCBase* npc = Mover(start);
        // Written for the failing rows too. They must stay at the start, which shows that a named
        // variable with an unusable event does not fall back to the current destination, unlike
        // the jump.
        Board(npc).Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, current);
        Hold(npc, c.event);
        auto& teleport =
            Build<zNPCBTTeleportAction>(npc, "Action_NPC_Teleport", {{"DestinationVariable", c.variable ? kEventVar : 0}});
        teleport.Begin();
        EXPECT_EQ(teleport.Update(kDt), c.answer) << c.what;
        EXPECT_LT(xVec3::Distance(Position(npc), c.at), 0.05f)
            << c.what << ": at " << Position(npc).x << ", " << Position(npc).y << ", " << Position(npc).z;
        // Checked for refused teleports as well, and exactly: the NPC must have no velocity at
        // all.
        EXPECT_EQ(Velocity(npc).length2(), 0.0f) << c.what;
        teleport.End();
    }
}

TEST_F(Placement, SnapToFloorPutsTheNPCOnTheFloorHitBelowPlusItsOffset)
{
    // Bound height 2 (Y extent 1): the ray runs from 2 above to 2 below. Over
    // the floor at 0 from a height of 1 the hit is at fraction 0.75.
    zNPCBase* npc = Mover(xVec3{0.0f, 1.0f, 0.0f}, 0, {{"BoundScaleV", {{"x", 1.0}, {"y", 2.0}, {"z", 1.0}}}});
    // The ray's reach comes from this extent, so the numbers below hold only if the bound scale
    // gave 1.
    ASSERT_FLOAT_EQ(npc->npcEntity->npcBound.extent.y, 1.0f);
    // From a height of 1 the ray runs from 3 down to -1 and meets the floor after 3 of its 4
    // units. The NPC itself is at fraction 0.5, so it drops (0.75 - 0.5) * 4 = 1, then rises by
    // the offset to 0.25.
    Position(npc).y = 1.0f;
    auto& snap = Build<zNPCBTSnapToFloorAction>(npc, "Action_NPC_SnapToFloor", {{"HeightOffset", 0.25}});
    EXPECT_EQ(snap.Update(kDt), eTaskState_Complete);
    EXPECT_NEAR(Position(npc).y, 1.0f - 1.0f + 0.25f, 1e-3f) << "the old height - 1 + the offset";

    // Nothing within reach below: it stays, and completes.
    Position(npc) = xVec3{0.0f, 30.0f, 0.0f};
    // From 30 the ray ends at 28, far above the floor. A miss counts as done, and the height
    // offset is not applied either.
    EXPECT_EQ(snap.Update(kDt), eTaskState_Complete);
    EXPECT_NEAR(Position(npc).y, 30.0f, 1e-3f);
}

TEST_F(Placement, SetFlyingTakesBitZeroOfItsByte)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    // True comes first on the same NPC, so the second pass shows that the action also clears a
    // flag that was set.
    for (bool flying : {true, false})
    {
        auto& set = Build<zNPCBTSetFlyingAction>(npc, "Action_NPC_SetFlying", {{"Flying", flying}});
        EXPECT_EQ(set.Update(kDt), eTaskState_Complete);
        EXPECT_EQ(bool(npc->flying), flying);
    }
}

} // namespace zNPCBTPlacementActionsTest
