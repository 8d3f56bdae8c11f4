// The attacker's hit machinery in the game's physics world: attacks tracked from
// the first animation layer (start, continue, re-arm on loop, chain), hit spheres
// swept from their last centre through real bodies, the collectors' filters, the
// already-hit ring (expiry, room for 24), decaying damage and the hit window.
#include "Game/Entities/xBSP.h"
#include "Game/Combat/zCombat.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Engine/Util/RTTID.h"
#include "Tests/fixtures/AttackWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zCombatTest {

using Fixtures::HitRecorder;

// Attacks are driven frame by frame through a combat object, and the hits are read from the
// recording bodies they strike. Attack and Combat build the table and its user; Start sets up one
// attacker and one victim as a duel, and Strike runs a frame of it. The state, its flags and its
// time choose the running attack, whose sphere queries the world and passes what it finds through
// the filters and the already-hit ring before damage is dealt. The last centre, the ring and the
// damage carry over between frames, so the order of frames matters. Derived fixtures install
// recording services for the hero, the players and the rumble and remove them again.
class Attacks : public Fixtures::AttackWorld
{
protected:
    // An attack of the attack state: one hit sphere of radius 0.3 on bone 0 (the
    // model's placement), a window from 0 to 10 s, damage 9.
    static zCombatAttack Attack(uint32_t state = kAttackState)
    {
        zCombatAttack attack;
        attack.state = state;
        attack.attackStart = 0.0f;
        attack.attackEnd = 10.0f;
        attack.damage = 9.0f;
        // Radius, bone and offset, in that order. With no offset the sphere sits at the model's
        // own position, so moving the attacker moves the sphere by the same amount.
        attack.hitBones[0] = {0.3f, 0, {0, 0, 0}};
        return attack;
    }
    // The combat object of an attacker with the given table, full of 100 points.
    static zCombat Combat(const std::vector<zCombatAttack>& table)
    {
        // The running attack points into the caller's table, as tests that compare it with
        // &table[0] show. The vector therefore has to outlive the combat object and must not grow
        // after Init.
        zCombat combat{};
        combat.Init(nullptr, 0.0f, -1, table.data(), static_cast<unsigned short>(table.size()), nullptr, 0, 100.0f,
                    1.0f, nullptr, nullptr, 0);
        return combat;
    }
    // One attack against one victim half a metre in front of its attacker; each
    // duel stands 10 units along z from the last.
    struct Duel
    {
        std::vector<zCombatAttack> table;
        zCombat combat;
        xEnt* attacker;
        HitRecorder* victim;
        float z;
    };
    Duel& Start(const zCombatAttack& attack, uint32_t victimType = 0)
    {
        // Each duel is allocated on its own, so the reference returned here stays good when later
        // duels are added.
        duels.push_back(std::make_unique<Duel>());
        Duel& d = *duels.back();
        // The attack is copied into the duel before the combat object is built, so the object
        // points at the duel's own table and the caller's attack may go out of scope.
        d.table = {attack};
        d.combat = Combat(d.table);
        // The size is taken after the new duel was added: the first stands at z 10, the second at
        // z 20, too far apart for one to strike the other's victim.
        d.z = 10.0f * float(duels.size());
        d.attacker = Attacker({0, 0, d.z});
        // Near enough that the attacker's sphere touches the victim without moving, so a single
        // frame is enough for a hit.
        d.victim = Victim({0.5f, 0, d.z}, 0.5f, victimType);
        return d;
    }
    // A frame of the duel in the attack state at `time`.
    void Strike(Duel& d, float time) { Frame(d.combat, d.attacker, &starts, time, {0, 0, d.z}); }

    // The flag, not the id alone, makes a state start an attack. `idle` has an id that some tables
    // also use, but no flag, so it starts nothing.
    const xAnimState starts = State(kAttackState, zCombat::kStateStartsAttack);
    const xAnimState idle = State(kOtherState, 0);
    std::vector<std::unique_ptr<Duel>> duels;
};

TEST_F(Attacks, TheSweepHitsABodyBetweenTheLastAndTheCurrentCentreOnly)
{
    const std::vector<zCombatAttack> table = {Attack()};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({-3, 0, 0});
    HitRecorder* between = Victim({0, 0, 0});
    HitRecorder* beyond = Victim({6, 0, 0});

    // The first frame leaves its centre behind as the start of the next sweep. From x -3 to 3 with
    // radius 0.3 the capsule ends at 3.3: it passes through the body at 0 and stops short of the
    // one at 6.
    Frame(combat, attacker, &starts, 0.0f, {-3, 0, 0});
    EXPECT_TRUE(between->Hits().empty()) << "the sphere at its start touches nothing";
    Frame(combat, attacker, &starts, 0.1f, {3, 0, 0});
    EXPECT_EQ(between->Hits().size(), 1u) << "neither sphere touches it; the swept capsule does";
    EXPECT_TRUE(beyond->Hits().empty());
    EXPECT_TRUE(combat.hitting);
    EXPECT_EQ(between->received.at(0).from, attacker);

    // An attack that begins afresh does not sweep from where the last one was.
    zCombat fresh = Combat(table);
    // Placed at z 5, away from the earlier bodies. The idle frame at x -3 would supply a last
    // centre; were it used, the sweep to x 3 would pass through this victim.
    HitRecorder* mid = Victim({0, 0, 5});
    Frame(fresh, attacker, &idle, 0.0f, {-3, 0, 5});
    Frame(fresh, attacker, &starts, 0.0f, {3, 0, 5});
    EXPECT_TRUE(mid->Hits().empty());
}

TEST_F(Attacks, ASphereThatHardlyMovedQueriesAtItsLastCentre)
{
    zCombatAttack attack = Attack();
    attack.attackStart = 0.5f; // the window opens on the second frame
    const std::vector<zCombatAttack> table = {attack};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({0.6f, 0, 0});
    HitRecorder* victim = Victim({0, 0, 0});
    // The closed window prevents a hit but the centre is still remembered, which the second frame
    // needs.
    Frame(combat, attacker, &starts, 0.0f, {0.6f, 0, 0});
    EXPECT_TRUE(victim->Hits().empty()) << "the window is closed";
    // The sphere moves by 0.000005, too little to give a capsule a usable axis, so a plain sphere
    // query takes the place of the sweep.
    Frame(combat, attacker, &starts, 0.6f, {0.6f + 5e-6f, 0, 0});
    EXPECT_EQ(victim->Hits().size(), 1u) << "a sphere of the larger radius at the last centre overlaps it";
}

