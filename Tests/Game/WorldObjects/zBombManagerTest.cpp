// The bomb manager in a physics world the tools' records fill: a player double
// (its damage through a recording players' combat), an NPC body double and a
// crate, each a solid box. The damage each kind takes, the knock-back away
// from the centre and up, the source spared unless the blast says otherwise,
// the half-space of a blast's normal, one hit per object, the queues' room and
// the passes' timing around the physics step.
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Schema/Sext/Events.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace zBombManagerTest {

using nlohmann::json;
using enum Sext::eHitSource;

using WorldObjectsFixture::kBoxMesh;
using WorldObjectsFixture::kBoxModel;
// The pair model needs its own mesh because the shared box mesh gives one body; SetUp loads this
// mesh before it builds the model on it.
constexpr uint64_t kPairModel = 0x5800, kPairMesh = 0x402; // two bodies side by side
constexpr uint16_t kNPCBody = 0x100;

// What one object took: the damage and the knock-back of each hit.
struct Taken
{
    float damage;
    xVec3 knockback;
};
// Keyed by the object hit and filled by two routes, HearHit for events and RecordingPlayers for
// the player double, so the tests read both the same way. It outlives a single test, hence the
// clear in SetUp.
std::map<xBase*, std::vector<Taken>> s_taken;
// The handler a box had before HearHit replaced it. Box overwrites this on each call, so one
// pointer serves several boxes only as long as they start with the same handler.
xBaseEventCB s_boxHandler = nullptr;

// Stands in as a box's event handler: it notes a hit that carries parameters, then passes the
// event on unchanged, so the object still reacts as it would without the recording.
int HearHit(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (event == zCombatEvent_Hit && params)
    {
        const auto* hit = reinterpret_cast<const Sext::EventActionHit*>(params);
        s_taken[to].push_back({hit->damage.get(), {hit->knockback.x.get(), hit->knockback.y.get(), hit->knockback.z.get()}});
    }
    return s_boxHandler(from, to, event, params);
}

// Damage to a player goes through the installed combat service, not a hit event, so this double
// writes it into the same map.
class RecordingPlayers : public zPlayerCombatStandIn
{
public:
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        s_taken[player].push_back({info.damage, info.knockback});
        return true;
    }
    int AttackID(const xBase*) override { return 7; }
};

class Bombs : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        ASSERT_NE(Load(kPairMesh, System({{-1, 0, 0}, {1, 0, 0}}, {1, 1})), nullptr) << assets.reports;
        QuadModel(kPairModel, kPairMesh);
        gBombManager.SceneInit();
        g_playerCombat.Install(&players);
        s_taken.clear();
    }
    void TearDown() override
    {
        gBombManager.SceneReset();
        // The installed pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        g_playerCombat.Install(nullptr);
        BoxWorld::TearDown();
    }

    // A solid box of side 2 whose centre stands at `at` (or the model given).
    zEntSimpleObj* Box(const xVec3& at, uint64_t model = kBoxModel)
    {
        zEntSimpleObj* ent = SimpleBox(nextUid++, {{"Pos", {{"x", at.x}, {"y", at.y}, {"z", at.z}}},
                                                   {"modelInstance", {{"modelPrototypeID", model}}}});
        if (!ent)
            return nullptr;
        // The old handler must be saved before the next line replaces it, since HearHit forwards
        // to it.
        s_boxHandler = ent->eventFunc;
        ent->eventFunc = HearHit;
        return ent;
    }
    // Built as an ordinary box and retyped afterwards, so only the type the bomb manager sees
    // differs. A failed Box comes back as null for the caller to assert on.
    zEntSimpleObj* PlayerDouble(const xVec3& at)
    {
        zEntSimpleObj* ent = Box(at);
        if (ent)
            ent->baseType = zPlayer::kType;
        return ent;
    }
    zEntSimpleObj* NPCDouble(const xVec3& at)
    {
        zEntSimpleObj* ent = Box(at);
        if (ent)
            ent->baseFlags |= kNPCBody;
        return ent;
    }

    // One frame of the game loop's order: the damage pass, the step, the resolve pass.
    static void Frame()
    {
        // The order gives a blast its one-frame delay: the resolve pass turns queued blasts into
        // pending damages, and the damage pass of the next frame delivers them. A test therefore
        // needs two frames from blast to hit.
        gBombManager.UpdateInUpdate();
        xHavok_UpdateSimWorld(1.0f / 60);
        gBombManager.UpdateInHavok();
    }

    static void Blast(xBase* from, const xVec3& at, float radius, float playerDamage, float objDamage,
                      float npcDamage, float away, float up, uint32_t flags = 0, const xVec3* normal = nullptr)
    {
        sphere_damage(from, at, radius, playerDamage, objDamage, npcDamage, away, up, eHitSourceEXPLOSION,
                      zHT_GENERAL, flags, normal);
    }

    // Sums the recorded hits. Looking up an object that was never hit adds an empty entry to the
    // map, so a check that s_taken is empty has to come before this call.
    static float Damage(xBase* object)
    {
        float sum = 0;
        for (const Taken& t : s_taken[object])
            sum += t.damage;
        return sum;
    }

    RecordingPlayers players;
    uint64_t nextUid = 0x9000;
};

