// Plant traps made from records the tools write, with a player double (a
// common player that records its hits and rumbles, pressing the break-free
// button when told): the warning and the bite after the capture wait within
// the mouth's reach, the hold and the four presses that break free, the cool
// down, a hit on the chewing plant, the release of a trapped player after the
// plant has eaten, the kelp trap that catches only the hero and is mowed by
// it in the spin power-up, and the "Plant" table against its rows.
#include "Game/WorldObjects/zPlantTrap.h"

#include "Core/x/xAnim.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/StateDump.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zPlantTrapTest {

using nlohmann::json;
using PlayerTests::EventsTo;

// Drives plant traps through their states one fixed frame at a time and checks what they do to
// players and listed objects. The fixtures put doubles into global slots (the player queries, the
// combat service), write a plant's record, activate it and put a recorder in front of its event
// handler before its set-up runs. The tests then move a model or set a field, call Update for a
// stretch of frames, and read the plant's state, the double's lists and the events heard. The two
// fixtures share the record, the animation set and the one saved handler, so the handler belongs
// to the plant made last.
constexpr uint64_t kMesh = 0xC141000000000100ull, kModel = 0xC141000000000200ull, kPlant = 0xC141000000001000ull,
                   kAnimBlob = 0xC141000000002000ull, kPlantSet = 0xC141000000002001ull;
constexpr float kFrame = 1.0f / 60;
using P = zPlantTrap;

// The break-free presses a test asks for, one a frame.
class PressInput : public zPlayerInput
{
public:
    // Each query for this action uses up one press, so a plant that asks once a frame gets the
    // presses on successive frames. Queries for other actions answer false and leave the count as
    // it is.
    bool Pressed(uint32_t action, bool, bool) override
    {
        if (action != zPlayerInputNS::MISCACTION_A || presses <= 0)
            return false;
        --presses;
        return true;
    }
    // A test sets this before running frames. At zero or below the button counts as not pressed.
    int presses = 0;
};

class TrapPlayer : public zCommonPlayer
{
public:
    explicit TrapPlayer(World::EntityHandleBase* handle) : zCommonPlayer(handle) { eName = PLAYER_TUMBELZUNT; }
    void InitActions() override { actionManager.Init(0); }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    float GetCapsuleHeight() override { return 1.6f; }
    void Rumble(uint32_t index) override { rumbles.push_back(index); }
    std::vector<zCombatDamageInfo> hits; // what combat dealt it
    std::vector<uint32_t> rumbles;
};

// The players' damage as combat deals it: recorded on the test player.
class RecordedDamage : public zPlayerCombatStandIn
{
public:
    // Answers true for whichever player is hit, but keeps the damage just for a TrapPlayer; a hit
    // on another kind of player leaves no trace here. Nothing is taken from the player's health,
    // so a test may let hits pile up and count them.
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        if (auto* trap = dynamic_cast<TrapPlayer*>(player))
            trap->hits.push_back(info);
        return true;
    }
};

// The first player has control: the plant's timers that wait on it run.
class InControl : public zPlayerQueriesNone
{
public:
    bool ControlOff(int) const override { return false; }
};

// The plant's own handler, behind a recorder of what the plant receives.
xBaseEventCB s_plantHandle = nullptr;
// The event is noted before the plant handles it, so events that the handling itself sends come
// later in the list. The saved handler must be the plant's own: if this function were saved in its
// place, it would call itself without end.
int RecordThenPlant(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    PlayerTests::HeardEvents().push_back({from, to, event});
    return s_plantHandle(from, to, event, params);
}

// The tests compare with exact counts, so a signal repeated on later frames fails just as a
// missing one does.
int Count(const std::vector<uint32_t>& events, uint32_t event)
{
    return int(std::count(events.begin(), events.end(), event));
}

// Reads the lowest flag bit alone, so the entity's other flags do not matter.
bool Shown(const xEnt* ent)
{
    return (ent->flags & 0x01) != 0;
}

