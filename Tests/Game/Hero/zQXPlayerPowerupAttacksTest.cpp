// The power-up attacks: their attack entries, the checks that need the look
// to match the power-up, the hammer's lunge into each smash and splash out of
// it, the walking hammer's alternating sides, the jump out of the hammer and
// puck forms and the return on landing (none for the spin), and the spin's
// glide off the floor.
#include "Tests/Game/Hero/HeroHoseFixture.h"

#include "Core/x/xStrHash.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QXPowerupAttacksTests {
namespace {

using namespace HeroActionTests;

using Fixtures::TransitionRow;

class zQXPlayerPowerupAttacksTest : public HeroHoseWorld
{
protected:
    // Sets power-up and look together, the matched pair the attack checks require. Tests that need
    // a mismatch write the two fields separately.
    void Wear(QXPowerupState p)
    {
        hero->powerupState = hero->powerupModelState = p;
    }
    // True when a row in either the state's own list or its defaults names the destination
    // exactly. It shows that the transition exists, not that its condition would pass at this
    // moment.
    static bool Leads(const Fixtures::StateTransitions& lists, const std::string& to)
    {
        const auto has = [&](const std::vector<TransitionRow>& rows) {
            return std::any_of(rows.begin(), rows.end(), [&](const TransitionRow& r) { return r.dest == to; });
        };
        return has(lists.list) || has(lists.defaults);
    }
};

TEST_F(zQXPlayerPowerupAttacksTest, TheAttackEntriesSitOnTheirBonesWithTheirDamageAndSources)
{
    // Both calls fill the same table at fixed places, the spin at 12 and 13 and the hammer at 14
    // to 17, so neither may write over the other's entries. The bone numbers passed in must come
    // back in the same order in the hit slots.
    zCombatAttack table[zQXPlayer::kAttackStates];
    zQXPlayerSpinPowerupAttack::AddAttacks(table, 34, 40);
    zQXPlayerHammerPowerupAttack::AddAttacks(table, 63, 60, 61);
    const struct
    {
        int index;
        const char* state;
        std::vector<uint16_t> bones;
        Sext::eHitSource source;
        uint16_t flags;
        float impact;
    } cases[] = {
        {12, "SpinPowerupAttack", {34, 40}, Sext::eHitSource::eHitSourceSPIN_POWERUP_ATTACK, 0x10, 0.0f},
        {13, "SpinPowerupAttack_Moving", {34, 40}, Sext::eHitSource::eHitSourceSPIN_POWERUP_ATTACK, 0x10, 0.0f},
        {14, "HammerPowerupAttack_Idle_Hit", {63, 60, 61}, Sext::eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, 0, 1.0f},
        {15, "HammerPowerupAttack_Walk_Hit_L", {63, 60, 61}, Sext::eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, 0,
         1.0f},
        {16, "HammerPowerupAttack_Walk_Hit_R", {63, 60, 61}, Sext::eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, 0,
         1.0f},
        {17, "HammerPowerupAttack_Run_Hit", {63, 60, 61}, Sext::eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, 0, 1.0f},
    };
    for (const auto& c : cases)
    {
        const zCombatAttack& attack = table[c.index];
        EXPECT_EQ(attack.state, xStrHash(c.state)) << c.index;
        EXPECT_EQ(attack.attackStart, 0.0f);
        EXPECT_EQ(attack.attackEnd, 3.0f);
        EXPECT_EQ(attack.attackRadius, 0.5f);
        EXPECT_EQ(attack.damage, 3.0f);
        EXPECT_EQ(attack.source, c.source) << c.index;
        EXPECT_EQ(attack.flags, c.flags) << c.index;
        EXPECT_EQ(attack.impact, c.impact) << c.index;
        // Goes through all the slots, not just the used ones. For the spin, slots 0 and 1 hold 34
        // and 40, and the rest must hold kNoHitBone so that no stray bone takes part in the hit.
        for (int slot = 0; slot < kCombatHitBones; ++slot)
        {
            const hitBoneInfo& bone = attack.hitBones[slot];
            if (size_t(slot) < c.bones.size())
            {
                EXPECT_EQ(bone.bone, c.bones[slot]) << c.index << " slot " << slot;
                EXPECT_EQ(bone.radius, 0.5f);
                EXPECT_EQ(bone.boneOffset.x, 0.0f);
            }
            else
            {
                EXPECT_EQ(bone.bone, kNoHitBone) << c.index << " slot " << slot;
            }
        }
    }
}

TEST_F(zQXPlayerPowerupAttacksTest, EachAttackRunsOnlyWhileTheLookMatchesThePowerup)
{
    MakeHero();
    auto& spin = hero->actions.spinPowerupAttack;
    auto& hammer = hero->actions.hammerPowerupAttack;
    auto& puck = hero->actions.puckPowerupAttack;
    // The first three rows match and allow exactly one attack. The others show that neither half
    // is enough: a power-up without its look fails, a look without its power-up fails, and Puck
    // with the HammerIn look passes for neither form.
    const struct
    {
        QXPowerupState state, look;
        bool spins, hammers, shoots;
    } cases[] = {
        {ePowerup_Spin, ePowerup_Spin, true, false, false},
        {ePowerup_Hammer, ePowerup_Hammer, false, true, false},
        {ePowerup_Puck, ePowerup_Puck, false, false, true},
        {ePowerup_Spin, ePowerup_None, false, false, false},
        {ePowerup_Hammer, ePowerup_None, false, false, false},
        {ePowerup_Puck, ePowerup_HammerIn, false, false, false},
        {ePowerup_None, ePowerup_Puck, false, false, false},
    };
    for (const auto& c : cases)
    {
        hero->powerupState = c.state;
        hero->powerupModelState = c.look;
        EXPECT_EQ(spin.SpinPowerupCheck(), c.spins) << c.state << "/" << c.look;
        EXPECT_EQ(hammer.PowerupCheck(), c.hammers) << c.state << "/" << c.look;
        EXPECT_EQ(puck.PowerupCheck(), c.shoots) << c.state << "/" << c.look;
    }

    // Landing returns the hammer and puck forms to their attack, standing or moving.
    Give({"HammerPowerupAttack_Idle_Lift", "HammerPowerupAttack_Run_Lift", "PuckPowerupAttack_Idle_Charge",
          "PuckPowerupAttack_Run_Charge"},
         10);
    // The stick's magnitude alone picks the variant, since the direction is the same in all rows:
    // 0 gives the idle state and 1 the running one.
    const struct
    {
        QXPowerupState look;
        float stick;
        const char* state;
    } landings[] = {
        {ePowerup_Hammer, 0.0f, "HammerPowerupAttack_Idle_Lift"},
        {ePowerup_Hammer, 1.0f, "HammerPowerupAttack_Run_Lift"},
        {ePowerup_Puck, 0.0f, "PuckPowerupAttack_Idle_Charge"},
        {ePowerup_Puck, 1.0f, "PuckPowerupAttack_Run_Charge"},
    };
    for (const auto& l : landings)
    {
        Wear(l.look);
        input.magnitude = l.stick;
        input.direction = {0.0f, 1.0f};
        Enter("LandIdle01");
        EXPECT_EQ(Choose(), l.state) << l.look << " stick " << l.stick;
        EXPECT_EQ(hero->attackState, l.look == ePowerup_Hammer ? Sext::eRPSAttackTypes::eRPSAttackType_Hammer
                                                                 : Sext::eRPSAttackTypes::eRPSAttackType_Puck);
        // The look off: the landing no longer leads into it.
        hero->powerupModelState = ePowerup_None;
        // The landing is entered again because Choose has already moved on to the attack. Only the
        // look was cleared, so the power-up is still set, and the refusal comes from the mismatch.
        Enter("LandIdle01");
        EXPECT_NE(Choose(), l.state) << "look off: " << l.look;
    }
    input.magnitude = 0.0f;
}

TEST_F(zQXPlayerPowerupAttacksTest, EachSmashLungesForwardAndEachReturnToTheLiftThrowsTheSplash)
{
    MakeHero();
    Wear(ePowerup_Hammer);
    Give({"HammerPowerupAttack_Idle_Lift", "HammerPowerupAttack_Idle_Hit", "HammerPowerupAttack_Walk_Lift_L",
          "HammerPowerupAttack_Walk_Lift_R", "HammerPowerupAttack_Walk_Hit_L", "HammerPowerupAttack_Walk_Hit_R"},
         10);
    // A position away from the origin, with the hero facing along z, lets the splash check prove
    // that both are used: z 2 plus one ahead gives 3, while x stays 1.
    hero->Model()->Mat.pos = {1.0f, 0.0f, 2.0f};
    hero->Model()->Mat.at = {0.0f, 0.0f, 1.0f};
    Enter("HammerPowerupAttack_Idle_Lift");
    // Zeroed after entering the lift, so that the 5.62 read next comes from the step into the
    // smash alone.
    hero->accumulatedExternalVelocity = {0, 0, 0};
    EXPECT_EQ(PlayOn(), "HammerPowerupAttack_Idle_Hit");
    EXPECT_NEAR(hero->accumulatedExternalVelocity.z, 5.62f, 1e-5f);
    EXPECT_TRUE(explosions.explosions.empty()) << "no splash on the way in";

    EXPECT_EQ(PlayOn(), "HammerPowerupAttack_Idle_Lift");
    // Must stop the test when the count is wrong, as the next line takes the first element.
    ASSERT_EQ(explosions.explosions.size(), 1u);
    const auto& splash = explosions.explosions[0];
    EXPECT_EQ(splash.source, hero);
    EXPECT_NEAR(splash.centre.x, 1.0f, 1e-6f);
    EXPECT_NEAR(splash.centre.z, 3.0f, 1e-6f) << "one ahead of the hero";
    EXPECT_EQ(splash.radius, 2.0f);
    EXPECT_EQ(splash.playerDamage, 0.0f);
    EXPECT_EQ(splash.objectDamage, 1.0f);
    EXPECT_EQ(splash.npcDamage, 1.0f);
    EXPECT_EQ(splash.away, 15.0f);
    EXPECT_EQ(splash.up, 7.5f);
    EXPECT_EQ(splash.hitSource, Sext::eHitSource::eHitSourceSPLASH_HAMMER);
    EXPECT_EQ(splash.flags, 1u);
    // Nothing in the test has cleared the velocity since the smash, so a second lunge added on the
    // way out would show as 11.24.
    EXPECT_NEAR(hero->accumulatedExternalVelocity.z, 5.62f, 1e-5f) << "no lunge on the way out";

    // Walking: lift left, smash right, lift right, smash left, lift left.
    input.magnitude = (hero->GetWalkStartMag() + hero->GetRunStartMag()) / 2;
    // With the magnitude set halfway between the walk and run thresholds, this keeps the hammer in
    // its walking states rather than the idle or running ones.
    input.direction = {0.0f, 1.0f};
    Enter("HammerPowerupAttack_Walk_Lift_L");
    std::vector<std::string> walk{StateName()};
    // The side changes between a lift and its smash, not between a smash and the next lift, so it
    // takes four steps to come back to the left lift. Two of the five states collected are
    // smashes.
    for (int i = 0; i < 4; ++i)
        walk.push_back(PlayOn());
    EXPECT_EQ(walk, (std::vector<std::string>{"HammerPowerupAttack_Walk_Lift_L", "HammerPowerupAttack_Walk_Hit_R",
                                              "HammerPowerupAttack_Walk_Lift_R", "HammerPowerupAttack_Walk_Hit_L",
                                              "HammerPowerupAttack_Walk_Lift_L"}));
    // The list still holds the splash from the idle smash, so the two walking ones bring it to
    // three.
    EXPECT_EQ(explosions.explosions.size(), 3u) << "a splash after each smash";
    input.magnitude = 0.0f;
}

TEST_F(zQXPlayerPowerupAttacksTest, EachChargeToShotFiresAFanOfThreePucksWhateverTheAmmunitionOrCooldown)
{
    MakeHero();
    Wear(ePowerup_Puck);
    constexpr uint64_t kPuckAsset = 0xA871000000000002ull;
    assets.Record(kPuckAsset, "ProjectileAsset", {{"launchSpeed", 16.0}});
    Name(kPuckAsset, "TumbelZunt_Puck_Powerup_Ref");
    // Remembered rather than assumed, so the check at the end holds whatever ammunition the hero
    // starts with.
    const int ammo = hero->GetPuckAmmo();
    hero->puckCooldownTimer = 1.0f; // and a cooldown running
    Give({"PuckPowerupAttack_Idle_Charge", "PuckPowerupAttack_Idle_Shoot"}, 10);
    Enter("PuckPowerupAttack_Idle_Charge");
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Puck);
    // The second round shows that the cycle repeats with the cooldown still set. Launches add up
    // across rounds, so the expected totals are 3 and then 6.
    for (int shot = 1; shot <= 2; ++shot)
    {
        EXPECT_EQ(PlayOn(), "PuckPowerupAttack_Idle_Shoot");
        ASSERT_EQ(explosions.launches.size(), 3u * shot) << "shot " << shot;
        std::vector<float> degrees;
        // Looks at the newest three launches only. The subtraction is unsigned and would wrap with
        // fewer than three, which the assertion above rules out.
        for (size_t i = explosions.launches.size() - 3; i < explosions.launches.size(); ++i)
        {
            const xVec3& d = explosions.launches[i].direction;
            EXPECT_EQ(explosions.launches[i].owner, hero);
            // The angle in the horizontal plane, measured from straight ahead along z and positive
            // towards x; height is ignored. A direction of x 0.2588 and z 0.9659 gives 15 degrees.
            degrees.push_back(std::atan2(d.x, d.z) * 180.0f / 3.14159265f);
        }
        // Sorted so that the fan is checked by its angles and not by the order in which the three
        // were launched.
        std::sort(degrees.begin(), degrees.end());
        EXPECT_NEAR(degrees[0], -15.0f, 1e-3f);
        EXPECT_NEAR(degrees[1], 0.0f, 1e-3f);
        EXPECT_NEAR(degrees[2], 15.0f, 1e-3f);
        EXPECT_EQ(PlayOn(), "PuckPowerupAttack_Idle_Charge");
        // The total is unchanged by the return, so the pucks leave on the way into the shoot state
        // and a full cycle costs one fan.
        EXPECT_EQ(explosions.launches.size(), 3u * shot) << "nothing back to the charge";
    }
    EXPECT_EQ(hero->GetPuckAmmo(), ammo) << "no ammunition spent";
    EXPECT_EQ(hero->puckCooldownTimer, 1.0f);
}

