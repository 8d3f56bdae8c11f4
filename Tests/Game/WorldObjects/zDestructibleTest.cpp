// Breakable simple objects made from records the tools write, hit through
// their own event handling: the damage states entered hit by hit or all in
// one hit, the model swaps, the destruction that hides the owner (or keeps it
// whole after a final state with a model), the hit filters, the hit damage of
// bad parameters, the enable-on-hit link, reset and the owner's dump entry.
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zDestructibles.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zDestructibleTest {

using nlohmann::json;
using enum Sext::eHitSource;

using WorldObjectsFixture::kBoxMesh;
using WorldObjectsFixture::kBoxModel;
// A damage state names a model reference record, not a model. The tests write the two reference
// ids below into records and compare the shown prototype with these two model ids; SetUp ties each
// pair together.
constexpr uint64_t kCrackedModel = 0x5400, kRubbleModel = 0x5800;
constexpr uint64_t kCrackedRef = 0x6100, kRubbleRef = 0x6200;
constexpr uint32_t kDestroy = Util::EventId("Destroy");
// These two bits are the ones EachHitSourceHasItsFilterBit expects for a hammer attack and an
// explosion, so a filter made of one of them leaves the other source out.
constexpr uint32_t kHammer = 0x20000, kExplosion = 0x4;

// The events the owner took, each with the component's own flag.
struct Heard
{
    uint32_t event;
    bool fromComponent;
    bool operator==(const Heard&) const = default;
};
// File-wide because Listen is a plain callback with no way to reach the fixture. SetUp empties it,
// and a test that makes several boxes clears it again between cases.
std::vector<Heard> s_heard;
// One slot serves every box: Make overwrites it each time, so the boxes of one test must all have
// the same handler of their own.
xBaseEventCB s_ownerHandler = nullptr;

// Notes the event before handing it on, so an event the owner sends to itself while handling
// another stands after the one that caused it.
int Listen(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    uint8_t flag = 0;
    // A hit carries a hit record instead of a flag, so its first parameter must not be read as
    // one; for hits the flag stays false.
    const bool flagged = event != zCombatEvent_Hit && zEntEventParam(params, 0, flag) && flag;
    s_heard.push_back({event, flagged});
    return s_ownerHandler(from, to, event, params);
}

class Destructibles : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        QuadModel(kCrackedModel, kBoxMesh);
        QuadModel(kRubbleModel, kBoxMesh);
        // The references can only be recorded once the models have their ids; each record holds
        // nothing but the id of the model it stands for.
        for (auto [ref, model] : {std::pair{kCrackedRef, kCrackedModel}, {kRubbleRef, kRubbleModel}})
            assets.Record(ref, "UIDModelReference", {{"mia", {{"modelPrototypeID", model}}}});
        zDestructiblesInstall();
        s_heard.clear();
    }
    // Each component leaves the scene while its owner still exists and the destructibles are still
    // installed. Only then is the installation taken back, and the box world that owns the objects
    // goes last.
    void TearDown() override
    {
        for (zEntSimpleObj* ent : simpleObjects)
            zDestructible_SceneExit(ent->destructible, ent);
        zDestructiblesRemove();
        BoxWorld::TearDown();
    }

    // One damage state: its threshold and the model reference it names (0: none).
    static json State(uint32_t percent, uint64_t model)
    {
        return {{"percent", percent}, {"model", model}};
    }
    // A new destructible record; `filter` counts, `excluded` never does.
    uint64_t Record(uint32_t hitPoints, json states, uint32_t filter = HitFilterNS::kGeneral, uint32_t excluded = 0,
                    json more = json::object())
    {
        // Every record takes a fresh id, so a test can make one box after another in a loop
        // without two cases sharing a record.
        const uint64_t uid = nextRecord++;
        json record = {{"base", {{"id", uid}}},
                       {"HitPoints", hitPoints},
                       {"HitFilter", {{"CommonFilters", filter}, {"type", "NONE"}}},
                       {"HitFilterExcluded", {{"CommonFilters", excluded}, {"type", "NONE"}}},
                       {"States", states}};
        // A top-level key in `more` replaces the whole value written above. A caller that passes
        // its own HitFilter must therefore give the common bits again, as the filter test does.
        record.update(more);
        assets.Record(uid, "Destructible", record);
        return uid;
    }

    // A solid box that owns the record, set up as the scene does, its events heard.
    zEntSimpleObj* Make(uint64_t destructible, json more = json::object())
    {
        json record = {{"base", {{"baseType", "SimpleObjectOG"}}}, {"Destructible", destructible}};
        // Unlike the update in Record, a merge patch goes into nested objects: a caller can change
        // one field of `base` and keep the rest, while a null value would remove a field.
        record.merge_patch(more);
        zEntSimpleObj* ent = SimpleBox(nextUid++, record);
        if (!ent)
            return nullptr;
        // The listener goes in after the box has been made, so events sent during its setup are
        // not heard and the list starts with what the test does.
        s_ownerHandler = ent->eventFunc;
        ent->eventFunc = Listen;
        return ent;
    }

    // Sends a hit through the owner's event path instead of calling the component. With FE_NO the
    // owner should be enabled; the link test passes FE_YES because its owner starts disabled.
    static void Hit(xBase* ent, float damage, Sext::eHitSource source, ForceEvent force = FE_NO)
    {
        Sext::EventActionHit hit{};
        hit.damage = damage;
        hit.hitSource = source;
        zEntEvent(nullptr, 0, ent, zCombatEvent_Hit, &hit, sizeof hit, force);
    }

    static uint32_t Layer(zEntSimpleObj* ent)
    {
        const hkpRigidBody* body = xEntFirstBody(ent);
        // The collision layer sits in the low five bits of the filter info, so a real layer is 0
        // to 31. A box without a body gives 0xFF, which can't equal an expected layer.
        return body ? body->getCollisionFilterInfo() & 31 : 0xFF;
    }
    const World::Entity* Prototype(zEntSimpleObj* ent) const
    {
        return static_cast<const World::Entity*>(ent->Model()->GetPrototype());
    }
    const World::Entity* ModelOf(uint64_t uid) { return assets.Handle(uid)->entity; }

    // The destruction's notices, in order, each the component's own.
    static std::vector<Heard> Notices()
    {
        // Hits are left out because the test itself sends them; what remains is what the
        // destruction sent, with the order and the component flag kept for comparison.
        std::vector<Heard> notices;
        for (const Heard& h : s_heard)
        {
            if (h.event != zCombatEvent_Hit)
                notices.push_back(h);
        }
        return notices;
    }

    // ALinkThatEnablesTheOwnerOnItsHitTakesEffectAtOnce writes 0x9000 into its link as the id of
    // the first box made, so this start value and that test must change together.
    uint64_t nextUid = 0x9000;
    uint64_t nextRecord = 0x7000;
};