// The "Plant" animation set: each state plays a short animation.
template <class Assets>
void RegisterPlantSet(Assets& assets)
{
    // All eleven states name this one blob, so they have the same length. It is registered ahead
    // of the set that refers to it.
    assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
    json animations = json::array();
    for (const char* state : {"PlantClosed", "PlantReady", "PlantWarn", "PlantSnap", "PlantSnapEntity",
                              "PlantChewPlayer", "PlantChewEntity", "PlantHurt", "PlantSpit", "PlantRelease",
                              "PlantReleaseQuick"})
        animations.push_back(
            {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
    assets.Record(kPlantSet, "AnimationSet", {{"AnimSetType", 26}, {"Animations", animations}});
    // A failed ASSERT leaves this helper but not its caller, so the set-up that called it goes on
    // and the test fails with the report.
    ASSERT_NE(assets.Activate(kPlantSet), nullptr) << assets.reports;
}

// A plant at the origin of the model, its record's fields merged over by `more`.
json PlantRecord(uint64_t uid, uint64_t model, const json& more)
{
    json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                   {"Alive", true},
                   {"plantPosition", {{"x", 0}, {"y", 0}, {"z", 0}}},
                   {"plantModel", {{"modelPrototypeID", model}}},
                   {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                   {"AnimationSetID", kPlantSet},
                   {"trapType", "Default"},
                   {"captureWaitTime", 1.0}};
    // A merge patch replaces by key and leaves the rest: {"captureWaitTime": 0.0} changes the wait
    // from 1.0 to 0 and keeps the position, model and scale. Nested objects are merged the same
    // way, arrays are replaced whole, and a null value removes its key.
    record.merge_patch(more);
    return record;
}

class PlantTraps : public PlayerTests::PlayerWorld
{
protected:
    // The services and doubles go in before any plant is made. The player starts 20 units away,
    // out of the plant's reach, so nothing happens until a test moves it.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        zWorldObjectsInstall();
        zSetPlayerQueries(&control);
        g_playerCombat.Install(&damage);
        BoxMesh(kMesh, 0);
        QuadModel(kModel, kMesh);
        ASSERT_NE(assets.Activate(kModel), nullptr) << assets.reports;
        RegisterPlantSet(assets);
        player = BindPlayer<TrapPlayer>(0);
        player->playerInput = &input;
        player->eventFunc = PlayerTests::RecordThenHandle;
        Place({20, 0, 0});
    }
    void TearDown() override
    {
        // The input double is a member of this fixture and dies with it, so the player must let go
        // of it first. The player may be null here, as TearDown also runs when SetUp stopped at
        // its ASSERT before binding one.
        if (player)
            player->playerInput = nullptr;
        // The global slots point at members of this fixture too; they are emptied before the world
        // goes, or the next test would find dangling pointers.
        zSetPlayerQueries(nullptr);
        g_playerCombat.Install(nullptr);
        zWorldObjectsRemove();
        PlayerWorld::TearDown();
    }

    // The default has to be an empty object: a null json given to merge_patch would replace the
    // whole record. A plant that cannot be made gives null after a recorded failure, and the
    // caller asserts on it; ASSERT itself cannot be used in a function that returns a value.
    zPlantTrap* Make(json more = json::object(), uint64_t uid = kPlant)
    {
        assets.Record(uid, "PlantTrap", PlantRecord(uid, kModel, more));
        auto* plant = xBaseCast<zPlantTrap>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(plant, nullptr) << assets.reports;
        if (plant)
        {
            // The handler is swapped before Setup so that events sent during the set-up are
            // recorded as well.
            s_plantHandle = plant->eventFunc;
            plant->eventFunc = RecordThenPlant;
            plant->Setup();
        }
        return plant;
    }
    // The player's model at a distance from the plant's mouth (0.3 below its origin).
    void Place(const xVec3& fromMouth)
    {
        // The plant stands at the origin, so its mouth is at y = -0.3. Place({0.5, 0, 0}) puts the
        // model at (0.5, -0.3, 0), exactly 0.5 from the mouth.
        player->Model()->Mat.pos = fromMouth - xVec3{0, 0.3f, 0};
    }
    // Frames until `seconds` have passed; each state entered and when.
    struct Entered
    {
        int state;
        float time;
    };
    // The half frame added to the limit keeps rounding from losing or adding a frame: 0.5 s gives
    // 30 frames, as the 30th ends at 0.5 and the 31st at 0.517, past the limit of 0.508. Running
    // for kFrame gives exactly one. The state is compared after each Update, so one entered and
    // left within the same frame is not listed.
    std::vector<Entered> Run(zPlantTrap* plant, float seconds)
    {
        std::vector<Entered> entered;
        int last = plant->currentState;
        for (int frame = 1; frame * kFrame < seconds + kFrame / 2; ++frame)
        {
            plant->Update(kFrame);
            if (plant->currentState != last)
                entered.push_back({last = plant->currentState, clock += kFrame});
            else
                clock += kFrame;
        }
        return entered;
    }
    static std::string Listed(const std::vector<Entered>& entered)
    {
        std::string text;
        for (const Entered& e : entered)
            text += " " + std::to_string(e.state) + "@" + std::to_string(e.time);
        return text;
    }

    InControl control;
    RecordedDamage damage;
    PressInput input;
    TrapPlayer* player = nullptr;
    // Runs on from one Run to the next; a test sets it to zero where it wants times from a certain
    // moment.
    float clock = 0.0f;
};

// The wait counts from the warning at 2.5, not from the step into the mouth. The plant is warned
// for about 0.5 s, then 0.4 s in the mouth makes 0.9 s, short of the 1 s wait, and 0.2 s more
// makes 1.1 s. Counted from the mouth, only 0.6 s would have passed and there would be no bite
// yet.
TEST_F(PlantTraps, AWarnedPlayerIsBittenOnlyAfterTheCaptureWaitWithinTheMouthsReach)
{
    zPlantTrap* plant = Make();
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->currentState, P::PLANT_Prone) << "prone at reset";
    Run(plant, 0.5f);
    Place({2.5f, 0, 0});
    Run(plant, 0.5f);
    EXPECT_TRUE(plant->inWarnRad) << "2.5 from the mouth warns";
    EXPECT_NE(plant->currentState, P::PLANT_Snapping);
    // Into the mouth at once: still not bitten until the wait of 1 s since
    // the warning is over.
    Place({0.5f, 0, 0});
    Run(plant, 0.4f);
    EXPECT_NE(plant->currentState, P::PLANT_Snapping) << "the capture wait is not over";
    EXPECT_TRUE(player->hits.empty());
    Run(plant, 0.2f);
    ASSERT_EQ(plant->currentState, P::PLANT_Snapping) << "bitten once the wait is over";
    EXPECT_EQ(plant->trappedPlayer, player);
    ASSERT_EQ(player->hits.size(), 1u);
    EXPECT_EQ(player->hits[0].damage, 1.0f);
    EXPECT_EQ(player->hits[0].source, Sext::eHitSource::eHitSourcePLANT);
    EXPECT_EQ(player->rumbles, std::vector<uint32_t>{3});
    EXPECT_FALSE(Shown(player)) << "hidden in the plant";
    const std::vector<uint32_t> heard = EventsTo(plant);
    EXPECT_EQ(Count(heard, P::kWarnSignal), 1);
    EXPECT_EQ(Count(heard, P::kFirstWarnSignal), 1);
    EXPECT_EQ(Count(heard, P::kSnappedPlayerSignal), 1);
    EXPECT_FLOAT_EQ(player->Model()->Mat.pos.x, 0.0f) << "held at the plant";
    // Still the full hold time a few frames after the bite: the countdown has not begun while the
    // plant is snapping.
    EXPECT_EQ(plant->CaptureTimeLeft, P::HoldTime);
    // The state dump: the state, strength, timers and the trapped player.
    System::JsonWriter writer;
    // DumpState writes members into an object that is already open, so the test opens and closes
    // it to get text that parses.
    writer.BeginObject();
    plant->DumpState(writer);
    writer.EndObject();
    const json dump = json::parse(writer.Text());
    EXPECT_EQ(dump["state"], P::PLANT_Snapping);
    EXPECT_EQ(dump["Strength"], 1);
    EXPECT_EQ(dump["CaptureTimeLeft"], 1.0);
    EXPECT_TRUE(dump["CooldownTimeLeft"].is_number());
    char id[32];
    // The dump gives the player's id as a hexadecimal string with capital digits. The cast makes
    // the argument match %llX whatever type the platform uses for 64-bit integers, and 32
    // characters hold the prefix, 16 digits and the ending zero.
    std::snprintf(id, sizeof id, "0x%llX", static_cast<unsigned long long>(player->id));
    EXPECT_EQ(dump["trappedPlayer"], id);
}