TEST_F(zQXPlayerPowerupAttacksTest, TheHammerAndPuckFormsJumpOutButTheSpinNeverJumps)
{
    MakeHero();
    // Either jump start counts, standing or moving. The lists are read from the animation table
    // without playing anything, so the hero's current power-up does not need to match the state
    // asked about.
    const auto jumps = [&](const char* state) {
        const Fixtures::StateTransitions lists = Fixtures::TransitionsOf(hero->playerAnimTable, state);
        return Leads(lists, "JumpStartIdle01") || Leads(lists, "JumpStartMoving01");
    };
    for (const char* state : {"HammerPowerupAttack_Idle_Lift", "HammerPowerupAttack_Run_Hit",
                              "PuckPowerupAttack_Idle_Charge", "PuckPowerupAttack_Walk_Shoot_R"})
    {
        EXPECT_TRUE(jumps(state)) << state;
        // The way out through LosePowerup is needed from the attack states too, or a hero caught
        // in mid-attack could not drop the form from there. The spin is held to the same rule
        // below, though it has no jump.
        EXPECT_TRUE(Leads(Fixtures::TransitionsOf(hero->playerAnimTable, state), "LosePowerup")) << state;
    }
    for (const char* state : {"SpinPowerupAttack", "SpinPowerupAttack_Moving"})
    {
        EXPECT_FALSE(jumps(state)) << state;
        EXPECT_TRUE(Leads(Fixtures::TransitionsOf(hero->playerAnimTable, state), "LosePowerup")) << state;
    }
}