TEST_F(Attacks, TheCollectorsKeepWhatMeleeMayHitOnly)
{
    const uint32_t kLevel = xBSP::kType, kCollectible = 109, kShrapnel = 228, kButton = kRTTID_HitButton;
    // The collectible is tried with level hits allowed, to show that this flag does not let it in.
    // The three refused buttons each differ from the idle one in a single condition: pressed,
    // winding or disabled.
    const struct
    {
        const char* what;
        uint32_t type;
        bool hitsBSP;
        bool enabled, pressed, winding;
        bool hit;
    } cases[] = {
        {"an ordinary object", 0, false, true, false, false, true},
        {"the level without level hits", kLevel, false, true, false, false, false},
        {"the level with level hits", kLevel, true, true, false, false, true},
        {"a floating collectible", kCollectible, true, true, false, false, false},
        {"shrapnel", kShrapnel, false, true, false, false, false},
        {"an idle hit button", kButton, false, true, false, false, true},
        {"a pressed hit button", kButton, false, true, true, false, false},
        {"a winding hit button", kButton, false, true, false, true, false},
        {"a disabled hit button", kButton, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.hitsBSP = c.hitsBSP;
        Duel& d = Start(attack, c.type);
        // Clearing the flags takes away the enabled bit, which a button needs to be hit.
        if (!c.enabled)
            d.victim->baseFlags = 0;
        // The list is replaced in each case, so it holds just this duel's victim: pressed,
        // winding, and the button's type.
        objects.buttons = {{d.victim, {c.pressed, c.winding, 0}}};
        Strike(d, 0.0f);
        // The ring's count shows what passed the filters, whether or not the object then took an
        // event. For the disabled button it is the one thing checked.
        EXPECT_EQ(d.combat.hitObjectCount, c.hit ? 1 : 0) << c.what;
        if (c.enabled)
        {
            EXPECT_EQ(d.victim->Hits().size(), c.hit ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(Attacks, DecayingDamageFallsByAThirdPerHitAndObjectsGetTheBaseDamage)
{
    zCombatAttack attack = Attack();
    attack.flags = zCombatAttack_DamageDecays;
    const std::vector<zCombatAttack> table = {attack};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({0, 0, 0});
    HitRecorder* entities[3];
    // Entities stand at x 0, 2 and 4 and the plain object at 6; the attacker stops at one of them
    // per frame, so the order of the hits is fixed.
    for (int i = 0; i < 3; ++i)
        entities[i] = Victim({2.0f * float(i), 0, 0}, 0.5f, 0, true);
    HitRecorder* object = Victim({6, 0, 0});
    for (int frame = 0; frame < 4; ++frame)
        Frame(combat, attacker, &starts, 0.1f * float(frame), {2.0f * float(frame), 0, 0});
    const float d = 9.0f;
    // The damage falls to two thirds after each hit: 9, then 6, then 4.
    const float expected[3] = {d, d * 2 / 3, d * 4 / 9};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(entities[i]->Hits().size(), 1u) << "entity " << i;
        EXPECT_NEAR(entities[i]->Hits()[0], expected[i], 1e-4f) << "entity " << i;
    }
    ASSERT_EQ(object->Hits().size(), 1u);
    EXPECT_FLOAT_EQ(object->Hits()[0], d) << "a victim that is no entity gets the attack's own damage";
    // The blow on the plain object deals the full 9 but still counts as a step of the decay: 9
    // times 2/3 four times over is 16/9, about 1.78.
    EXPECT_NEAR(combat.currentDamage, d * 8 / 27 * 2 / 3, 1e-4f) << "four hits so far";
}

TEST_F(Attacks, WithExpiringHitsAVictimIsHitAgainOneSecondAfterItsLastHit)
{
    // With expiry the hits fall at 0, 1.01 and 2.5 s; at 0.5 s the entry is still fresh. That
    // touch does not renew it, or the one at 1.01 s would be just 0.51 s later and miss. Without
    // expiry the entry lasts as long as the attack.
    const struct
    {
        uint16_t flags;
        int hits; // after 0, 0.5, 1.01 and 2.5 s
    } cases[] = {{zCombatAttack_HitsExpire, 3}, {0, 1}};
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.flags = c.flags;
        Duel& d = Start(attack);
        float time = 0.0f;
        for (double wait : {0.0, 0.5, 0.51, 1.49})
        {
            // The clock and the animation's time advance together. The time never falls, so no
            // loop is seen, and it stays within the window's 10 s; the repeated hits come from
            // expiry alone.
            clock.AdvanceSeconds(wait);
            time += float(wait);
            Strike(d, time);
        }
        EXPECT_EQ(int(d.victim->Hits().size()), c.hits) << "flags " << c.flags;
    }
}

TEST_F(Attacks, TheTwentyFifthObjectOfAnAttackIsNotHit)
{
    const std::vector<zCombatAttack> table = {Attack()};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({-2, 0, 0});
    // The victims stand at x 0 to 12, half a metre apart. The next two frames sweep from -2 to 14,
    // so all 25 are met in a single query and compete for the 24 places.
    for (int i = 0; i < 25; ++i)
        Victim({0.5f * float(i), 0, 0}, 0.2f);
    Frame(combat, attacker, &starts, 0.0f, {-2, 0, 0});
    Frame(combat, attacker, &starts, 0.1f, {14, 0, 0});
    int hit = 0;
    // The total is checked, not which victim is left out. A full ring takes no new object and
    // drops no old one to make room; an object without a place gets no hit either.
    for (const auto& victim : victims)
        hit += int(victim->Hits().size());
    EXPECT_EQ(hit, zCombat::kHitObjects);
    EXPECT_EQ(combat.hitObjectCount, zCombat::kHitObjects);
}

TEST_F(Attacks, AContinueStateWithoutAnEntryKeepsTheRunningAttackAndItsRing)
{
    const std::vector<zCombatAttack> table = {Attack()};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({0, 0, 0});
    HitRecorder* victim = Victim({0.5f, 0, 0});
    // The id has no entry in this table, so the state can carry on an attack but has none of its
    // own to switch to.
    const xAnimState goesOn = State(kOtherState, zCombat::kStateContinuesAttack);

    Frame(combat, attacker, &starts, 0.2f, {0, 0, 0});
    ASSERT_EQ(victim->Hits().size(), 1u);
    // The new state's time of 0 is not taken over: the attack's timer goes from 0.2 to 0.45 by the
    // step of 0.25. The fall in the layer's time does not empty the ring either.
    Frame(combat, attacker, &goesOn, 0.0f, {0, 0, 0}, 0.25f);
    ASSERT_NE(combat.runningAttack, nullptr);
    EXPECT_EQ(combat.runningAttack, &table[0]);
    EXPECT_EQ(combat.hitObjectCount, 1);
    EXPECT_FLOAT_EQ(combat.runningAttackTimer, 0.45f) << "its own time goes on by the step";
    Frame(combat, attacker, &goesOn, 0.1f, {0, 0, 0}, 0.25f);
    EXPECT_FLOAT_EQ(combat.runningAttackTimer, 0.7f);
    EXPECT_EQ(victim->Hits().size(), 1u) << "the victim stays in the ring";

    // Without a running attack the same state starts none.
    zCombat none = Combat(table);
    // The victim is still in reach, but the combat object has no attack to continue, so the flag
    // has nothing to act on.
    Frame(none, attacker, &goesOn, 0.0f, {0, 0, 0});
    EXPECT_EQ(none.runningAttack, nullptr);
}

TEST_F(Attacks, ALoopingAttackReArmedOnLoopHitsOnEachLoopOtherwiseOnce)
{
    // The times below fall twice, from 0.2 to 0.05 and from 0.25 to 0.02, and each fall marks a
    // new loop. With the flag the ring is emptied at each: one hit at first and two more. Without
    // it the victim stays in the ring.
    const struct
    {
        uint16_t flags;
        size_t hits;
    } cases[] = {{zCombatAttack_RearmOnLoop, 3}, {0, 1}};
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.flags = c.flags;
        Duel& d = Start(attack);
        // Three loops of a 0.3 s animation.
        for (float time : {0.0f, 0.1f, 0.2f, 0.05f, 0.15f, 0.25f, 0.02f})
            Strike(d, time);
        EXPECT_EQ(d.victim->Hits().size(), c.hits) << "flags " << c.flags;
        // Looping re-arms the same entry and does not end the attack or move on to another.
        EXPECT_EQ(d.combat.runningAttack, &d.table[0]);
    }
}

TEST_F(Attacks, TheHitWindowAndNegativeDamage)
{
    // A window limits hits when its end is later than its start; 0.5 to 0.5 and 0.5 to 0.2 are
    // both open at 3 s. Damage below zero switches the sweep off altogether, while zero still
    // counts as a blow.
    const struct
    {
        const char* what;
        float start, end, damage, time;
        bool hit;
    } cases[] = {
        {"inside the window", 0.5f, 1.0f, 9.0f, 0.7f, true},
        {"before it", 0.5f, 1.0f, 9.0f, 0.4f, false},
        {"after it", 0.5f, 1.0f, 9.0f, 3.0f, false},
        {"an end equal to the start keeps it open", 0.5f, 0.5f, 9.0f, 3.0f, true},
        {"an end before the start keeps it open", 0.5f, 0.2f, 9.0f, 3.0f, true},
        {"zero damage still hits", 0.0f, 1.0f, 0.0f, 0.5f, true},
        {"negative damage never sweeps", 0.0f, 1.0f, -1.0f, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.attackStart = c.start;
        attack.attackEnd = c.end;
        attack.damage = c.damage;
        Duel& d = Start(attack);
        // One frame is enough even at a late time: an attack first seen in the middle of its
        // animation is judged by that time.
        Strike(d, c.time);
        EXPECT_EQ(d.victim->Hits().size(), c.hit ? 1u : 0u) << c.what;
    }
}

TEST_F(Attacks, TrackingStartsEndsAndChainsAttacks)
{
    zCombatAttack first = Attack(kAttackState);
    // The first attack ends at 0.5 s and names the second by its state id, so the chain is found
    // through the table and not through the animation.
    first.attackEnd = 0.5f;
    first.chainStateID = kOtherState;
    zCombatAttack second = Attack(kOtherState);
    second.damage = 4.0f;
    const std::vector<zCombatAttack> table = {first, second};
    zCombat combat = Combat(table);
    xEnt* attacker = Attacker({0, 0, 0});

    // The attacker is held at height 20, where nothing stands, so this test follows the tracking
    // without hits.
    Frame(combat, attacker, &starts, 0.2f, {0, 20, 0});
    ASSERT_EQ(combat.runningAttack, &table[0]);
    EXPECT_FLOAT_EQ(combat.runningAttackTimer, 0.2f);
    EXPECT_FLOAT_EQ(combat.currentDamage, 9.0f);
    Frame(combat, attacker, &starts, 0.4f, {0, 20, 0});
    EXPECT_EQ(combat.runningAttack, &table[0]) << "not yet past its last time";
    // The layer is still in the first attack's state. The step to the second happens because 0.6
    // is past the end of 0.5; at 0.4 it was not.
    Frame(combat, attacker, &starts, 0.6f, {0, 20, 0});
    ASSERT_EQ(combat.runningAttack, &table[1]) << "chained past 0.5 s";
    EXPECT_FLOAT_EQ(combat.currentDamage, 4.0f);
    // The chained attack goes on with the animation's time instead of starting at zero, so its own
    // window is measured on the same clock.
    EXPECT_FLOAT_EQ(combat.runningAttackTimer, 0.6f);

    // This state has the very id of the attack now running, but its flags are 0. The missing flag
    // ends the attack even though the table has an entry for the id.
    Frame(combat, attacker, &idle, 0.0f, {0, 20, 0});
    EXPECT_EQ(combat.runningAttack, nullptr) << "a state that is no attack ends it";
    // An index of -1 means that the ring is empty.
    EXPECT_EQ(combat.firstValidHitObjectIndex, -1);

    // A forced reset treats the same state as new once.
    Frame(combat, attacker, &starts, 0.3f, {0, 20, 0});
    // Seven is a value no frame here would give, so a timer of 0.35 afterwards shows that the
    // attack was started afresh from the layer's time.
    combat.runningAttackTimer = 7.0f;
    combat.forceReset = true;
    Frame(combat, attacker, &starts, 0.35f, {0, 20, 0});
    EXPECT_FLOAT_EQ(combat.runningAttackTimer, 0.35f);
    // The request is used up by the frame that honours it; left set, it would restart the attack
    // on each frame.
    EXPECT_FALSE(combat.forceReset);
}

} // namespace zCombatTest

namespace zCombatTest {

// What the hero's hammer was told, and whether it has recoiled already.
class RecordingHero : public zQXPlayerCombatStandIn
{
public:
    Sext::eRPSAttackTypes AttackState(const xBase*) override { return attackState; }
    bool HammerHasAlreadyRecoiled(xBase*) override { return recoiled; }
    void HammerReportHit(xBase*, xBase* object, const xVec3&) override { reported.push_back(object); }

    Sext::eRPSAttackTypes attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
    bool recoiled = false;
    std::vector<xBase*> reported;
};

// Player 0 is the hero in the given action; player 1, when set, another hero
// object (a victim).
class HeroPlayers : public zPlayerQueriesNone
{
public:
    xBase* Player(int index) const override { return index < 2 ? players[index] : nullptr; }
    // An empty slot has no name and answers -1, so setting a slot is all it takes to make an
    // object a hero.
    int PlayerName(int index) const override { return index < 2 && players[index] ? PLAYER_TUMBELZUNT : -1; }
    int CurrentActionID(const xBase* player) const override
    {
        // The actions are kept apart because attacker and victim may both be players. An object in
        // neither slot has no action, -1.
        return player == players[0] ? action : player == players[1] ? victimAction : -1;
    }

    xBase* players[2] = {nullptr, nullptr};
    int action = -1, victimAction = -1;
};

class HeroAttacks : public Attacks
{
protected:
    void SetUp() override
    {
        // The world has to stand first; the services are installed on top of it and removed in the
        // opposite order.
        Attacks::SetUp();
        g_heroCombat.Install(&hero);
        zSetPlayerQueries(&players);
    }
    void TearDown() override
    {
        // The globals hold pointers to members of this fixture, so they are cleared before it goes
        // away.
        zSetPlayerQueries(nullptr);
        g_heroCombat.Install(nullptr);
        Attacks::TearDown();
    }

    RecordingHero hero;
    HeroPlayers players;
};

TEST_F(HeroAttacks, TheHammerIsToldOfWhatItTouchesAndARecoiledHammerHitsNothingMore)
{
    // The report and the hit are separate decisions. A recoiled hammer still reports what it
    // touches but does no damage; a button of type 2 is hit without a report; and outside the
    // hammer action the recoil is not consulted and no report is made.
    const struct
    {
        const char* what;
        uint32_t type;
        int buttonType;
        int action;
        bool recoiled;
        bool reported, hit;
    } cases[] = {
        {"an object under the hammer", 0, 0, kQXActionHammerAttack, false, true, true},
        {"an object after the recoil", 0, 0, kQXActionHammerAttack, true, true, false},
        {"a hit button of type 2", kRTTID_HitButton, 2, kQXActionHammerAttack, false, false, true},
        {"a hit button of type 1", kRTTID_HitButton, 1, kQXActionHammerAttack, false, true, true},
        {"an object hit in another action", 0, 0, kQXActionSpinAttack, true, false, true},
    };
    for (const auto& c : cases)
    {
        Duel& d = Start(Attack(), c.type);
        // The type makes the attacker a player and slot 0 makes it the hero; the action is then
        // looked up by its address.
        d.attacker->baseType = kPlayerOGType;
        players.players[0] = d.attacker;
        players.action = c.action;
        hero.recoiled = c.recoiled;
        // The hero's record is shared by all cases, so it is emptied before each for the count to
        // mean this blow alone.
        hero.reported.clear();
        objects.buttons = {{d.victim, {false, false, c.buttonType}}};
        Strike(d, 0.0f);
        EXPECT_EQ(hero.reported.size(), c.reported ? 1u : 0u) << c.what;
        EXPECT_EQ(d.victim->Hits().size(), c.hit ? 1u : 0u) << c.what;
    }
}

TEST_F(HeroAttacks, ASpinStrikingTheSpinningHeroClashesBothWays)
{
    // A clash needs three things: a source that counts as a spin, a hero whose attack state is
    // spin, and the spin action. Each of the last three cases breaks one of them and leaves the
    // others in place.
    const struct
    {
        const char* what;
        Sext::eHitSource source;
        Sext::eRPSAttackTypes state;
        int victimAction;
        bool clash;
    } cases[] = {
        {"spin on the spinning hero", eHitSourceSPIN_ATTACK, Sext::eRPSAttackTypes::eRPSAttackType_Spin,
         kQXActionSpinAttack, true},
        {"a buffed spin folds to spin", eHitSourceSPIN_TUMBELBUFF_ATTACK, Sext::eRPSAttackTypes::eRPSAttackType_Spin,
         kQXActionSpinAttack, true},
        {"the hero not in its spin action", eHitSourceSPIN_ATTACK, Sext::eRPSAttackTypes::eRPSAttackType_Spin, 3,
         false},
        {"the hero hammering", eHitSourceSPIN_ATTACK, Sext::eRPSAttackTypes::eRPSAttackType_Hammer,
         kQXActionSpinAttack, false},
        {"a hammer blow", eHitSourceHAMMER_ATTACK, Sext::eRPSAttackTypes::eRPSAttackType_Spin, kQXActionSpinAttack,
         false},
    };
    // Static because the event function is a plain function pointer: its lambda can capture
    // nothing and has to reach the list without it.
    static std::vector<uint32_t> s_attackerEvents;
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.source = c.source;
        Duel& d = Start(attack);
        d.attacker->baseFlags |= XBASE_ENABLED;
        d.attacker->eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny*) {
            s_attackerEvents.push_back(event);
            return 0;
        };
        s_attackerEvents.clear();
        // The victim takes the second player slot, so that its action is looked up apart from the
        // attacker's.
        players.players[1] = d.victim;
        players.victimAction = c.victimAction;
        hero.attackState = c.state;
        Strike(d, 0.0f);
        // The first event is looked at, not just any, so the clash has to arrive before the hit
        // that follows it.
        const bool victimTold = !d.victim->received.empty() && d.victim->received[0].event == 0x9D9D3842;
        const bool attackerTold = !s_attackerEvents.empty() && s_attackerEvents[0] == 0x9D9D3842;
        EXPECT_EQ(victimTold, c.clash) << c.what;
        EXPECT_EQ(attackerTold, c.clash) << c.what;
        EXPECT_FALSE(d.victim->Hits().empty()) << c.what << ": the hit goes on";
    }
}

TEST_F(Attacks, ProjectilesStruckByMeleeAnswerByTheirKind)
{
    static std::vector<float> s_attackerHits;
    // The bomb is hit by its own call and not killed. A puck dies under a hammer, buffed or not,
    // but not from a spin, and it hurts the attacker just when it is explosive and killed. The
    // last kind answers to none of this.
    const struct
    {
        const char* what;
        int type;
        bool explosive;
        Sext::eHitSource source;
        int kills, bombHits;
        bool attackerHurt;
    } cases[] = {
        {"a rolling bomb", QX_BOMBNPC, false, eHitSourceSPIN_ATTACK, 0, 1, false},
        {"a puck under a hammer", QX_PUCK, false, eHitSourceHAMMER_ATTACK, 1, 0, false},
        {"an explosive puck under a buffed hammer", QX_PUCK, true, eHitSourceHAMMER_TUMBELBUFF_ATTACK, 1, 0, true},
        {"a puck spun at", QX_PUCK, true, eHitSourceSPIN_ATTACK, 0, 0, false},
        {"another projectile", 2, true, eHitSourceHAMMER_ATTACK, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.source = c.source;
        attack.impact = 2.0f;
        Duel& d = Start(attack, kRTTID_ProjectileAsset);
        d.attacker->baseFlags |= XBASE_ENABLED;
        d.attacker->eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny* params) {
            // The parameters are read as a hit just for the hit event, since another event may
            // carry something else.
            if (event == zCombatEvent_Hit && params)
                s_attackerHits.push_back(reinterpret_cast<Sext::EventActionHit*>(params)->damage);
            return 0;
        };
        s_attackerHits.clear();
        objects.projectiles = {{d.victim, {}}};
        // Taken after the list was assigned; a reference from before would point into the old
        // contents.
        auto& projectile = objects.projectiles[0].second;
        projectile.type = c.type;
        projectile.explosive = c.explosive;
        projectile.position = {0.5f, 0, d.z};
        Strike(d, 0.0f);
        EXPECT_EQ(d.victim->Hits().size(), 1u) << c.what << ": the generic hit event first";
        EXPECT_EQ(projectile.kills, c.kills) << c.what;
        EXPECT_EQ(projectile.bombHits, c.bombHits) << c.what;
        EXPECT_EQ(s_attackerHits.size(), c.attackerHurt ? 1u : 0u) << c.what;
        if (c.attackerHurt && !s_attackerHits.empty())
        {
            // The attack itself deals 9, so 12 shows that the attacker is hurt by the puck and not
            // by its own blow.
            EXPECT_FLOAT_EQ(s_attackerHits[0], 12.0f) << c.what << ": the puck's explosive damage";
        }
    }
}

} // namespace zCombatTest