// With no capture wait, the distance and direction alone decide. The second case is 1.5 from the
// mouth, well past 0.8, yet is bitten because it lies straight ahead on negative z; the third is
// about 2.33 away and off to the side, so neither the mouth nor a sphere takes it.
TEST_F(PlantTraps, APlayerBeyondTheMouthAndTheCaptureSpheresIsNotBitten)
{
    const struct
    {
        xVec3 fromMouth;
        bool bitten;
    } cases[] = {
        {{0.7f, 0, 0}, true},      // within 0.8 of the mouth
        {{0, 0, -1.5f}, true},     // in the far sphere straight ahead
        {{2.0f, 0, -1.2f}, false}, // between the spheres, beyond the mouth
        {{2.5f, 0, 0}, false},     // warned only
    };
    uint64_t uid = kPlant;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fromMouth.x) + "," + std::to_string(c.fromMouth.z));
        // Each case gets a new plant under its own id, so no state, timer or trapped player
        // carries over from the case before.
        zPlantTrap* plant = Make({{"captureWaitTime", 0.0}}, ++uid);
        ASSERT_NE(plant, nullptr);
        Place(c.fromMouth);
        Run(plant, 1.5f);
        EXPECT_EQ(plant->trappedPlayer == player, c.bitten);
        // A plant that holds the player releases it before it is deactivated, and the player is
        // shown and moved away, so the next case starts with a free, visible player out of reach.
        if (plant->trappedPlayer)
            plant->ChangeState(P::PLANT_Releasing);
        player->ShowPlayer();
        Place({20, 0, 0});
        assets.Deactivate(uid);
    }
}