// A state is entered once the damage reaches its share of the hit points. With hits 1, 3, 1, 4, 1
// the totals are 10, 40, 50, 90 and 100 percent of 10: 50 enters the cracked state exactly at its
// threshold, and 90 is still short of the last one.
TEST_F(Destructibles, DamageStepsThroughTheStatesAndDestroysAtTheTotal)
{
    // 10 hit points, states at 0 %, 50 % (a cracked model) and 100 % without a
    // model (which begins at 99 % so that destruction hides the box).
    const struct
    {
        const char* what;
        std::vector<float> hits;
        std::vector<int> states; // after each hit
        std::vector<uint32_t> totals;
    } cases[] = {
        {"hit by hit", {1, 3, 1, 4, 1}, {0, 0, 1, 1, 2}, {1, 4, 5, 9, 10}},
        {"one hit of the whole total", {10}, {2}, {10}},
        {"one hit past the total", {25}, {2}, {25}},
        {"a hit of no damage still enters the first state", {0, 5, 5}, {0, 1, 2}, {0, 5, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zEntSimpleObj* box = Make(Record(10, {State(0, 0), State(50, kCrackedRef), State(100, 0)}));
        // Drops what the box of the previous case sent, so the notices compared at the end belong
        // to this box alone.
        s_heard.clear();
        ASSERT_TRUE(box && box->destructible);
        EXPECT_EQ(box->destructible->states[2].percent, 99u);
        // Taken before the first hit, since state 0 names no model and must leave the box looking
        // as it did.
        const World::Entity* own = Prototype(box);
        for (size_t i = 0; i < c.hits.size(); ++i)
        {
            const bool last = i + 1 == c.hits.size();
            Hit(box, c.hits[i], eHitSourceGENERAL);
            EXPECT_EQ(box->destructible->currentStateNum, c.states[i]) << "hit " << i;
            EXPECT_EQ(box->destructible->currentDamageTotal, c.totals[i]) << "hit " << i;
            EXPECT_EQ(box->destructible->active, !last) << "hit " << i;
            if (!last)
            {
                // Before the last hit the model follows the state: the box's own in state 0, the
                // cracked one from state 1 on. No notice may go out while the box still stands.
                EXPECT_EQ(Prototype(box), c.states[i] >= 1 ? ModelOf(kCrackedModel) : own) << "hit " << i;
                EXPECT_TRUE(Notices().empty()) << "hit " << i;
            }
        }
        // Holds for the single-hit cases too, where the damage goes from no state straight to
        // state 2 and the cracked state is never the current one after a hit.
        EXPECT_TRUE(box->destructible->didSwapModel);
        EXPECT_FALSE(box->flags & 0x01) << "hidden";
        EXPECT_EQ(Layer(box), uint32_t(eNoCollisionLayer));
        EXPECT_FALSE(xBaseIsEnabled(box));
        // The comparison covers order, number and flag: collision goes first, then visibility,
        // then Destroy, and Disable comes last. A repeated or missing notice fails it as well.
        EXPECT_EQ(Notices(), (std::vector<Heard>{{eEventCollisionOff, true},
                                                 {eEventInvisible, true},
                                                 {kDestroy, true},
                                                 {eEventDisable, true}}));
    }
}

TEST_F(Destructibles, AFinalStateWithAModelKeepsTheOwnerStandingEnabledAndSolid)
{
    // The last state names a model, so its threshold stays at 100 percent instead of dropping to
    // 99, and 4 damage on 4 hit points reaches it exactly.
    zEntSimpleObj* box = Make(Record(4, {State(0, 0), State(100, kRubbleRef)}));
    ASSERT_TRUE(box && box->destructible);
    EXPECT_EQ(box->destructible->states[1].percent, 100u);
    Hit(box, 4, eHitSourceGENERAL);
    EXPECT_FALSE(box->destructible->active);
    EXPECT_EQ(box->destructible->currentStateNum, 1);
    EXPECT_EQ(Prototype(box), ModelOf(kRubbleModel)) << "the rubble stands in its place";
    EXPECT_TRUE(box->flags & 0x01);
    EXPECT_TRUE(xBaseIsEnabled(box));
    EXPECT_NE(Layer(box), uint32_t(eNoCollisionLayer));
    EXPECT_EQ(Notices(), (std::vector<Heard>{{kDestroy, true}})) << "only the owner's own notice";

    // A hit on the broken object disables it; nothing else changes.
    Hit(box, 1, eHitSourceGENERAL);
    EXPECT_FALSE(xBaseIsEnabled(box));
    // The total stays at 4 and does not become 5: once the object is broken, a further hit is no
    // longer added up.
    EXPECT_EQ(box->destructible->currentDamageTotal, 4u);
}

TEST_F(Destructibles, HitPointsZeroDestroyAtTheFirstCountedHitAndLaterStatesCarryTheEarlierModel)
{
    // With no hit points there is no share to work out, so the first hit that passes the filter
    // ends it. The 0.5 sent below is worth 0 whole points and still takes the box to its last
    // state.
    zEntSimpleObj* box = Make(Record(0, {State(0, kCrackedRef), State(60, 0), State(100, 0)}));
    ASSERT_TRUE(box && box->destructible);
    const zDestructible& d = *box->destructible;
    // The pointers are compared, so the second state must share the first one's instance and not
    // hold a second copy of the same model.
    EXPECT_EQ(d.states[1].modelInstance, d.states[0].modelInstance) << "a state naming no model keeps the last one";
    EXPECT_NE(d.states[0].modelInstance, nullptr);
    // The threshold depends on what the last state's own record entry names: an earlier state's
    // model does not keep it at 100.
    EXPECT_EQ(d.states[2].percent, 99u) << "the last state names no model of its own";
    Hit(box, 0.5f, eHitSourceSPIN_ATTACK);
    EXPECT_EQ(d.currentStateNum, 2);
    EXPECT_FALSE(d.active);
    EXPECT_FALSE(box->flags & 0x01);
}

TEST_F(Destructibles, TheFiltersDecideWhichHitsCount)
{
    const struct
    {
        const char* what;
        // An excluded bit wins over the general bit in `filter`, so a general filter that excludes
        // the hammer ignores hammers. The general bit itself can't be excluded: a general hit
        // still counts.
        uint32_t filter, excluded;
        // The JSON type picks the record written below: null leaves the plain filter, a number
        // becomes the data of QXFilters, and a string names another filter type whose data holds
        // the hammer bit.
        json gameFilter; // the record's own game's bits, when set
        Sext::eHitSource source;
        bool counts;
    } cases[] = {
        {"a hammer on a filter without its bit or the general bit", kExplosion, 0, nullptr, eHitSourceHAMMER_ATTACK,
         false},
        {"a hammer on a filter with its bit", kHammer, 0, nullptr, eHitSourceHAMMER_ATTACK, true},
        {"the general bit counts every kind", HitFilterNS::kGeneral, 0, nullptr, eHitSourceHAMMER_ATTACK, true},
        {"the general bit counts an explosion", HitFilterNS::kGeneral, 0, nullptr, eHitSourceEXPLOSION, true},
        {"but not an excluded kind", HitFilterNS::kGeneral, kHammer, nullptr, eHitSourceHAMMER_ATTACK, false},
        {"an excluded general hit still counts", HitFilterNS::kGeneral, HitFilterNS::kGeneral, nullptr,
         eHitSourceGENERAL, true},
        {"this game's own bits count", kExplosion, 0, kHammer, eHitSourceHAMMER_ATTACK, true},
        {"another game's bits do not", kExplosion, 0, "WQFilters", eHitSourceHAMMER_ATTACK, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        json more = json::object();
        if (c.gameFilter.is_number())
            more["HitFilter"] = {{"CommonFilters", c.filter},
                                 {"type", "QXFilters"},
                                 {"_QXFilters", {{"data", c.gameFilter}}}};
        else if (c.gameFilter.is_string())
            more["HitFilter"] = {{"CommonFilters", c.filter},
                                 {"type", c.gameFilter},
                                 {"_WQFilters", {{"data", kHammer}}}};
        // A single state at 0 percent and 3 hit points keep the box whole after one hit, so a
        // counted hit shows as total 1 and state 0, and an ignored one as total 0 and state -1.
        zEntSimpleObj* box = Make(Record(3, {State(0, 0)}, c.filter, c.excluded, more));
        ASSERT_TRUE(box && box->destructible);
        Hit(box, 1, c.source);
        EXPECT_EQ(box->destructible->currentDamageTotal, c.counts ? 1u : 0u);
        EXPECT_EQ(box->destructible->currentStateNum, c.counts ? 0 : -1);
    }
}

TEST_F(Destructibles, AHitWithoutParametersCountsOneGeneralPoint)
{
    // The two boxes differ only in their filter. A hit without parameters is taken as one point
    // from the general source, so the hammer-only filter drops it and the general one adds 1.
    zEntSimpleObj* hammerOnly = Make(Record(2, {State(0, 0), State(100, 0)}, kHammer));
    zEntSimpleObj* any = Make(Record(2, {State(0, 0), State(100, 0)}, HitFilterNS::kGeneral));
    ASSERT_TRUE(hammerOnly && any);
    for (zEntSimpleObj* box : {hammerOnly, any})
        zEntEvent(nullptr, 0, box, zCombatEvent_Hit, nullptr, 0, FE_NO);
    EXPECT_EQ(hammerOnly->destructible->currentDamageTotal, 0u) << "a general hit the filter does not count";
    EXPECT_EQ(any->destructible->currentDamageTotal, 1u);
    EXPECT_EQ(any->destructible->currentStateNum, 0);
}

TEST_F(Destructibles, DamageThatIsNoFiniteCountOfZeroOrMoreCountsAsNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        // Fractions are cut off, so 2.9 counts 2 and 0.5 counts 0. 4294967040 is the largest float
        // below 2^32 and converts exactly; 1e20 is finite but too large and becomes UINT32_MAX,
        // while infinity counts 0.
        float damage;
        uint32_t counted;
    } cases[] = {{2.9f, 2}, {0.5f, 0}, {0.0f, 0}, {-1.0f, 0}, {-0.0f, 0}, {nan, 0}, {inf, 0}, {-inf, 0},
                 {4294967040.0f, 4294967040u}, {1e20f, UINT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(zDestructibleHitDamage(c.damage), c.counted) << c.damage;

    // A damaged hit record does not break the box at once.
    zEntSimpleObj* box = Make(Record(10, {State(0, 0), State(100, 0)}));
    ASSERT_TRUE(box && box->destructible);
    for (float bad : {nan, -5.0f, inf})
        Hit(box, bad, eHitSourceGENERAL);
    EXPECT_TRUE(box->destructible->active);
    EXPECT_EQ(box->destructible->currentDamageTotal, 0u);
    // Damage past the counter's range saturates it and destroys.
    Hit(box, 1e20f, eHitSourceGENERAL);
    Hit(box, 0, eHitSourceGENERAL); // (disables the broken box)
    EXPECT_FALSE(box->destructible->active);
}

TEST_F(Destructibles, ALinkThatEnablesTheOwnerOnItsHitTakesEffectAtOnce)
{
    const uint64_t record = Record(5, {State(0, 0)});
    // The link leads from the box's Hit back to the box itself, whose id is 0x9000, so being hit
    // is what enables it.
    const json link = {{"srcEvent", {{"event", "Hit"}}}, {"dstEvent", {{"event", "Enable"}}}, {"dstAssetID", 0x9000}};
    // A baseFlags of 0 makes the box start disabled, which the first check confirms; otherwise the
    // link would have nothing to change.
    zEntSimpleObj* box =
        Make(record, {{"base", {{"id", 0x9000}, {"baseType", "SimpleObjectOG"}, {"baseFlags", 0}}}, {"EventLinksNew", {{"EventLinksArray", {link}}}}});
    ASSERT_TRUE(box && box->destructible);
    EXPECT_FALSE(xBaseIsEnabled(box));
    // The hit is forced because the owner is disabled when it arrives. The total of 1 afterwards
    // shows that the hit which enables the owner is itself counted.
    Hit(box, 1, eHitSourceGENERAL, FE_YES);
    EXPECT_TRUE(xBaseIsEnabled(box));
    EXPECT_EQ(box->destructible->currentDamageTotal, 1u);
}

TEST_F(Destructibles, ResetMakesItWholeAndTheDumpShowsItsState)
{
    zEntSimpleObj* box = Make(Record(4, {State(0, 0), State(50, kCrackedRef), State(100, 0)}));
    ASSERT_TRUE(box && box->destructible);
    const World::Entity* own = Prototype(box);
    // 2 of 4 hit points is 50 percent, enough for the cracked state but not for the last, so the
    // reset below has a swapped model, a total and a state to undo.
    Hit(box, 2, eHitSourceGENERAL);
    ASSERT_EQ(Prototype(box), ModelOf(kCrackedModel));

    auto dump = [&] {
        // The writer hides the json type in this scope. The return line still works, because a
        // name in front of `::` is looked up among types and namespaces only.
        System::JsonWriter json;
        // The component writes a named member, which is valid JSON only inside an object, so the
        // lambda opens one around it and then picks the member out.
        json.BeginObject();
        zDestructible_DumpState(json, box->destructible);
        json.EndObject();
        return json::parse(json.Text())["destructible"];
    };
    EXPECT_EQ(dump(), (json{{"state", 1}, {"damage", 2}, {"active", true}}));

    zEntSimpleObj_Reset(box, &scene);
    EXPECT_EQ(Prototype(box), own);
    // State -1 means that no state has been entered yet; it differs from state 0, which even a hit
    // of no damage enters.
    EXPECT_EQ(dump(), (json{{"state", -1}, {"damage", 0}, {"active", true}}));
    EXPECT_EQ(box->destructible->playerFilter, 15u) << "no player filter: every player";
    EXPECT_FALSE(box->destructible->didSwapModel);
}

TEST_F(Destructibles, EachHitSourceHasItsFilterBit)
{
    const struct
    {
        Sext::eHitSource source;
        uint32_t bit;
    } table[] = {
        {eHitSourceEVENT, 0x1},
        {eHitSourceEXPLOSION, 0x4},
        {eHitSourceJUGGLE, 0x8},
        {eHitSourceLASER_PLAYER, 0x10},
        {eHitSourceLASER_ENEMY, 0x20},
        {eHitSourceSURFACE, 0x40},
        {eHitSourceDEATHPLANE, 0x80},
        {eHitSourceKNOCKBACK, 0x100},
        {eHitSourceENEMY_HEAVY, 0x200},
        {eHitSourceENEMY_LIGHT, 0x400},
        {eHitSourceEVENT_KILL, 0x800},
        {eHitSourceDOT, 0x1000},
        {eHitSourceSPIN_ATTACK, 0x10000},
        {eHitSourceSPIN_NOHAMMER_ATTACK, 0x10000},
        {eHitSourceHAMMER_ATTACK, 0x20000},
        {eHitSourcePUCK_ATTACK, 0x40000},
        {eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x80000},
        {eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0x100000},
        {eHitSourcePUCK_TUMBELBUFF_ATTACK, 0x200000},
        {eHitSourceSPIN_POWERUP_ATTACK, 0x400000},
        {eHitSourceHAMMER_POWERUP_ATTACK, 0x800000},
        {eHitSourcePUCK_POWERUP_ATTACK, 0x1000000},
        {eHitSourcePLAYER_FLUID, 0x2000000},
        {eHitSourceQX_PROJECTILE_NPC_BOMB_EXPLOSION, 0x4000000},
        {eHitSourceTUMBELBUFF_CANDY, 0x8000000},
        {eHitSourceTUMBELBUFF_BUNGEE, 0x10000000},
        {eHitSourceBUNGEE, 0x20000000},
    };
    // Runs two values past the end marker, so numbers that name no source are tried too; like the
    // sources missing from the table they must give the general bit.
    for (int source = 0; source < int(END_eHitSourceENUM) + 2; ++source)
    {
        uint32_t want = HitFilterNS::kGeneral;
        // A source found in a row takes that row's bit and any other keeps the default. Two rows
        // may share a bit, as the two spin attacks do with 0x10000.
        for (const auto& row : table)
            want = row.source == Sext::eHitSource(source) ? row.bit : want;
        EXPECT_EQ(HitFilterNS::TranslateHitSource(Sext::eHitSource(source)), want) << "source " << source;
    }
}

} // namespace zDestructibleTest