namespace zCombatTest {

// The shakes set and the emitters started.
class RecordingRumble : public zRumbleEmittersStandIn
{
public:
    void SetShakeMagnitude(xBase* emitter, float magnitude) override { shakes.push_back({emitter, magnitude}); }
    // Besides recording the emitter, this checks on each start that the first viewport and port
    // are used.
    void Add(unsigned viewport, int port, xBase* emitter) override
    {
        started.push_back(emitter);
        EXPECT_EQ(viewport, 0u);
        EXPECT_EQ(port, 0);
    }
    std::vector<std::pair<xBase*, float>> shakes;
    std::vector<xBase*> started;
};

// Adds a rumble recorder and a live emitter to the hero's fixture, so the strength of a shake can
// be checked against the distance between the attacker and the hero.
class RumbleAttacks : public HeroAttacks
{
protected:
    static constexpr uint64_t kEmitter = 0x7700;
    static constexpr uint32_t kNPCBody = 56;

    void SetUp() override
    {
        HeroAttacks::SetUp();
        g_rumbleEmitters.Install(&rumble);
        Util::RTTID_TableInit();
        // A bare counter serves as the emitter: the recorder keeps its address and never calls it.
        // The record has to be there before Activate can find it.
        assets.Record(kEmitter, "Counter", nlohmann::json::object());
        emitter = static_cast<xBase*>(assets.Activate<World::Entity>(kEmitter));
    }
    void TearDown() override
    {
        g_rumbleEmitters.Install(nullptr);
        HeroAttacks::TearDown();
    }
    // A hammer attack whose rumble starts at 0.5 s: shake 0.2 to 1.0 between
    // the near distance 5 and the far distance `far`.
    static zCombatAttack Hammer(float far, Sext::eHitSource source = eHitSourceHAMMER_ATTACK)
    {
        zCombatAttack attack = Attack();
        attack.source = source;
        // In order: the start time, the emitter, the shake at the near distance, the shake at the
        // far distance, the near distance and the far distance.
        attack.rumbleEffect = {0.5f, kEmitter, 1.0f, 0.2f, 5.0f, far};
        return attack;
    }
    // Runs the attack of `owner` (its type given) across the rumble's start with
    // the hero `distance` away along x; the shakes set.
    std::vector<float> Swing(zCombat& combat, uint32_t ownerType, float distance)
    {
        // Swings happen at height 50, and the hero below is made without collision, so the blow
        // meets nothing and the rumble alone is seen.
        xEnt* owner = Attacker({0, 50, 0});
        owner->baseType = ownerType;
        // A player attacker goes into slot 1, because slot 0 belongs to the hero from whom the
        // distance is measured.
        if (ownerType == kPlayerOGType)
            players.players[1] = owner;
        xEnt* heroEnt = Make(Asset(nlohmann::json::object()), 0, XENT_COLLTYPE_NONE);
        heroEnt->Model()->Mat.pos = {distance, 50, 0};
        players.players[0] = heroEnt;
        rumble.shakes.clear();
        rumble.started.clear();
        // Neither frame's time, 0.4 nor 0.45, reaches the rumble's start at 0.5 by itself; the
        // step of 0.1 carries the attack across it.
        Frame(combat, owner, &starts, 0.4f, {0, 50, 0}, 0.1f);
        Frame(combat, owner, &starts, 0.45f, {0, 50, 0}, 0.1f);
        std::vector<float> shakes;
        for (const auto& [who, magnitude] : rumble.shakes)
        {
            EXPECT_EQ(who, emitter);
            shakes.push_back(magnitude);
        }
        // Exactly one start over both frames, and it is checked even for attacks that set no
        // shake.
        EXPECT_EQ(rumble.started, std::vector<xBase*>{emitter});
        players.players[1] = nullptr;
        return shakes;
    }

