// Bouncers, trampolines and springboards. The bouncer against a player double's
// frame as a table of falls and speed windows, the hero's one bounce a landing
// and its enter and leave events; trampolines from records the tools write (the
// normal from their angles through the installed hero-world seam, the hide and
// show events, the state dump); springboards with half-second animations of the
// "Springboard" set (the charging board's hold, the plain board's launch, two
// boards keeping their own records).
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/WorldObjects/zBounceObjects.h"
#include "Game/WorldObjects/zSpringboard.h"
#include "Game/WorldObjects/zTrampoline.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Schema/Sext/Launchers.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace zBounceObjectsTest {

using nlohmann::json;
using PlayerTests::EventsTo;
using PlayerTests::HeardEvents;
using PlayerTests::zTestPlayer;
using namespace zBounceEvents;

// The uids are spaced widely enough that a test can count up from one without meeting the next:
// the four trampolines of the angle table take 0x1000 to 0x1003, and the second springboard takes
// kBoard + 1.
constexpr uint64_t kMesh = 0xC155000000000100ull;
constexpr uint64_t kBoxModel = 0xC155000000000200ull;
constexpr uint64_t kTrampoline = 0xC155000000001000ull;
constexpr uint64_t kAnimBlob = 0xC155000000002000ull;
constexpr uint64_t kBoardSet = 0xC155000000002100ull;
constexpr uint64_t kCharacter = 0xC155000000002200ull;
constexpr uint64_t kBoard = 0xC155000000003000ull;
constexpr float kFrame = 1.0f / 60;
constexpr float kQuarterTurn = 1.57079633f;

class Bounces : public PlayerTests::PlayerWorld
{
protected:
    // The base world must stand before the mesh and model go into its assets. The box model is
    // activated here because the records of both fixtures name it. A failed activation stops the
    // test and prints the asset reports.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        zWorldObjectsInstall();
        BoxMesh(kMesh, 0);
        QuadModel(kBoxModel, kMesh);
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
    }
    // Undoes SetUp in reverse: the installed world objects go while the base world still exists.
    void TearDown() override
    {
        zWorldObjectsRemove();
        PlayerWorld::TearDown();
    }

    // Records, activates and sets up one trampoline. The cast goes from the entity to its xBase
    // and then by type. A wrong or missing type is a non-fatal failure that returns null, so
    // callers assert the result.
    zTrampoline* Trampoline(uint64_t uid, json more = json::object())
    {
        // A record on its own is a flat, unturned trampoline. The bounce window of 5 to 20 is
        // where later numbers come from: a hero falling at 6 leaves at 6, and a player at rest
        // leaves at 5.
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Scale", {{"x", 2}, {"y", 1}, {"z", 2}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"MinBounce", 5},
                       {"MaxBounce", 20}};
        // The update is shallow: a top-level key in `more` replaces the whole value here. A caller
        // that wants to change one part of Scale must give all three.
        record.update(more);
        assets.Record(uid, "Trampoline", record);
        auto* t = xBaseCast<zTrampoline>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(t, nullptr) << assets.reports;
        if (t)
            t->Setup();
        return t;
    }
};