TEST_F(Bombs, EachKindTakesItsOwnDamageOneFrameAfterTheBlast)
{
    zEntSimpleObj* player = PlayerDouble({0, 0, 3});
    zEntSimpleObj* npc = NPCDouble({3, 0, 0});
    zEntSimpleObj* crate = Box({-3, 0, 0});
    ASSERT_TRUE(player && npc && crate);
    // The three amounts differ, 5 for the player, 10 for objects and 20 for NPCs, so a mix-up of
    // kinds would show. Each box's near face is 2 from the centre, well within the radius of 5.
    Blast(nullptr, {0, 0, 0}, 5, 5, 10, 20, 0, 0);
    EXPECT_EQ(gBombManager.PendingBombs(), 1u);
    Frame();
    EXPECT_EQ(gBombManager.PendingBombs(), 0u) << "resolved after the step";
    EXPECT_EQ(gBombManager.PendingDamages(), 3u);
    EXPECT_TRUE(s_taken.empty()) << "no damage in the frame of the blast";
    Frame();
    EXPECT_FLOAT_EQ(Damage(player), 5);
    EXPECT_FLOAT_EQ(Damage(npc), 20);
    EXPECT_FLOAT_EQ(Damage(crate), 10);
    EXPECT_EQ(gBombManager.lastDamages, 3u);
    EXPECT_EQ(gBombManager.PendingDamages(), 0u);
}

TEST_F(Bombs, TheSourceIsSparedUnlessTheBlastHitsItsSource)
{
    for (uint32_t flags : {0u, zBombManager::kHitsSource})
    {
        s_taken.clear();
        // The box of the first round is still in the world, so the second is placed at least 10
        // away, out of reach of a blast of radius 2 around the other.
        zEntSimpleObj* source = Box({float(flags) * 10, 0, 0});
        ASSERT_TRUE(source);
        Blast(source, {float(flags) * 10, 0, 0}, 2, 1, 1, 1, 0, 0, flags);
        Frame();
        Frame();
        EXPECT_EQ(s_taken[source].size(), flags ? 1u : 0u) << "flags " << flags;
    }
}

TEST_F(Bombs, KnockBackPushesAwayAlongTheGroundAndUpAndANormalKeepsOneSide)
{
    zEntSimpleObj* aside = Box({3, 0, 4});
    zEntSimpleObj* above = Box({0, 6, 0});
    zEntSimpleObj* below = Box({0, -5, 0});
    ASSERT_TRUE(aside && above && below);
    const xVec3 up{0, 1, 0};
    // The centre of aside is 5 away in direction (0.6, 0, 0.8), so a push of 5 gives x 3 and z 4,
    // with the upward 3 added. The box above has no offset along the ground and gets only the
    // upward part. The near face of the box below is 4 away, inside the radius of 7, so only the
    // normal spares it.
    Blast(nullptr, {0, 0, 0}, 7, 1, 1, 1, 5, 3, 0, &up);
    Frame();
    Frame();
    ASSERT_EQ(s_taken[aside].size(), 1u);
    EXPECT_NEAR(s_taken[aside][0].knockback.x, 3, 1e-4);
    EXPECT_NEAR(s_taken[aside][0].knockback.y, 3, 1e-4);
    EXPECT_NEAR(s_taken[aside][0].knockback.z, 4, 1e-4);
    ASSERT_EQ(s_taken[above].size(), 1u);
    EXPECT_NEAR(s_taken[above][0].knockback.x, 0, 1e-6);
    EXPECT_NEAR(s_taken[above][0].knockback.y, 3, 1e-6);
    EXPECT_NEAR(s_taken[above][0].knockback.z, 0, 1e-6);
    EXPECT_TRUE(s_taken[below].empty()) << "below the plane of the normal";
}

