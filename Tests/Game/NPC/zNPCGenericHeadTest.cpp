// What a generic NPC adds to the base: the states of the generic and QV
// animation sets, the template's lean, jaw flapping from "NPC Jawbone Animate
// On" (the template's jaw bones for -1, bones the model lacks and short
// parameters refused), where "NPC Look At" looks (a group's first NPC, an
// NPC's body; never a record that is no live object) and what an
// NPC without its template has. Records and event parameters are written by
// the tools; the skinned strip has bones 0 to 2.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xGameServices.h"
#include "Engine/Util/StringHash.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCExtraModel.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zNPCGenericHeadTest {

using json = nlohmann::json;

// Every object of these tests goes by a uid from one block, and records refer to one another by
// these uids, so each must stay distinct. A uid may also be named by a record without having a
// record of its own.
constexpr uint64_t kNPC = 0xA300000000000001ull;
constexpr uint64_t kTemplate = 0xA300000000000002ull;
constexpr uint64_t kCharacter = 0xA300000000000003ull;
constexpr uint64_t kNet = 0xA300000000000004ull; // named, not loaded: the NPC gets a steering
constexpr uint64_t kStrip = 0xA300000000000005ull;
constexpr uint64_t kOther = 0xA300000000000006ull;
constexpr uint64_t kGroup = 0xA300000000000007ull;
// The key under which the manager holds the table a test makes. The generic, QX and QV tables all
// use it in turn, so one has to be destroyed before the next type is made under it.
constexpr uint64_t kSetUid = 0xA300000000000008ull;

// Events are sent by an id worked out from their name, so the spelling here has to match the name
// the NPC's handler is keyed on.
const uint32_t kLookAt = Util::EventId("NPC Look At");
const uint32_t kLookEnd = Util::EventId("NPC Look End");
const uint32_t kJawOn = Util::EventId("NPC Jawbone Animate On");

// The states of a table in the order they were made: the first stays first,
// later ones are listed newest first.
std::vector<std::string> CreationOrder(const xAnimTable* table)
{
    // States made as A, B, C, D are linked as A, D, C, B. Reversing all but the first entry gives
    // A, B, C, D again.
    std::vector<std::string> listed;
    for (const xAnimState* s = table->StateList; s; s = s->Next)
        listed.push_back(s->Name);
    // An empty table has no element to step past, so begin() + 1 would be invalid there; a single
    // state needs no reordering.
    if (listed.size() > 1)
        std::reverse(listed.begin() + 1, listed.end());
    return listed;
}

// Fixture for NPCs on the skinned strip. Make writes the records and brings an NPC to life, Send
// passes it an event, and GiveAnimationLayer hangs the fixture's own player on its model. Because
// that player and its layer are members here, a model may point at them only while the test runs.
class zNPCGenericHead : public Fixtures::NPCBodyWorld
{
protected:
    // The NPCs leave first, while the table and the world they stand in still exist; the base
    // class takes the world down last. The table is destroyed here for every test, including those
    // that never made one and those that stopped early at a failed ASSERT.
    void TearDown() override
    {
        for (zNPCBase* npc : made)
            Fixtures::NPCManagerScope::Exit({npc});
        zNPCManager::Manager()._DestroyAnimTable(0, kSetUid);
        NPCBodyWorld::TearDown();
    }