TEST_F(Bounces, AFallLeavesWithinTheSpeedWindowAndAtMostFortyFiveDegreesFromTheNormal)
{
    // Take the steep fall: mirrored, (10, -1, 0) becomes (10, 1, 0), with a speed of sqrt(101) =
    // 10.05. It is more than 45 degrees off the normal, so it leaves at 45 with its speed kept,
    // and 10.05 * 0.7071 = 7.106 on each axis. The last row has speed 8.54 and is about 21 degrees
    // off, so neither limit touches it.
    const struct
    {
        const char* what;
        xVec3 arriving;
        float minBounce, maxBounce;
        xVec3 leaving;
    } rows[] = {
        {"at rest: straight up at the least speed", {0, 0, 0}, 5, 20, {0, 5, 0}},
        {"a steep fall leaves at 45 degrees", {10, -1, 0}, 5, 20, {7.106f, 7.106f, 0}},
        {"the least speed wins over a smaller most", {0, -3, 0}, 10, 5, {0, 10, 0}},
        {"a hard fall is capped", {0, -30, 0}, 5, 20, {0, 20, 0}},
        {"within the window the fall is reflected", {0, -8, 3}, 5, 20, {0, 8, 3}},
    };
    zTestPlayer* player = MakePlayer(0);
    ASSERT_NE(player->frame, nullptr);
    xBase* owner = Object(QX_RTTID_TRAMPOLINE, 0x9001);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        zBouncer bouncer;
        bouncer.Setup(owner, {0, 1, 0}, row.minBounce, row.maxBounce);
        // Each bounce overwrites the velocity, so every row sets its own. The mode is cleared too,
        // or the XENT_FRAME_VEL check below could pass on a bit left by the row before.
        player->frame->vel = row.arriving;
        player->frame->mode = 0;
        HeardEvents().clear();
        ASSERT_TRUE(bouncer.BouncePlayer(player, {0, 1, 0}));
        EXPECT_NEAR(player->frame->vel.x, row.leaving.x, 0.01f);
        EXPECT_NEAR(player->frame->vel.y, row.leaving.y, 0.01f);
        EXPECT_NEAR(player->frame->vel.z, row.leaving.z, 0.01f);
        EXPECT_TRUE(player->frame->mode & XENT_FRAME_VEL);
        // The whole list is compared, so a kBounceEnter sent for an ordinary player would fail
        // here as well.
        EXPECT_EQ(EventsTo(owner), std::vector<uint32_t>{kBounced}) << "a player that is not the hero bounces freely";
    }
}

TEST_F(Bounces, TheHeroBouncesOnceALandingAndTellsTheTrampolinesItEntersAndLeaves)
{
    // The player bound this way is the one the bouncer treats as the hero, which brings in the
    // trampoline links and the enter and leave events.
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    // The height of 3 is the value that lastTrampolineBounceY must hold after the first bounce.
    hero->Model()->Mat.pos = {0, 3, 0};
    xBase* a = Object(QX_RTTID_TRAMPOLINE, 0x9001);
    xBase* b = Object(QX_RTTID_TRAMPOLINE, 0x9002);
    zBouncer onA, onB;
    onA.Setup(a, {0, 1, 0}, 5, 20);
    onB.Setup(b, {0, 1, 0}, 5, 20);
    // Sets the fall again before each try. A bounce that is refused leaves the velocity at -8,
    // which tells it apart from one that took place and turned it to +8.
    auto land = [&](zBouncer& bouncer) {
        hero->frame->vel = {0, -8, 0};
        return bouncer.BouncePlayer(hero, {0, 1, 0});
    };

    HeardEvents().clear();
    EXPECT_TRUE(land(onA));
    EXPECT_EQ(EventsTo(a), (std::vector<uint32_t>{kBounceEnter, kBounced}));
    EXPECT_EQ(hero->trampolineLink, a);
    EXPECT_EQ(hero->prevTrampoline, a);
    EXPECT_TRUE(hero->activeTrampoline);
    EXPECT_FLOAT_EQ(hero->lastTrampolineBounceY, 3.0f);
    // The link to A is still set from the first bounce, so A refuses. Landing on B below is
    // accepted with that same link set: the refusal is for the same trampoline only.
    EXPECT_FALSE(land(onA)) << "a second landing before the action ends";
    EXPECT_FLOAT_EQ(hero->frame->vel.y, -8.0f);

    // From A to B: B hears the entry before A hears the leaving.
    HeardEvents().clear();
    EXPECT_TRUE(land(onB));
    ASSERT_GE(HeardEvents().size(), 2u);
    // The raw list is read by index because EventsTo picks out one receiver, and the order between
    // B's event and A's would be lost.
    EXPECT_EQ(HeardEvents()[0], (PlayerTests::Heard{hero, b, kBounceEnter}));
    EXPECT_EQ(HeardEvents()[1], (PlayerTests::Heard{hero, a, kBounceLeave}));

    // The action ended: B again sends only its bounce.
    hero->trampolineLink = nullptr;
    HeardEvents().clear();
    EXPECT_TRUE(land(onB));
    EXPECT_EQ(EventsTo(b), std::vector<uint32_t>{kBounced});
    EXPECT_TRUE(EventsTo(a).empty());
}