// The plant must remember presses across frames. Three are used up early in a half second of 30
// frames and do not free the player, and the single press after that pause counts as the fourth.
TEST_F(PlantTraps, FourPressesBreakFreeAndThePlantCoolsDownFourSeconds)
{
    zPlantTrap* plant = Make({{"captureWaitTime", 0.0}});
    ASSERT_NE(plant, nullptr);
    Place({0.2f, 0, 0});
    Run(plant, 1.5f);
    ASSERT_EQ(plant->currentState, P::PLANT_Snapping);
    input.presses = 3;
    Run(plant, 0.5f);
    EXPECT_EQ(plant->currentState, P::PLANT_Snapping) << "three presses hold";
    input.presses = 1;
    // Restarted so that the release, one frame later, is stamped 1/60 s and the cool down can be
    // measured from it.
    clock = 0.0f;
    std::vector<Entered> entered = Run(plant, kFrame);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].state, P::PLANT_Releasing) << "the fourth press frees the player";
    EXPECT_EQ(plant->trappedPlayer, nullptr);
    EXPECT_TRUE(Shown(player)) << "shown again";
    EXPECT_NE(player->zPlayerFlags & PLAYER_FLAG_ENABLED, 0u);
    EXPECT_EQ(Count(EventsTo(plant), P::kReleasedSignal), 1);
    // Away from the plant, which cools down before it is ready again.
    Place({20, 0, 0});
    // Half a second longer than the cool down, so the return to ready falls inside the run. With
    // the player 20 units away the first state entered has to be that one and not a new bite.
    const std::vector<Entered> later = Run(plant, 4.5f);
    SCOPED_TRACE("states:" + Listed(later));
    ASSERT_GE(later.size(), 1u);
    EXPECT_EQ(later[0].state, P::PLANT_Ready);
    EXPECT_NEAR(later[0].time - entered[0].time, P::CooldownTime, 2 * kFrame);
}