    // A generic NPC of `uid` on the skinned strip whose template has
    // `templateFields` (none: the record names a template that is not loaded).
    zNPCGeneric* Make(uint64_t uid, const json* templateFields, bool activate = true)
    {
        // A test may call Make more than once; the strip and the character are shared by all its
        // NPCs and written only the first time.
        if (!stripWritten)
        {
            assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(Fixtures::SkinnedStrip()), kQuadModel + 0x100);
            assets.Record(kCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kStrip}}}});
            stripWritten = true;
        }
        // The NPC's record names kTemplate in either case. With null fields nothing is written
        // under that uid, which is how a test gets an NPC whose template cannot be found.
        if (templateFields)
            assets.Record(kTemplate, "NPCTemplate", *templateFields);
        assets.Record(uid, "NPCGeneric",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"EntAsset", {{"base", {{"id", uid}, {"baseType", "NPCGeneric"}}}, {"flags", 1}}},
                       {"ChrAssetID", kCharacter},
                       {"NPCTemplate", kTemplate},
                       {"WallNet", kNet},
                       {"EnemyFlags", 1}});
        auto* npc = assets.Activate<zNPCGeneric>(uid);
        // ASSERT macros return void and cannot be used in a function with a result, so a failure
        // is reported here and null is returned. Callers have to check the pointer themselves.
        EXPECT_NE(npc, nullptr) << assets.reports;
        if (!npc)
            return nullptr;
        // Noted before setup and activation, so that TearDown also takes out an NPC whose
        // activation fails.
        made.push_back(npc);
        if (activate)
        {
            npc->SceneSetup();
            EXPECT_TRUE(npc->BaseActivate()) << assets.reports;
        }
        return npc;
    }

    // Sends `event` with the tools' record of `type` cut to `bytes` (0: whole).
    static void Send(zNPCBase* npc, uint32_t event, const char* type, const json& fields, uint32_t bytes = 0)
    {
        // The blob is local, so the parameters live only for the length of this call; the tests
        // read the outcome straight after it.
        Fixtures::RecordBlob blob(type, fields);
        // Only the reported size shrinks. The full record still lies behind the pointer, so a
        // handler that ignored the size would find good values, start the jaw and be caught by the
        // short-parameters case.
        const uint32_t size = bytes ? bytes : static_cast<uint32_t>(blob.stored.size());
        zEntEvent(nullptr, 0, npc, event, reinterpret_cast<Sext::EventAny*>(blob.data), size, FE_YES);
    }

    // The body plays `state` of the generic set's shared table on one layer.
    void GiveAnimationLayer(zNPCGeneric* npc, const char* state)
    {
        // The state is looked up in the same table the player is given, so the layer and the
        // player agree. The table belongs to the manager and goes away in TearDown, not with the
        // player.
        table = zNPCManager::Manager()._CreateAnimTable(NPC_TYPE_GENERIC, kSetUid);
        ASSERT_NE(table, nullptr);
        play.NumSingle = 1;
        play.Single = &layer;
        play.Table = table;
        layer.State = xAnimTableGetState(table, state);
        ASSERT_NE(layer.State, nullptr);
        // The lean starts from 0, a full lean to one side, so a test that expects another value
        // sees it move there.
        layer.BilinearLerp[0] = 0.0f;
        npc->npcEntity->Model()->Anim = &play;
    }

    Fixtures::NPCManagerScope npcManager;
    std::vector<zNPCBase*> made;
    bool stripWritten = false;
    xAnimTable* table = nullptr;
    xAnimSingle layer{};
    xAnimPlay play{};
};