TEST_F(Bounces, ATrampolinesNormalFollowsItsAnglesAndItsBounceGoesThroughTheHeroWorld)
{
    // The last row fixes the order of the turns. Pitch takes up to +z and yaw then takes +z to +x.
    // Were yaw applied first, it would leave up where it is, and the result would be +z again.
    const struct
    {
        const char* what;
        float yaw, pitch, roll;
        xVec3 normal;
    } rows[] = {
        {"unturned", 0, 0, 0, {0, 1, 0}},
        {"rolled a quarter turn", 0, 0, kQuarterTurn, {-1, 0, 0}},
        {"pitched a quarter turn", 0, kQuarterTurn, 0, {0, 0, 1}},
        {"pitched, then yawed a quarter turn", kQuarterTurn, kQuarterTurn, 0, {1, 0, 0}},
    };
    zTestPlayer* player = MakePlayer(0);
    uint64_t uid = kTrampoline;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Every row takes a new uid, since the loop leaves the earlier trampolines active.
        // Orientation is given whole because the helper's merge is shallow.
        zTrampoline* t = Trampoline(uid++, {{"Orientation", {{"yaw", row.yaw}, {"pitch", row.pitch}, {"roll", row.roll}}}});
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->bouncer.normal.x, row.normal.x, 1e-5f);
        EXPECT_NEAR(t->bouncer.normal.y, row.normal.y, 1e-5f);
        EXPECT_NEAR(t->bouncer.normal.z, row.normal.z, 1e-5f);
        EXPECT_EQ(t->bouncer.owner, t);
        // A quarter of pi, the 45 degrees that the table of falls relies on.
        EXPECT_FLOAT_EQ(t->bouncer.maxBounceAngle, 0.78539816f);
        player->frame->vel = {0, 0, 0};
        // The vector passed in is straight up for every row, yet the player must leave along the
        // trampoline's own turned normal. From rest the speed is MinBounce, hence 5 times the
        // normal below.
        g_heroWorld->TrampolineBouncePlayer(t, player, {0, 1, 0});
        EXPECT_NEAR(player->frame->vel.x, 5 * row.normal.x, 1e-4f);
        EXPECT_NEAR(player->frame->vel.y, 5 * row.normal.y, 1e-4f);
        EXPECT_NEAR(player->frame->vel.z, 5 * row.normal.z, 1e-4f);
        EXPECT_FALSE(t->heroBounced) << "not the hero";
    }
}

TEST_F(Bounces, ATrampolineShownAfterDisappearingIsNotSolidUntilItAppears)
{
    zTrampoline* t = Trampoline(kTrampoline);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(xEntFirstBody(t), nullptr) << "a solid entity has its body";
    // The low five bits of the filter info hold the collision layer, so the mask drops the rest
    // before the comparison.
    EXPECT_EQ(xEntFirstBody(t)->getCollisionFilterInfo() & 0x1F, uint32_t(eKeyFrameObjLayer));
    // The steps run on one trampoline and build on each other. Visible and Invisible change only
    // whether it is shown. After Disappear has taken the collision layer away, Appear alone brings
    // it back, so the second step is shown but not solid.
    const struct
    {
        uint32_t event;
        bool shown;
        uint32_t layer;
    } steps[] = {{eEventDisappear, false, eNoCollisionLayer},
                 {eEventVisible, true, eNoCollisionLayer},
                 {eEventInvisible, false, eNoCollisionLayer},
                 {eEventAppear, true, eKeyFrameObjLayer}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE("event 0x" + std::to_string(step.event));
        zEntEvent(nullptr, 0, t, step.event, nullptr, FE_NO);
        EXPECT_EQ((t->flags & 0x01) != 0, step.shown);
        // The layer the entity remembers and the one on its body are checked separately, since one
        // could change without the other.
        EXPECT_EQ(t->storedCollisionLayer, step.layer);
        EXPECT_EQ(xEntFirstBody(t)->getCollisionFilterInfo() & 0x1F, step.layer);
    }
}