// The chewing is set up by hand, with no bite before it. The hit is handled inside the event call,
// so the hurt state and the lost strength show before any Update. With no strength left, the next
// frame already releases, and both the strength and the eaten NPC are reset by the time the plant
// is ready again.
TEST_F(PlantTraps, AHitOnTheChewingPlantMakesItHurtAndRelease)
{
    zPlantTrap* plant = Make();
    ASSERT_NE(plant, nullptr);
    xBase* npc = Object(57, 0x9100);
    plant->npcBeingEaten = npc;
    plant->ChangeState(P::PLANT_Chewing);
    // A full hold time, so that it is the hit and not a hold that has run out which ends the
    // chewing.
    plant->CaptureTimeLeft = P::HoldTime;
    zEntEvent(player, 0, plant, P::kEventDamageSignal, nullptr, FE_NO);
    EXPECT_EQ(plant->currentState, P::PLANT_Hurting);
    EXPECT_EQ(plant->Strength, 0);
    clock = 0.0f;
    const std::vector<Entered> entered = Run(plant, 4.5f);
    SCOPED_TRACE("states:" + Listed(entered));
    ASSERT_GE(entered.size(), 2u);
    EXPECT_EQ(entered[0].state, P::PLANT_Releasing);
    EXPECT_NEAR(entered[0].time, kFrame, 1e-4f);
    EXPECT_EQ(entered[1].state, P::PLANT_Ready);
    EXPECT_EQ(plant->npcBeingEaten, nullptr) << "the eating is over once it is ready again";
    EXPECT_EQ(plant->Strength, P::OriginalStrength);
}

// Covers the pointer to the eaten NPC: it stays set through the release and is cleared on entering
// ready. The player caught next must then be let go by the usual four presses, for which 0.2 s, or
// 12 frames, is ample.
TEST_F(PlantTraps, APlayerTrappedAfterThePlantAteAnNPCIsReleased)
{
    zPlantTrap* plant = Make({{"captureWaitTime", 0.0}});
    ASSERT_NE(plant, nullptr);
    plant->npcBeingEaten = Object(57, 0x9101);
    plant->ChangeState(P::PLANT_Releasing);
    EXPECT_NE(plant->npcBeingEaten, nullptr) << "held while it eats";
    plant->ChangeState(P::PLANT_Ready);
    EXPECT_EQ(plant->npcBeingEaten, nullptr) << "the eating is over";
    Place({0.2f, 0, 0});
    Run(plant, 0.5f);
    ASSERT_EQ(plant->trappedPlayer, player);
    input.presses = 4;
    Run(plant, 0.2f);
    EXPECT_EQ(plant->trappedPlayer, nullptr) << "released";
    EXPECT_TRUE(Shown(player));
}