TEST_F(Bombs, AnObjectOfTwoBodiesIsHitOnce)
{
    zEntSimpleObj* pair = Box({0, 0, 0}, kPairModel);
    ASSERT_TRUE(pair);
    // Guards the premise: with a single body the one-hit check below would pass without proving
    // anything.
    ASSERT_EQ(pair->physicsObject.GetNumRigidBodies(), 2u);
    Blast(nullptr, {0, 0, 0}, 4, 1, 1, 1, 0, 0);
    Frame();
    EXPECT_EQ(gBombManager.PendingDamages(), 1u);
    Frame();
    EXPECT_EQ(s_taken[pair].size(), 1u);
}

TEST_F(Bombs, TheQueuesDropWhatTheyHaveNoRoomFor)
{
    zEntSimpleObj* crate = Box({0, 0, 0});
    ASSERT_TRUE(crate);
    // All blasts cover the same crate, so the one-hit rule is shown to hold per blast and not per
    // frame: 16 kept blasts give 16 hits.
    for (uint32_t i = 0; i < zBombManager::kMaxBombs + 1; ++i)
        Blast(nullptr, {0, 0, 0}, 2, 1, 1, 1, 0, 0);
    EXPECT_EQ(gBombManager.PendingBombs(), zBombManager::kMaxBombs) << "the 17th blast is dropped";
    Frame();
    Frame();
    EXPECT_EQ(s_taken[crate].size(), size_t(zBombManager::kMaxBombs)) << "one hit a blast";

    // 9 boxes under 15 blasts: 135 victims, of which 128 are kept.
    s_taken.clear();
    std::vector<zEntSimpleObj*> boxes;
    // A 3 by 3 grid with centres 3 apart, leaving gaps of 1 between boxes of side 2; box 5, for
    // example, stands at x 26, z 3. The farthest corner is about 5.7 from the blast centre, within
    // the radius of 8, while the first crate at the origin is out of reach.
    for (int i = 0; i < 9; ++i)
        boxes.push_back(Box({float(20 + (i % 3) * 3), 0, float((i / 3) * 3)}));
    // Fifteen blasts fit in the bomb queue, so only the damage queue overflows, by 7 entries.
    for (int i = 0; i < 15; ++i)
        Blast(nullptr, {23, 0, 3}, 8, 1, 1, 1, 0, 0);
    Frame();
    EXPECT_EQ(gBombManager.PendingDamages(), zBombManager::kMaxDamages);
    Frame();
    size_t hits = 0;
    for (auto& [object, taken] : s_taken)
        hits += taken.size();
    EXPECT_EQ(hits, size_t(zBombManager::kMaxDamages));
}

TEST_F(Bombs, ABlastQueuedInTheDamagePassIsResolvedAfterThatFramesStep)
{
    zEntSimpleObj* crate = Box({0, 0, 0});
    ASSERT_TRUE(crate);
    // The crate answers its first hit with a blast of its own, from inside the damage pass.
    crate->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
        // The check must run before HearHit records the hit, otherwise the map would already hold
        // an entry and the answering blast would never be queued. It also stops the second hit
        // from setting off a third blast.
        if (event == zCombatEvent_Hit && s_taken[to].empty())
            Blast(nullptr, {0, 0, 0}, 2, 1, 4, 1, 0, 0);
        return HearHit(from, to, event, params);
    };
    Blast(nullptr, {0, 0, 0}, 2, 1, 1, 1, 0, 0);
    Frame();
    // The frame is written out by hand here so that the queue can be inspected between the damage
    // pass and the step.
    gBombManager.UpdateInUpdate();
    ASSERT_EQ(s_taken[crate].size(), 1u);
    EXPECT_EQ(gBombManager.PendingBombs(), 1u) << "queued without the lock the pass holds";
    xHavok_UpdateSimWorld(1.0f / 60);
    gBombManager.UpdateInHavok();
    EXPECT_EQ(gBombManager.PendingDamages(), 1u) << "resolved after the same frame's step";
    Frame();
    ASSERT_EQ(s_taken[crate].size(), 2u);
    // The answering blast deals 4 to objects where the first dealt 1, which shows that the second
    // hit came from it.
    EXPECT_FLOAT_EQ(s_taken[crate][1].damage, 4);
}

} // namespace zBombManagerTest