TEST_F(zNPCGenericHead, TheGenericAndQVSetsHoldTheirStatesInOrderWithLoopAndUserFlags)
{
    // The order is part of what is checked: 44 named states with the manager's ERROR last, 45 in
    // all. A state added in the middle of the table has to be added at the same place here.
    const std::vector<std::string> generic = {
        "IDLE",         "FACE",           "MOSEY",           "WALK",          "JOG",           "RUN",
        "SPRINT",       "CHARGE",         "AWARE",           "JUMP",          "JUMP_START",    "JUMP_END",
        "ORBIT_LEFT",   "ORBIT_RIGHT",    "HIT",             "HIT_SPIN",      "HIT_HAMMER",    "HIT_PUCK",
        "HIT_KNOCKBACK", "STUN_PREPARE",  "STUN",            "STUN_RECOVER",  "NOTICE_PLAYER", "STRIKE_PREPARE",
        "STRIKE_PREPARE2", "STRIKE",      "STRIKE2",         "STRIKE_LOOP",   "STRIKE_RECOVER", "STRIKE_RECOVER2",
        "DEFEATED",     "MOVE_UP",        "MOVE_DOWN",       "SHAKE",         "SHAKE_DROP",    "SHAKE_SLAM",
        "SHAKE_SLAMPREP", "SPECIAL_LOOP", "SPECIAL_STOP",    "SPRING_RECOVER", "SPAWN_PREPARE", "SPAWN_END",
        "GENERIC1",     "GENERIC2",       "ERROR"};
    zNPCManager& manager = zNPCManager::Manager();
    // Both set types must give the same list and the same flags, so one expectation serves for the
    // two.
    for (uint32_t setType : {NPC_TYPE_GENERIC, NPC_TYPE_QX_GENERIC})
    {
        SCOPED_TRACE(setType);
        xAnimTable* t = manager._CreateAnimTable(setType, kSetUid);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(CreationOrder(t), generic);
        struct Case
        {
            const char* name;
            uint32_t flags, userFlags;
        };
        for (const Case& c : {Case{"IDLE", 0x10, 0}, Case{"CHARGE", 0x10, 0x4000000}, Case{"JUMP_START", 0, 0},
                              Case{"STRIKE", 0, 0x4000000}, Case{"STRIKE_LOOP", 0x10, 0x4000000},
                              Case{"SPRING_RECOVER", 0, 0x4000000}, Case{"SHAKE", 0x10, 0}, Case{"GENERIC2", 0, 0}})
        {
            const xAnimState* s = xAnimTableGetState(t, c.name);
            ASSERT_NE(s, nullptr) << c.name;
            // The mask keeps bits 4 to 6, so 0x10 means that of these three only bit 4 is set;
            // other bits of Flags are not compared. UserFlags is compared whole.
            EXPECT_EQ(s->Flags & 0x70, c.flags) << c.name;
            EXPECT_EQ(s->UserFlags, c.userFlags) << c.name;
            EXPECT_FLOAT_EQ(s->Speed, 1.0f) << c.name;
        }
        // Frees the uid, so that the next type gets a table of its own under it.
        manager._DestroyAnimTable(0, kSetUid);
    }

    xAnimTable* qv = manager._CreateAnimTable(NPC_TYPE_QV_GENERIC, kSetUid);
    ASSERT_NE(qv, nullptr);
    const std::vector<std::string> names = CreationOrder(qv);
    // Has to be an ASSERT: names[59] and back() below would read outside a shorter list. Index 59
    // is the 60th state, the last one before ERROR at index 60.
    ASSERT_EQ(names.size(), 61u) << "60 states and ERROR";
    EXPECT_EQ(names.front(), "IDLE");
    EXPECT_EQ(names[59], "JUMP_ATTACK_ATTACH");
    EXPECT_EQ(names.back(), "ERROR");
    struct Case
    {
        const char* name;
        uint32_t flags, userFlags;
    };
    // Flags belong to the table and not to the name: IDLE has bit 4 set in the generic table and
    // clear in this one.
    for (const Case& c : {Case{"IDLE", 0, 0}, Case{"MOVE", 0x10, 0}, Case{"ATTACK_RUN", 0x10, 0x4000000},
                          Case{"ATTACK", 0, 0x4000000}, Case{"ATTACK_END", 0x10, 0},
                          Case{"JUMP_ATTACK_AIR", 0x10, 0x4000000}, Case{"JUMP_ATTACK_ATTACH", 0x10, 0},
                          Case{"COUNTERED_WIMBLY01", 0, 0}})
    {
        const xAnimState* s = xAnimTableGetState(qv, c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->Flags & 0x70, c.flags) << c.name;
        EXPECT_EQ(s->UserFlags, c.userFlags) << c.name;
    }
}