// The same plant first ignores a player under another name for a full second at 0.2 from the
// mouth, then catches it once the name is the hero's, so the name alone makes the difference.
TEST_F(PlantTraps, AKelpTrapCatchesOnlyTheHeroAndHurtsItOnATimer)
{
    zPlantTrap* plant = Make({{"captureWaitTime", 0.0}, {"trapType", "QX_KelpTrap"}, {"QX_KelpTrap", {{"mowFXSpawnID", 0}, {"collectiblesID", 0}}}});
    ASSERT_NE(plant, nullptr);
    player->eName = PLAYER_UNKNOWN;
    Place({0.2f, 0, 0});
    Run(plant, 1.0f);
    EXPECT_EQ(plant->trappedPlayer, nullptr) << "not the hero";
    player->eName = PLAYER_TUMBELZUNT;
    // Steps one frame at a time and stops on the frame of the capture, so the damage times below
    // are measured from it to within a frame.
    for (int frame = 0; frame < 60 && !plant->trappedPlayer; ++frame)
        Run(plant, kFrame);
    ASSERT_EQ(plant->trappedPlayer, player);
    EXPECT_TRUE(player->hits.empty()) << "no damage at once";
    EXPECT_EQ(player->rumbles, std::vector<uint32_t>{3});
    // Counted from the capture, no hit is due at 0.2 s and one has come by 0.3 s, which brackets
    // 0.25 s. At 2.2 s there is still one and at 2.4 s there are two, which brackets 2.25 s, two
    // seconds after the first.
    Run(plant, 0.2f);
    EXPECT_TRUE(player->hits.empty());
    Run(plant, 0.1f);
    ASSERT_EQ(player->hits.size(), 1u) << "a quarter of a second later";
    EXPECT_NE(player->hits[0].flags & 0x4, 0);
    EXPECT_EQ(player->hits[0].source, Sext::eHitSource::eHitSourcePLANT);
    Run(plant, 1.9f);
    EXPECT_EQ(player->hits.size(), 1u);
    Run(plant, 0.2f);
    EXPECT_EQ(player->hits.size(), 2u) << "and every two seconds";
    // A chewing kelp trap takes no hit.
    plant->ChangeState(P::PLANT_Chewing);
    zEntEvent(player, 0, plant, 0x00130037, nullptr, FE_NO);
    EXPECT_EQ(plant->currentState, P::PLANT_Chewing);
    EXPECT_EQ(plant->Strength, P::OriginalStrength) << "hits are ignored";
}

// Uses a real zQXPlayer in the second slot. The double in the first slot loses the hero's name and
// stays 20 units away, so it can be neither caught nor taken for the hero.
TEST_F(PlantTraps, TheHeroInTheSpinPowerUpMowsAKelpTrap)
{
    zQXPlayer* hero = BindPlayer<zQXPlayer>(1);
    player->eName = PLAYER_UNKNOWN;
    zPlantTrap* plant = Make({{"captureWaitTime", 0.0}, {"trapType", "QX_KelpTrap"}, {"QX_KelpTrap", {{"mowFXSpawnID", 0}, {"collectiblesID", 0}}}});
    ASSERT_NE(plant, nullptr);
    hero->powerupState = ePowerup_Spin;
    // Place moves the double's model, so the hero's is set directly, with the mouth's 0.3 offset:
    // it stands 0.2 from the mouth, where an ordinary hero would be caught.
    hero->Model()->Mat.pos = {0.2f, -0.3f, 0};
    Run(plant, 1.0f);
    EXPECT_EQ(plant->currentState, P::PLANT_Destroyed);
    EXPECT_EQ(plant->trappedPlayer, nullptr) << "mowed instead of caught";
    EXPECT_FALSE(plant->ogModel.data->IsShown());
    const std::vector<uint32_t> heard = EventsTo(plant);
    EXPECT_EQ(Count(heard, P::kWasDestroyed), 1);
    EXPECT_EQ(plant->baseFlags & XBASE_ENABLED, 0);
}

// A plant with a listed simple object, in the box world (no players).
class SwallowingPlants : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(WorldObjectsFixture::kBoxModel), nullptr) << assets.reports;
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        RegisterPlantSet(assets);
    }
    void TearDown() override
    {
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }
    // The listed object must be made before the plant, since by the end of Setup the plant has
    // already judged whether that object's body can be moved.
    zPlantTrap* Make(uint64_t crate)
    {
        assets.Record(kPlant, "PlantTrap", PlantRecord(kPlant, WorldObjectsFixture::kBoxModel, {{"SimpleObjects", {crate}}}));
        auto* plant = xBaseCast<zPlantTrap>(xBaseFromEntity(assets.Activate<World::Entity>(kPlant)));
        EXPECT_NE(plant, nullptr) << assets.reports;
        if (plant)
        {
            s_plantHandle = plant->eventFunc;
            plant->eventFunc = RecordThenPlant;
            plant->Setup();
        }
        return plant;
    }
};