    RecordingRumble rumble;
    xBase* emitter = nullptr;
};

TEST_F(RumbleAttacks, AnNPCsHammerShakesByTheHerosDistanceAndAZeroRangeDividesByNothing)
{
    ASSERT_NE(emitter, nullptr) << assets.reports;
    // Between the distances the shake falls in a straight line: at 10, half way from 5 to 15, it
    // is 1.0 less half of 0.8, so 0.6. Outside it is held at the nearer end. With both distances 5
    // the fraction would be 0/0 at 5; there the shake is 1.0 up to 5 and 0.2 beyond.
    const struct
    {
        const char* what;
        float far, distance, shake;
    } cases[] = {
        {"at the near distance", 15.0f, 5.0f, 1.0f},
        {"half way", 15.0f, 10.0f, 0.6f},
        {"beyond the far distance", 15.0f, 20.0f, 0.2f},
        {"inside the near distance", 15.0f, 2.0f, 1.0f},
        {"no range: at the near distance", 5.0f, 5.0f, 1.0f},
        {"no range: inside", 5.0f, 4.0f, 1.0f},
        {"no range: beyond", 5.0f, 5.5f, 0.2f},
    };
    for (const auto& c : cases)
    {
        // The range is static and kept from the first attack that sets it, so without this the
        // second case and those after it would be measured with an earlier range.
        zCombat::hammerRumbleRange.reset(); // each case is a run of its own
        const std::vector<zCombatAttack> table = {Hammer(c.far)};
        zCombat combat = Combat(table);
        const std::vector<float> shakes = Swing(combat, kNPCBody, c.distance);
        ASSERT_EQ(shakes.size(), 1u) << c.what;
        EXPECT_NEAR(shakes[0], c.shake, 1e-5f) << c.what;
        EXPECT_TRUE(std::isfinite(shakes[0])) << c.what;
    }
}

TEST_F(RumbleAttacks, TheRangeIsTakenFromTheFirstAttackAndPlayersAndOtherBlowsShakeTheirWay)
{
    ASSERT_NE(emitter, nullptr) << assets.reports;
    const std::vector<zCombatAttack> table = {Hammer(15.0f)};
    zCombat first = Combat(table);
    EXPECT_EQ(Swing(first, kNPCBody, 10.0f), std::vector<float>{0.6f});
    const std::vector<zCombatAttack> narrow = {Hammer(5.0f)};
    // By its own range of 5 to 5 a hero at distance 10 would feel 0.2. The 0.6 shows that 5 to 15
    // is still in force.
    zCombat second = Combat(narrow);
    EXPECT_EQ(Swing(second, kNPCBody, 10.0f), std::vector<float>{0.6f}) << "the first attack's range stays";

    // The same attack at the same distance: a player's swing shakes by 0.15, below even the far
    // value of 0.2, so the distance rule does not apply to it.
    zCombat player = Combat(table);
    EXPECT_EQ(Swing(player, kPlayerOGType, 10.0f), std::vector<float>{0.15f});
    // An empty list of shakes does not mean that no rumble ran: Swing has already checked that the
    // emitter was started once.
    const std::vector<zCombatAttack> spin = {Hammer(15.0f, eHitSourceSPIN_ATTACK)};
    zCombat spinner = Combat(spin);
    EXPECT_TRUE(Swing(spinner, kNPCBody, 10.0f).empty()) << "only hammer blows shake; the emitter still starts";
}

} // namespace zCombatTest