TEST_F(zQXPlayerPowerupAttacksTest, TheSpinHoldsItsFallNearOneAndAHalfOffTheFloor)
{
    MakeHero();
    Wear(ePowerup_Spin);
    Enter("SpinPowerupAttack");
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Spin);
    // Cleared after entering the attack, so that Move sees a hero with neither floor contact nor
    // ground support.
    hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    // The fall moves towards -1.5 by at most 1.0 in a step of 0.05 s, that is 20 per second, and
    // does not overshoot. From 0 it reaches -1, and from -5 it slows to -4. From -1.4 or -1.6 the
    // gap is smaller than a step, so it lands on -1.5.
    const struct
    {
        float from, to;
    } cases[] = {{0.0f, -1.0f}, {-1.4f, -1.5f}, {-5.0f, -4.0f}, {-1.6f, -1.5f}};
    for (const auto& c : cases)
    {
        // Written afresh for each row, so the result depends on one step and not on the row
        // before.
        hero->frame->vel.y = c.from;
        hero->actions.spinPowerupAttack.Move(&scene, 0.05f, hero->frame);
        EXPECT_NEAR(hero->frame->vel.y, c.to, 1e-5f) << "from " << c.from;
        EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    }
    // Entering another state ends the attack, and it is this end that must give vertical motion
    // back. The flag was still set after the last Move.
    Enter("Idle01");
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) << "cleared at the end";
}

} // namespace
} // namespace QXPowerupAttacksTests