TEST_F(Bounces, TheStateDumpGivesTheNormalAndTheHerosLastBounce)
{
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    hero->Model()->Mat.pos = {1, 4, 0};
    zTrampoline* t = Trampoline(kTrampoline);
    ASSERT_NE(t, nullptr);
    // DumpState writes members only, so the caller has to open and close the object around it.
    // Each call uses a new writer and reads the state as it is at that moment.
    auto dump = [&] {
        System::JsonWriter json;
        json.BeginObject();
        t->DumpState(json);
        json.EndObject();
        return json::parse(json.Text());
    };
    EXPECT_EQ(dump()["bounceNormal"], json::array({0.0, 1.0, 0.0}));
    // Until the hero has bounced on it, the entry is present as null rather than as a zero
    // velocity.
    EXPECT_TRUE(dump()["heroLastBounce"].is_null());
    // A fall of 6 lies inside the window of 5 to 20 and runs along the normal, so the dump must
    // show exactly (0, 6, 0), and the hero's height of 4 as y.
    hero->frame->vel = {0, -6, 0};
    g_heroWorld->TrampolineBouncePlayer(t, hero, {0, 1, 0});
    const json bounce = dump()["heroLastBounce"];
    EXPECT_EQ(bounce["velocity"], json::array({0.0, 6.0, 0.0}));
    EXPECT_EQ(bounce["y"], 4.0);
}

// --- Springboards -----------------------------------------------------------------------

class Springboards : public Bounces
{
protected:
    // The order follows the references: the animation set names the blob, and the character assets
    // name the set and the box model. The boards in turn name the character assets.
    void SetUp() override
    {
        Bounces::SetUp();
        // Half-second animations for each state of the set.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        json animations = json::array();
        for (const char* state :
             {"SpringboardIdle01", "SpringboardCompress01", "SpringboardCompressed01", "SpringboardLaunch01"})
            animations.push_back(
                {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
        assets.Record(kBoardSet, "AnimationSet", {{"AnimSetType", 23}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(kBoardSet), nullptr) << assets.reports;
        assets.Record(kCharacter, "CharacterAssets",
                      {{"ModelInstance", {{"modelPrototypeID", kBoxModel}}}, {"AnimationSet", kBoardSet}});
        ASSERT_NE(assets.Activate(kCharacter), nullptr) << assets.reports;
    }
    // Type 1 makes the charging board and 0 the plain one. With Angle 90 the throw goes straight
    // up, and Adjustment 12 is its speed, the 12 that the tests look for. The x sets boards apart.
    // Unlike the trampoline helper, this one makes no Setup call.
    zSpringboard* Board(uint64_t uid, int type, float x)
    {
        assets.Record(uid, "Springboard",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"Location", {{"x", x}, {"y", 0}, {"z", 0}}},
                       {"characterAssetsID", kCharacter},
                       {"Adjustment", 12},
                       {"Type", type},
                       {"Angle", 90},
                       {"AngleYaw", 0}});
        auto* board = xBaseCast<zSpringboard>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(board, nullptr) << assets.reports;
        return board;
    }
    // Without a model, an animation player or a current state the name is empty, so a comparison
    // fails with a readable message instead of a crash.
    static std::string Playing(const zSpringboard* board)
    {
        const World::xOGModel* model = board->Model();
        const xAnimPlay* play = model ? model->Anim : nullptr;
        return play && play->Single && play->Single[0].State ? play->Single[0].State->Name : "";
    }
    // Frames for `seconds`, the player on the board or not; the animation
    // states the board entered, in order.
    static std::vector<std::string> Run(zSpringboard* board, zPlayer* player, bool on, float seconds)
    {
        // The floor object is set once and stays set after the return, so every call must say
        // again whether the player is on the board.
        player->floor_object.pointer = on ? board : nullptr;
        std::vector<std::string> entered;
        std::string last = Playing(board);
        // Only the board is updated, not the player, so the player's velocity remains whatever the
        // board last wrote. The state is read once a frame: one entered and left within a single
        // update would not be listed.
        for (int frame = 0; frame * kFrame < seconds; ++frame)
        {
            board->Update(kFrame);
            if (Playing(board) != last)
                entered.push_back(last = Playing(board));
        }
        return entered;
    }
};

TEST_F(Springboards, AChargingBoardHoldsCompressedUntilItsRiderStepsOffAndIsThrown)
{
    zSpringboard* board = Board(kBoard, 1, 0);
    ASSERT_NE(board, nullptr);
    zTestPlayer* player = MakePlayer(0);
    EXPECT_EQ(Playing(board), "SpringboardIdle01");
    // Two seconds is four times the length of the compress animation. The list ending at
    // SpringboardCompressed01 therefore shows a real hold, not a run that was cut short.
    EXPECT_EQ(Run(board, player, true, 2.0f),
              (std::vector<std::string>{"SpringboardCompress01", "SpringboardCompressed01"}));
    EXPECT_EQ(board->state, zSpringboard::Compressed);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 0.0f) << "not thrown while it stands on the board";
    // Stepping off is what releases the board. One second leaves room for the half-second launch
    // and the return to idle.
    EXPECT_EQ(Run(board, player, false, 1.0f),
              (std::vector<std::string>{"SpringboardLaunch01", "SpringboardIdle01"}));
    EXPECT_FLOAT_EQ(player->frame->vel.y, 12.0f) << "Angle 90: straight up at Adjustment";
    EXPECT_EQ(board->state, zSpringboard::Idle);