TEST_F(zNPCGenericHead, SetsTheToolsWriteForTheNPCTypesReachTheirStatesByTheirNames)
{
    // A 20-frame animation, and one set of each NPC set type naming states of
    // its table; the swarm and the viewer (with no settings) have only the
    // manager's "ERROR", which then plays the set's first file.
    constexpr uint64_t kBlob = 0xA3000000000000B1ull;
    assets.Register(kBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(20)));
    // Installed before any set is activated, because the loop expects the manager to hold a set's
    // table as soon as the set is live.
    xAnimSetInstallNPCTables(&zNPCManager::Manager());
    const struct
    {
        uint32_t type;
        std::vector<const char*> states;
        const char* played;
    } cases[] = {
        {NPC_TYPE_GENERIC, {"IDLE", "STRIKE_LOOP", "GENERIC2"}, "STRIKE_LOOP"},
        {NPC_TYPE_QV_GENERIC, {"STALK", "ATTACK_JUMP"}, "ATTACK_JUMP"},
        {NPC_TYPE_SWARMER, {"IDLE"}, "ERROR"},
        {NPC_TYPE_ANIMVIEWER, {"AnimA"}, "ERROR"},
    };
    // Raised before each use, so the four sets get the uids ending in C1 to C4. The loop after the
    // release starts at C1 and includes the last value for that reason.
    uint64_t uid = 0xA3000000000000C0ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        json animations = json::array();
        // Every state of every set names the same blob, so whichever state is looked up must lead
        // to the one 2-second file.
        for (const char* state : c.states)
            animations.push_back({{"Name", state}, {"BlobLayout", "One"}, {"Blobs", {kBlob}}, {"Speed", 1.0}});
        assets.Record(++uid, "AnimationSet", {{"AnimSetType", c.type}, {"Animations", animations}});
        assets.Activate(uid);
        xAnimTable* t = zNPCManager::Manager()._GetAnimTable(uid);
        ASSERT_NE(t, nullptr) << "the NPC manager's table of the set";
        const xAnimState* played = xAnimTableGetState(t, c.played);
        ASSERT_NE(played, nullptr);
        ASSERT_NE(played->Data, nullptr);
        EXPECT_FLOAT_EQ(xAnimFileBlob(played->Data)->duration.get(), 2.0f) << "the 20 frames at 10 a second";
    }
    assets.ReleaseAll(); // the sets give their tables back to the manager
    for (uint64_t set = 0xA3000000000000C1ull; set <= uid; ++set)
        EXPECT_EQ(zNPCManager::Manager()._GetAnimTable(set), nullptr);
    // Taken out only after the release, since the sets hand their tables back through the manager
    // when they go.
    xAnimSetInstallNPCTables(nullptr);
}

TEST_F(zNPCGenericHead, WithoutItsTemplateAnNPCHasNoClientNoLeanAndFlapsItsJaw)
{
    zNPCGeneric* npc = Make(kNPC, nullptr);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->npcTemplate, nullptr);
    EXPECT_EQ(npc->btClient, nullptr);
    EXPECT_LE(npc->leanSpringTension, 0.0f);
    EXPECT_TRUE(npc->jawFlappingEnabled);
    EXPECT_FALSE(npc->headTrackEnabled);
}

TEST_F(zNPCGenericHead, TheLeanSettlesAtOnePlusTheTurnRateOverTheRange)
{
    const json fields = {{"LeanSpringTension", 1.0}, {"LeanRange", 2.0}};
    zNPCGeneric* npc = Make(kNPC, &fields);
    ASSERT_NE(npc, nullptr);
    ASSERT_NE(npc->npcTemplate, nullptr);
    EXPECT_FLOAT_EQ(npc->maxLean, 2.0f);
    auto* steering = dynamic_cast<zNPCSingleSteering*>(npc->npcSteering);
    ASSERT_NE(steering, nullptr);
    // UpdateLean writes its result into the playing layer's first lerp value, so the body needs a
    // layer before the first update.
    GiveAnimationLayer(npc, "WALK");
    steering->curTurnRate = 1.0f;
    // 600 steps of 1/60 make 10 seconds, long enough for the spring to come to rest. The target is
    // 1 + 1/2 = 1.5, from a turn rate of 1 over a range of 2.
    for (int i = 0; i < 600; ++i)
        npc->UpdateLean(1.0f / 60);
    EXPECT_NEAR(layer.BilinearLerp[0], 1.5f, 1e-3f);

    // A turn past the range leans fully: 1 + 1.
    steering->curTurnRate = -7.0f;
    // A rate of -7 counts for no more than the range of 2, so the target is 1 - 2/2 = 0, the low
    // end of the lerp.
    for (int i = 0; i < 600; ++i)
        npc->UpdateLean(1.0f / 60);
    EXPECT_NEAR(layer.BilinearLerp[0], 0.0f, 1e-3f);
    // The player is a member of the fixture and its table is destroyed in TearDown, so the model
    // must let go of it first.
    npc->npcEntity->Model()->Anim = nullptr;
}