TEST_F(SwallowingPlants, AListedObjectIsSwallowedChewedTwiceAndSpatAboveThePlant)
{
    constexpr uint64_t kCrate = 0xC141000000003000ull;
    // The mass gives the crate a movable body. The post in the next test stands at the same place
    // without one, and that is what disables its plant.
    zEntSimpleObj* crate =
        SimpleBox(kCrate, {{"Pos", {{"x", 1.5}, {"y", 0}, {"z", 0}}}, {"physicsData", {{"mass", 2}}}});
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->physicsObject.GetRigidBody(0), nullptr);
    zPlantTrap* plant = Make(kCrate);
    ASSERT_NE(plant, nullptr);
    ASSERT_NE(plant->currentState, P::PLANT_Disabled) << "the crate's body is movable";
    // Begins with the state after the set-up and grows only on a change, so a state held for many
    // frames appears once.
    std::vector<int> states{plant->currentState};
    bool spat = false;
    // Allows ten seconds of frames but stops on the frame in which the spit is heard, so the
    // position and velocity read below are those the crate was given, before it travels on.
    for (int frame = 0; frame < 600 && !spat; ++frame)
    {
        plant->Update(kFrame);
        if (plant->currentState != states.back())
            states.push_back(plant->currentState);
        if (plant->holdingSpittableObject)
        {
            EXPECT_FALSE(Shown(crate)) << "swallowed";
            EXPECT_EQ(plant->simpObjListInfo[0].held, 1);
        }
        spat = Count(PlayerTests::EventsTo(plant), P::kSpatSignal) > 0;
    }
    ASSERT_TRUE(spat);
    EXPECT_EQ(Count(PlayerTests::EventsTo(plant), P::kSnappedEntitySignal), 1);
    EXPECT_EQ(plant->chewCount, 0) << "chewed twice";
    EXPECT_EQ(plant->holdingSpittableObject, 0);
    EXPECT_TRUE(Shown(crate));
    const hkVector4 velocity = crate->physicsObject.GetRigidBody(0)->getLinearVelocity();
    const hkVector4 at = crate->physicsObject.GetRigidBody(0)->getPosition();
    EXPECT_NEAR(at.y(), 0.5f, 1e-4f) << "0.5 above the plant";
    EXPECT_GT(velocity.y(), 0.0f) << "pushed upwards";
    // The sideways speed along x may be at most an eighth of the upward speed, for example 1 at an
    // upward speed of 8.
    EXPECT_LE(std::abs(velocity.x()), 0.125f * velocity.y() + 1e-4f) << "a small sideways push";
    const std::vector<int> snapped{P::PLANT_Snapping, P::PLANT_Spitting, P::PLANT_Spitted};
    // Looks for the three states as an unbroken run: the plant must go straight from snapping to
    // spitting to spitted, with no other state at the end of a frame between them. States before
    // the run are allowed.
    EXPECT_NE(std::search(states.begin(), states.end(), snapped.begin(), snapped.end()), states.end());
}

TEST_F(SwallowingPlants, AListedObjectWithoutAMovableBodyDisablesThePlant)
{
    constexpr uint64_t kPost = 0xC141000000003001ull;
    zEntSimpleObj* post = SimpleBox(kPost, {{"Pos", {{"x", 1.5}, {"y", 0}, {"z", 0}}}});
    ASSERT_NE(post, nullptr);
    zPlantTrap* plant = Make(kPost);
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->currentState, P::PLANT_Disabled) << "a fixed body cannot be swallowed and spat";
    // Two seconds of updates with the post 1.5 away, where the crate was swallowed: a disabled
    // plant must not start on it later either.
    for (int frame = 0; frame < 120; ++frame)
        plant->Update(kFrame);
    EXPECT_TRUE(Shown(post)) << "left alone";
}