    // Stepping off while it compresses fails it back to idle.
    player->frame->vel = {};
    // 0.2 s ends inside the half-second compress animation, so the rider leaves before the board
    // is charged.
    EXPECT_EQ(Run(board, player, true, 0.2f), std::vector<std::string>{"SpringboardCompress01"});
    EXPECT_EQ(Run(board, player, false, 0.5f), std::vector<std::string>{"SpringboardIdle01"});
    EXPECT_EQ(board->state, zSpringboard::Idle);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 0.0f);
}

TEST_F(Springboards, APlainBoardThrowsAtOnceAndNeverHoldsCompressed)
{
    zSpringboard* board = Board(kBoard, 0, 0);
    ASSERT_NE(board, nullptr);
    zTestPlayer* player = MakePlayer(0);
    // The rider stays on for all of the run, so the board may go through its states more than
    // once. Only the first entry is fixed, and SpringboardCompressed01 is ruled out in all of
    // them.
    const std::vector<std::string> entered = Run(board, player, true, 2.0f);
    ASSERT_FALSE(entered.empty());
    EXPECT_EQ(entered[0], "SpringboardLaunch01");
    for (const std::string& state : entered)
        EXPECT_NE(state, "SpringboardCompressed01");
    EXPECT_FLOAT_EQ(player->frame->vel.y, 12.0f);
}

TEST_F(Springboards, TwoBoardsKeepTheirOwnIdsAndPlaces)
{
    zSpringboard* first = Board(kBoard, 0, 3);
    zSpringboard* second = Board(kBoard + 1, 1, -3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->entAsset.base.id.Get(), kBoard);
    EXPECT_EQ(second->entAsset.base.id.Get(), kBoard + 1);
    // Each board reads its record through a pointer to the copy it holds itself. If two boards
    // shared one, the second to load would overwrite the id and place of the first.
    EXPECT_EQ(first->asset, &first->entAsset);
    EXPECT_NE(first->asset, second->asset);
    EXPECT_EQ(first->id, kBoard);
    EXPECT_EQ(second->id, kBoard + 1);
    EXPECT_FLOAT_EQ(first->Model()->Mat.pos.x, 3.0f);
    EXPECT_FLOAT_EQ(second->Model()->Mat.pos.x, -3.0f);
    // Each resets to its own place.
    first->Model()->Mat.pos.x = 100.0f;
    zEntEvent(nullptr, 0, first, eEventReset, nullptr, FE_YES);
    EXPECT_FLOAT_EQ(first->Model()->Mat.pos.x, 3.0f);
}

} // namespace zBounceObjectsTest