TEST_F(zNPCGenericHead, JawboneAnimateOnTakesTheTemplatesBonesForMinusOneAndRefusesWhatTheModelLacks)
{
    const json fields = {{"EnableJawFlapping", true}, {"FirstBone", 1}, {"LastBone", 2}};
    zNPCGeneric* npc = Make(kNPC, &fields);
    ASSERT_NE(npc, nullptr);
    ASSERT_TRUE(npc->jawFlappingEnabled);
    constexpr uint32_t kWhole = 0;
    struct Case
    {
        const char* what;
        int first, last;
        uint32_t bytes;
        bool starts;
        int jawBone, lastJawBone;
    };
    // For a refused event the last two numbers are the zeros set before sending: a refusal must
    // leave the bones as they were.
    const Case cases[] = {
        {"-1: the template's bones", -1, -1, kWhole, true, 1, 2},
        {"its own bones", 0, 1, kWhole, true, 0, 1},
        {"a bone past the model's three", 0, 5, kWhole, false, 0, 0},
        {"a negative bone other than -1", -3, 1, kWhole, false, 0, 0},
        {"parameters ending before the effect's bone", 0, 1, 32, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh flapper for each case. Otherwise the running state and bones 1 and 2 left by the
        // first case would make a later refusal look like a start.
        npc->jawFlapper = zJawFlapper{};
        npc->jawFlapper.jawBone = npc->jawFlapper.lastJawBone = 0;
        Send(npc, kJawOn, "EventActionJawboneAnimateOnNPC",
             {{"FirstBone", c.first}, {"LastBone", c.last}, {"SpeechType", 1}, {"MinAngle", 0.0}, {"MaxAngle", 90.0},
              {"SpeechPeriod", 0.25}},
             c.bytes);
        EXPECT_EQ(npc->jawFlapper.jawAnimState == zJawFlapper::JAW_ANIM_ON, c.starts);
        EXPECT_EQ(npc->jawFlapper.jawBone, c.jawBone);
        EXPECT_EQ(npc->jawFlapper.lastJawBone, c.lastJawBone);
        if (c.starts)
        {
            // 90 degrees is pi / 2, about 1.5707963.
            EXPECT_NEAR(npc->jawFlapper.pitchMax, 1.5707963f, 1e-5f) << "degrees to radians";
            EXPECT_FLOAT_EQ(npc->jawFlapper.jawRotationPeriod, 0.25f);
            EXPECT_EQ(npc->jawFlapper.jawAnimationType, zJawFlapperNS::JAWBONE_YELL);
        }
    }
}

TEST_F(zNPCGenericHead, LookAtTakesAGroupsFirstNPCsBodyOrAnNPCsBodyAndNeverARecordThatIsNoLiveObject)
{
    zNPCGeneric* npc = Make(kNPC, nullptr);
    zNPCGeneric* other = Make(kOther, nullptr);
    ASSERT_TRUE(npc && other);
    // The group lists only kOther, so its first NPC can only be the other one and never the NPC
    // that receives the event.
    assets.Record(kGroup, "NPCGroupCircle", {{"base", {{"id", kGroup}}}, {"NPCs", {kOther}}});
    auto* group = dynamic_cast<zNPCGroupBase*>(assets.Activate<World::Entity>(kGroup));
    ASSERT_NE(group, nullptr) << assets.reports;
    group->Setup();
    ASSERT_EQ(group->npcsNum, 1u);

    Send(npc, kLookAt, "EventActionOneWidget", {{"paramWidgetAssetID", kGroup}});
    EXPECT_EQ(npc->headTrackOverrideEnt, other->npcEntity) << "the group's first NPC's body";
    Send(npc, kLookAt, "EventActionOneWidget", {{"paramWidgetAssetID", kOther}});
    EXPECT_EQ(npc->headTrackOverrideEnt, other->npcEntity) << "the NPC's body";
    // The override still points at the other body here, so the null shows that a uid without a
    // live object clears the old target instead of leaving it.
    Send(npc, kLookAt, "EventActionOneWidget", {{"paramWidgetAssetID", kTemplate}});
    EXPECT_EQ(npc->headTrackOverrideEnt, nullptr) << "a record that is no live object";
    // Sets a target again, so that the end event has something to clear.
    Send(npc, kLookAt, "EventActionOneWidget", {{"paramWidgetAssetID", kOther}});
    Send(npc, kLookEnd, "EventActionNoParams", json::object());
    EXPECT_EQ(npc->headTrackOverrideEnt, nullptr);
    EXPECT_FALSE(npc->headTrackValidPoi);
}

// The QV generic NPC carries its character's two extra models, upright and
// unscaled, and its update keeps them at its body.
TEST_F(zNPCGenericHead, AQVGenericNPCCarriesItsCharactersExtraModelsAtItsBody)
{
    // Written by hand, not through Make, because this character needs extra models and the NPC is
    // of another type. Make would write kStrip and kCharacter a second time, so it is not to be
    // called in this test.
    assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(Fixtures::SkinnedStrip()), kQuadModel + 0x100);
    assets.Record(kCharacter, "CharacterAssets",
                  {{"ModelInstance", {{"modelPrototypeID", kStrip}}},
                   {"ExtraModels", {{{"modelPrototypeID", kQuadModel}}, {{"modelPrototypeID", kStrip}}}}});
    assets.Record(kNPC, "QVGeneric",
                  {{"base", {{"id", kNPC}, {"baseFlags", 1}}},
                   {"EntAsset",
                    {{"base", {{"id", kNPC}, {"baseType", "QVGeneric"}}},
                     {"flags", 1},
                     {"Pos", {{"x", 3}, {"y", 0}, {"z", 4}}}}},
                   {"ChrAssetID", kCharacter},
                   {"EnemyFlags", 1}});
    auto* npc = assets.Activate<zNPCQVGeneric>(kNPC);
    ASSERT_NE(npc, nullptr) << assets.reports;
    made.push_back(npc);
    npc->SceneSetup();
    ASSERT_TRUE(npc->BaseActivate()) << assets.reports;
    EXPECT_EQ(npc->npcPerception, nullptr) << "no perception";
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        auto* extra = dynamic_cast<zNPCExtraModel*>(npc->npcExtraModels[i]);
        ASSERT_NE(extra, nullptr);
        // The addresses are compared, so each component must refer to its own entry in the
        // character's list, in the list's order, and not to a copy.
        EXPECT_EQ(extra->modelInstanceAsset, &npc->characterAsset->ExtraModels[i]);
        EXPECT_NE(extra->modelRenderData, nullptr);
        EXPECT_EQ(extra->curMatrix.pos.x, 0.0f) << "upright at the origin until the update";
        EXPECT_EQ(extra->curScale.y, 1.0f);
    }
    npc->BaseUpdate(1.0f / 60);
    const xVec3 at = npc->npcEntity->Model()->Mat.pos;
    // Exact equality holds because the position is taken over from the body's matrix. The body
    // stands at x = 3 while the extra models began at 0, so they can match only if the update
    // moved them.
    for (zNPCComponent* component : npc->npcExtraModels)
        EXPECT_EQ(static_cast<zNPCExtraModel*>(component)->curMatrix.pos.x, at.x);
    EXPECT_NEAR(at.x, 3.0f, 1e-4f);
}

} // namespace zNPCGenericHeadTest