namespace zCombatTest {

// Players that take every hit and keep the records; the attacking player's
// attack id.
class RecordingPlayers : public zPlayerCombatStandIn
{
public:
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        // The record is kept by value, so the test can read it after the frame that passed it has
        // ended.
        taken.push_back({player, info});
        return true;
    }
    // A number that no other part of the test uses, so finding it in a record shows that the id
    // was asked of the player service.
    int AttackID(const xBase*) override { return 42; }

    std::vector<std::pair<xBase*, zCombatDamageInfo>> taken;
};

TEST_F(Attacks, AnEntityHitCarriesItsKnockBackReactionFlagAndThePlayersAttackID)
{
    RecordingPlayers recording;
    g_playerCombat.Install(&recording);
    // Impact sets the knock-back flag by its size and not by its sign: 3 and -2 set it, 0.000005
    // falls below the threshold. The attack id is -1 unless the attacker is a player.
    const struct
    {
        const char* what;
        float impact;
        uint16_t attackFlags;
        bool attackerIsPlayer;
        int32_t flags;
        int32_t attackID;
    } cases[] = {
        {"a knock-back", 3.0f, 0, false, zCombatDamage_Knockback, -1},
        {"an impact too small to push", 0.000005f, 0, false, 0, -1},
        {"a push back", -2.0f, 0, false, zCombatDamage_Knockback, -1},
        {"no reaction", 0.0f, zCombatAttack_NoReaction, false, zCombatDamage_NoReaction, -1},
        {"a player's attack", 0.0f, 0, true, 0, 42},
    };
    for (const auto& c : cases)
    {
        zCombatAttack attack = Attack();
        attack.impact = c.impact;
        attack.flags = c.attackFlags;
        attack.source = eHitSourceENEMY_HEAVY;
        // The player type together with the entity flag on the next line sends the hit to the
        // player service, where it is recorded, and not out as a plain event.
        Duel& d = Start(attack, kPlayerOGType);
        d.victim->baseFlags |= XBASE_ENTITY;
        if (c.attackerIsPlayer)
            d.attacker->baseType = kPlayerOGType;
        recording.taken.clear();
        // The attacker a little back, so that its centre and the contact differ.
        Frame(d.combat, d.attacker, &starts, 0.0f, {-0.2f, 0, d.z});
        // The next line reads the first record, so the test has to stop here if there is none.
        ASSERT_EQ(recording.taken.size(), 1u) << c.what;
        const auto& [player, info] = recording.taken[0];
        EXPECT_EQ(player, d.victim) << c.what;
        EXPECT_EQ(info.from, d.attacker) << c.what;
        EXPECT_FLOAT_EQ(info.damage, 9.0f) << c.what;
        EXPECT_EQ(info.source, eHitSourceENEMY_HEAVY) << c.what;
        EXPECT_EQ(info.flags, c.flags) << c.what;
        EXPECT_EQ(info.attackID, c.attackID) << c.what;
        // The push is a unit direction times the impact, so its length is the size of the impact:
        // 3 for 3, and 2 for -2.
        EXPECT_NEAR(info.knockback.length(), c.flags & zCombatDamage_Knockback ? std::fabs(c.impact) : 0.0f, 1e-4f)
            << c.what;
        if (c.flags & zCombatDamage_Knockback)
        {
            // The victim stands on the +x side of the attacker. An impact of 3 pushes it towards
            // +x and -2 pulls it towards -x; multiplied by the impact, both come out positive.
            EXPECT_GT(info.knockback.x * c.impact, 0.0f) << c.what << ": along the line from the attacker";
        }
        EXPECT_LT(std::fabs(info.hitLocation.z - d.z), 1.0f) << c.what << ": the contact lies at the duel";
    }
    // The service is a local of this test, so it is taken out before it goes out of scope.
    g_playerCombat.Install(nullptr);
}

} // namespace zCombatTest