// The one test that holds the table against its rows.
TEST_F(PlantTraps, ThePlantTableHasItsStatesAndTransitions)
{
    // Needs no plant: activating the set in SetUp is enough for the table to be found by the set's
    // id.
    xAnimTable* table = zPlantTrap::FindAnimTable(kPlantSet);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "Plant");
    const std::pair<const char*, uint32_t> states[] = {
        {"PlantClosed", 0x10},     {"PlantReady", 0x10},     {"PlantWarn", 0x20},       {"PlantSnap", 0x20},
        {"PlantSnapEntity", 0x20}, {"PlantChewPlayer", 0x10}, {"PlantChewEntity", 0x40}, {"PlantHurt", 0x20},
        {"PlantSpit", 0x20},       {"PlantRelease", 0x20},    {"PlantReleaseQuick", 0x20}};
    for (const auto& [name, end] : states)
    {
        const xAnimState* state = xAnimTableGetState(table, name);
        ASSERT_NE(state, nullptr) << name;
        // The mask leaves just the bits for what happens at the animation's end, so other flags on
        // a state may change without failing this.
        EXPECT_EQ(state->Flags & AnimState_EndMask, end) << name;
    }
    // (from, to, at the end of the source's animation)
    const struct
    {
        const char* from;
        const char* to;
        // Compared with the transition's AnimTran_Default flag. It is part of what tells rows
        // apart: PlantSpit to PlantReady is listed twice, once with it and once without.
        bool atEnd;
    } rows[] = {
        {"PlantReady", "PlantWarn", false},        {"PlantReady", "PlantReleaseQuick", false},
        {"PlantClosed", "PlantReleaseQuick", false}, {"PlantReleaseQuick", "PlantReady", true},
        {"PlantReady", "PlantSnap", false},        {"PlantWarn", "PlantSnap", false},
        {"PlantReady", "PlantSnapEntity", false},  {"PlantWarn", "PlantSnapEntity", false},
        {"PlantWarn", "PlantReady", true},         {"PlantSnap", "PlantRelease", true},
        {"PlantSnapEntity", "PlantRelease", true}, {"PlantSnap", "PlantChewPlayer", true},
        {"PlantSnapEntity", "PlantChewPlayer", true}, {"PlantSnap", "PlantClosed", true},
        {"PlantSnapEntity", "PlantClosed", true},  {"PlantChewPlayer", "PlantHurt", false},
        {"PlantChewPlayer", "PlantRelease", false}, {"PlantHurt", "PlantRelease", false},
        {"PlantHurt", "PlantChewPlayer", true},    {"PlantClosed", "PlantChewEntity", false},
        {"PlantChewEntity", "PlantSpit", true},    {"PlantChewEntity", "PlantChewEntity", true},
        {"PlantClosed", "PlantRelease", false},    {"PlantClosed", "PlantClosed", true},
        {"PlantWarn", "PlantClosed", false},       {"PlantReady", "PlantClosed", false},
        {"PlantSpit", "PlantReady", false},        {"PlantSpit", "PlantReady", true},
        {"PlantRelease", "PlantReady", true},
    };
    // The list must be exactly as long as the 29 rows, so a transition added to the table without
    // a row here fails the test.
    int transitions = 0;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
        ++transitions;
    EXPECT_EQ(transitions, int(std::size(rows)));
    for (const auto& row : rows)
    {
        bool found = false;
        for (const xAnimTransition* t = table->TransitionList; t && !found; t = t->Next)
            found = t->Dest && std::string(t->Dest->Name) == row.to && ((t->Flags & AnimTran_Default) != 0) == row.atEnd &&
                    xAnimTableGetState(table, row.from) != nullptr;
        EXPECT_TRUE(found) << row.from << " -> " << row.to;
    }
}

} // namespace zPlantTrapTest