namespace zCombatTest {

TEST_F(HeroAttacks, TheHammerIsToldOfABossButOfNoOtherNPC)
{
    const struct
    {
        const char* what;
        bool boss;
        size_t reported;
    } cases[] = {{"a boss", true, 1}, {"an ordinary NPC", false, 0}};
    for (const auto& c : cases)
    {
        const Sext::NPCTemplate& stored = Template({{"IsBoss", c.boss}});
        zNPCTemplate npcTemplate;
        npcTemplate.templateAsset = &stored;
        // The difference of the addresses is the case's index, which puts the two NPCs at z 0 and
        // 30, out of each other's reach.
        zNPCBase* npc = NPC(&stored, {0.6f, 0, 30.0f * float(&c - cases)});
        npc->npcTemplate = &npcTemplate;
        const std::vector<zCombatAttack> table = {Attack()};
        zCombat combat = Combat(table);
        // Raised by 0.9 so that the sphere meets the body of an NPC standing at height 0.
        const xVec3 at{0, 0.9f, 30.0f * float(&c - cases)};
        xEnt* attacker = Attacker(at);
        attacker->baseType = kPlayerOGType;
        players.players[0] = attacker;
        players.action = kQXActionHammerAttack;
        hero.reported.clear();
        Frame(combat, attacker, &starts, 0.0f, at);
        // Checked in both cases, so that a missing report for the ordinary NPC cannot be mistaken
        // for a blow that missed.
        EXPECT_EQ(combat.hitObjectCount, 1) << c.what << ": its body is hit";
        EXPECT_EQ(hero.reported.size(), c.reported) << c.what;
        if (!hero.reported.empty())
        {
            // The hammer is told of the NPC's entity, not of the NPC object that drives it.
            EXPECT_EQ(hero.reported[0], npc->npcEntity) << c.what;
        }
        // The template is a local of this pass through the loop, while the NPC lives on until the
        // world is taken down.
        npc->npcTemplate = nullptr;
    }
}

} // namespace zCombatTest

namespace zCombatTest {

// NPC victims with a combat component: hits count on an active hit spot struck
// from within its cone, or anywhere while the hit profile is 0.
class NPCVictims : public HeroAttacks
{
protected:
    void TearDown() override
    {
        // The components belong to this fixture, so the NPCs let go of them before the base class
        // takes the NPCs down.
        for (zNPCBase* npc : npcs)
            npc->npcCombat = nullptr;
        HeroAttacks::TearDown();
    }
    // An NPC standing at `at` with a combat component.
    zNPCBase* Fighter(const xVec3& at, const Sext::NPCTemplate* stored)
    {
        zNPCBase* npc = NPC(stored, at);
        // Held by pointer so that its address, which the NPC keeps, stays the same when another
        // fighter is added.
        combats.emplace_back(std::make_unique<zNPCCombat>());
        zNPCCombat& component = *combats.back();
        npc->npcCombat = &component;
        // The link runs both ways: the NPC finds its component, and the component finds the NPC it
        // fights for.
        component.owner = npc;
        return npc;
    }

    std::vector<std::unique_ptr<zNPCCombat>> combats;
};

TEST_F(NPCVictims, ABlowCountsOnAnActiveSpotFromWithinItsConeOrAnywhereWithProfileZero)
{
    const Sext::NPCTemplate& stored = Template({{"IsBoss", true}});
    zNPCTemplate npcTemplate;
    npcTemplate.templateAsset = &stored;
    zNPCBase* npc = Fighter({0, 0, 0}, &stored);
    npc->npcTemplate = &npcTemplate;
    zNPCEntity* body = npc->npcEntity;
    // A reference into the component itself, which the fixture owns, so it stays good when the
    // NPC's pointer is cleared near the end.
    zCombat& victim = npc->npcCombat->baseCombat;

    // A spot phantom of the victim: active, facing +x with a 60 degree cone.
    hkpSimpleShapePhantom* spotPhantom = nullptr;
    {
        auto* sphere = new hkpSphereShape(0.3f);
        spotPhantom = new hkpSimpleShapePhantom(sphere, hkTransform::getIdentity(), eTriggersLayer);
        // The phantom holds its own reference to the shape, so giving up the creator's leaves the
        // phantom as the one owner and the shape goes when it does.
        sphere->removeReference();
        // This property tells the spot from the NPC's ordinary body. The body used for the blows
        // beside the spots does not have it.
        spotPhantom->addProperty(kHavokPropertyHitSpot, hkpPropertyValue{1});
    }
    // Put together by hand and never updated, so its direction and active mark stay exactly as set
    // here. A cosine of 0.5 is the 60 degree cone.
    zCombatHitSpot spot{};
    spot.owner = body;
    spot.active = true;
    spot.direction = {1, 0, 0};
    spot.cosAngle = 0.5f;
    spot.havokPhantom = spotPhantom;
    victim.hitSpots = &spot;
    victim.hitSpotCount = 1;

    xEnt* hero_ = Attacker({-2, 0, 0});
    hero_->baseType = kPlayerOGType;
    players.players[0] = hero_;
    const hkpWorldObject* proxyBody = body->GetPhantomObject(); // its body, without the mark
    // Against the direction (1, 0, 0) the normal (0.9, 0.1, 0) gives 0.9, inside the cone's 0.5,
    // and (0, 1, 0) gives 0, outside. A hammer blow that does not count is reported by this check
    // itself; one that counts is not reported here.
    const struct
    {
        const char* what;
        bool onSpot;
        xVec3 normal;
        uint16_t profile;
        int action;
        bool counts;
        size_t reported;
    } cases[] = {
        {"on the spot from within its cone", true, {0.9f, 0.1f, 0}, 1, -1, true, 0},
        {"on the spot from outside its cone", true, {0, 1, 0}, 1, -1, false, 0},
        {"beside the spots with profile 1", false, {1, 0, 0}, 1, -1, false, 0},
        {"beside the spots with profile 0", false, {1, 0, 0}, 0, -1, true, 0},
        {"a hammer blow beside the spots of a boss", false, {1, 0, 0}, 1, kQXActionHammerAttack, false, 1},
        {"a counted hammer blow", true, {1, 0, 0}, 1, kQXActionHammerAttack, true, 0},
    };
    // Left empty: what decides is the victim's combat object and its spots, not the attacker's
    // table.
    zCombat attacker{};
    for (const auto& c : cases)
    {
        victim.hitProfile = c.profile;
        players.action = c.action;
        hero.reported.clear();
        EXPECT_EQ(attacker.CheckHitValid(hero_, c.onSpot ? spotPhantom : proxyBody, body, {0, 1, 0}, c.normal),
                  c.counts)
            << c.what;
        EXPECT_EQ(hero.reported.size(), c.reported) << c.what;
    }
    // An NPC without a combat component, and any other object, always count.
    npc->npcCombat = nullptr;
    // The normal (0, 1, 0) failed the cone test above, so the hit counts here because no component
    // is left to judge it.
    EXPECT_TRUE(attacker.CheckHitValid(hero_, proxyBody, body, {0, 1, 0}, {0, 1, 0}));
    HitRecorder object;
    // Even the marked phantom counts when the object struck is no NPC: the kind of object is
    // looked at before the spot.
    EXPECT_TRUE(attacker.CheckHitValid(hero_, spotPhantom, &object, {0, 1, 0}, {0, 1, 0}));
    npc->npcTemplate = nullptr;
    // Gives back the reference from its creation; the phantom was never added to the world, so
    // this frees it.
    spotPhantom->removeReference();
}

TEST_F(NPCVictims, APlayersSpinOnASpinningNPCClashesBothWays)
{
    static std::vector<uint32_t> s_attackerEvents;
    // Both the plain and the miniboss spin count as spinning. The attacker has to be a player:
    // with the same spin and the same NPC state, an attacker of type 0 causes no clash.
    const struct
    {
        const char* what;
        Sext::eRPSAttackTypes state;
        bool attackerIsPlayer;
        bool clash;
    } cases[] = {
        {"a spinning NPC", Sext::eRPSAttackTypes::eRPSAttackType_Spin, true, true},
        {"a spinning miniboss", Sext::eRPSAttackTypes::eRPSAttackType_Miniboss_Spin, true, true},
        {"a hammering NPC", Sext::eRPSAttackTypes::eRPSAttackType_Hammer, true, false},
        {"struck by another NPC", Sext::eRPSAttackTypes::eRPSAttackType_Spin, false, false},
    };
    const Sext::NPCTemplate& stored = Template();
    float z = 0.0f;
    for (const auto& c : cases)
    {
        zNPCBase* npc = Fighter({0.6f, 0, z}, &stored);
        // The NPC's state is read from its component, where a hero's comes from the hero service.
        npc->npcCombat->attackState = c.state;
        static std::vector<uint32_t>* events = &s_attackerEvents;
        zCombatAttack attack = Attack();
        attack.source = eHitSourceSPIN_ATTACK;
        const std::vector<zCombatAttack> table = {attack};
        zCombat combat = Combat(table);
        const xVec3 at{0, 0.9f, z};
        xEnt* attacker = Attacker(at);
        attacker->baseType = c.attackerIsPlayer ? kPlayerOGType : 0;
        attacker->baseFlags |= XBASE_ENABLED;
        attacker->eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny*) {
            events->push_back(event);
            return 0;
        };
        s_attackerEvents.clear();
        Frame(combat, attacker, &starts, 0.0f, at);
        // The blow lands in each case, so a missing clash comes from the rule and not from a miss.
        EXPECT_EQ(combat.hitObjectCount, 1) << c.what;
        // The whole list is searched, since the clash need not be the first event the attacker
        // gets here.
        const bool told = std::find(s_attackerEvents.begin(), s_attackerEvents.end(), 0x9D9D3842u) != s_attackerEvents.end();
        EXPECT_EQ(told, c.clash) << c.what;
        // Each case gets its own stretch of ground, so the NPCs of earlier cases stay out of
        // reach.
        z += 30.0f;
    }
}

} // namespace zCombatTest
