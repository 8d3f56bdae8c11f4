// The hero's hammer attack on the hero of the action harness: the recoil by
// the hit's height and direction on the ground and in the air, the medium
// recoil's wait for the smash's time, a breakable object in the recoil box
// turning the swing into one that never recoils, level geometry in the box
// skipped, the recoil reaching combat through the hero's seam, the splash of
// both forms through a recording sphere damage, the attack count's wrap and
// the air swing's fall.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xBaseHavok.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/xBSP.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Hero/zQXPlayerActions.h"
#include "Game/Hero/zQXPlayerHammerAttack.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"

namespace HeroActionTests {
namespace {

using Level = zQXPlayerHammerAttack::interruptLevel;

// Stands in for the world's sphere damage and keeps each call in order instead of hurting
// anything. The tests read the calls back by index, so the order in which a splash throws its
// spheres is part of what they check.
class Splashes final : public zWorldObjectCombatStandIn
{
public:
    // SphereDamage fills this by position, and six of the fields are plain floats. Moving one of
    // them without changing that list would still compile and quietly swap, say, away and up.
    struct Sphere
    {
        xBase* source;
        xVec3 centre;
        float radius, playerDamage, objectDamage, npcDamage, away, up;
        Sext::eHitSource hitSource;
        zHitTarget target;
        uint32_t flags;
    };
    void SphereDamage(xBase* source, const xVec3& centre, float radius, float playerDamage, float objectDamage,
                      float npcDamage, float away, float up, Sext::eHitSource hitSource, zHitTarget target,
                      uint32_t flags, const xVec3* normal) override
    {
        // The normal has no field in Sphere, so it is checked here, at the moment of the call: a
        // sphere must come without one.
        EXPECT_EQ(normal, nullptr);
        spheres.push_back({source, centre, radius, playerDamage, objectDamage, npcDamage, away, up, hitSource, target,
                           flags});
    }
    std::vector<Sphere> spheres;
};

class zQXPlayerHammerAttackTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        // The recorder goes in before the hero is made, so no splash of this hero can reach
        // another receiver.
        g_worldObjectCombat.Install(&splashes);
        MakeHero();
    }
    void TearDown() override
    {
        // The boxes and the recorder belong to this fixture, so both are withdrawn before the base
        // takes its world down. The service is set back to null because splashes dies with the
        // fixture.
        for (hkpRigidBody* body : bodies)
            xHavok_RemoveFromSimWorld(body);
        g_worldObjectCombat.Install(nullptr);
        HeroActionsWorld::TearDown();
    }
    // A fixed box standing for `owner` (none: level geometry without one).
    void Box(xBase* owner, const hkVector4& centre, const hkVector4& half)
    {
        // The shape takes half extents: a half of 0.3 gives a box 0.6 wide.
        auto* shape = new hkpBoxShape(half, 0.0f);
        hkpRigidBody* body =
            xHavok_CreateRigidBody(shape, hkpMotion::MOTION_FIXED, 1.0f, 0.5f, 0.0f, eFixedLayer, -1, -1, -1, 0, 0);
        // Drops the creator's own reference. From here the body keeps the shape alive, so the
        // pointer must not be used again.
        shape->removeReference();
        body->setPosition(centre);
        // The owner travels as an integer in the body's user data. A null owner is stored as 0,
        // which is how a box comes to stand for bare level geometry.
        body->setUserData(reinterpret_cast<uintptr_t>(owner));
        xHavok_AddToSimWorld(body);
        bodies.push_back(body);
    }
    zQXPlayerHammerAttack& Hammer() { return hero->actions.hammerAttack; }
    // A fresh swing that hits `object` at `hit`.
    Level Hit(xBase* object, const xVec3& hit)
    {
        // A swing that has settled its recoil ignores later hits, so the result is cleared first.
        // Without this each case would read the answer of the one before it. To test a second hit
        // in the same swing, call ReportHit directly.
        Hammer().interrupt = zQXPlayerHammerAttack::eHammerInterrupt_None;
        Hammer().ReportHit(object, hit);
        return Hammer().interrupt;
    }

    // The smash played to its end: the state that follows.
    std::string EndOfSmash()
    {
        xAnimSingle& layer = Layer();
        // Puts the layer 0.001 s before the end of its state, and the 0.002 s step that follows
        // crosses that end by 0.001 s. This way the end of the smash is reached through the
        // animation player itself. The smash must already be the layer's current state.
        xAnimPlaySetState(&layer, layer.State, layer.State->Data->Duration - 0.001f);
        xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
        return StateName();
    }

    Splashes splashes;
    std::vector<hkpRigidBody*> bodies;
};

// On the ground both direction and height count: straight ahead, 1.2 gives a high recoil, 0.5 a
// medium one and 0.1 none, while a hit from the side or behind gives none even at 1.5. The
// power-up lowers the height for a high recoil, as 0.7 shows. In the air the side hit and the low
// front hit both recoil high.
TEST_F(zQXPlayerHammerAttackTest, TheRecoilFollowsTheHitsHeightAndDirection)
{
    xBase* wall = Object(xBSP::kType, 0x6900);
    xBase* pickup = Object(75, 0x6901); // nothing that stops a hammer
    const Level none = zQXPlayerHammerAttack::eHammerInterrupt_None;
    const Level high = zQXPlayerHammerAttack::eHammerInterrupt_High;
    const Level med = zQXPlayerHammerAttack::eHammerInterrupt_Med;
    const struct
    {
        const char* what;
        // The side hit {0.8, 1.5, 0.6} has a horizontal length of 1 (0.64 + 0.36), so its dot
        // product with the hero's +z facing is exactly its z, 0.6.
        xVec3 hit; // the hero stands at the origin facing +z
        bool buffed;
        bool inAir;
        Level want;
    } cases[] = {
        {"front at 1.2", {0, 1.2f, 1}, false, false, high},
        {"front at 0.5", {0, 0.5f, 1}, false, false, med},
        {"front at 0.7 buffed", {0, 0.7f, 1}, true, false, high},
        {"front at 0.7", {0, 0.7f, 1}, false, false, med},
        {"front at 0.1", {0, 0.1f, 1}, false, false, none},
        {"side (dot 0.6) at 1.5", {0.8f, 1.5f, 0.6f}, false, false, none},
        {"behind at 1.5", {0, 1.5f, -1}, false, false, none},
        {"side in the air", {0.8f, 1.5f, 0.6f}, false, true, high},
        {"front low in the air", {0, 0.5f, 1}, false, true, high},
    };
    for (const auto& c : cases)
    {
        hero->powerupState = c.buffed ? ePowerup_Tumbelbuff : ePowerup_None;
        // Being in the air means having neither of the two flags, so both are cleared together.
        // Each case sets or clears them anew and so does not depend on the one before.
        hero->zPlayerFlags = c.inAir ? hero->zPlayerFlags & ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT)
                                     : hero->zPlayerFlags | kOnGround;
        EXPECT_EQ(Hit(wall, c.hit), c.want) << c.what;
        EXPECT_EQ(Hit(pickup, c.hit), none) << c.what << " on what cannot stop a hammer";
    }
    hero->powerupState = ePowerup_None;
    // A recoiled swing hears no more.
    hero->zPlayerFlags |= kOnGround;
    Hit(wall, {0, 1.2f, 1});
    // Taken alone, this hit at 0.5 would give a medium recoil. The result staying high shows that
    // the first recoil of a swing stands.
    Hammer().ReportHit(wall, {0, 0.5f, 1});
    EXPECT_EQ(Hammer().interrupt, high);
}

TEST_F(zQXPlayerHammerAttackTest, TheMediumRecoilWaitsForTheSmashOnTheGround)
{
    Give({"HammerAttack01", "HammerAttackRecoilMed", "HammerAttackRecoilHigh"}, 10);
    Enter("HammerAttack01");
    // The recoil is written straight into the action, so this test covers only the choice of the
    // next state, not the judging of a hit.
    Hammer().interrupt = zQXPlayerHammerAttack::eHammerInterrupt_Med;
    // At 0.15 s the smash still holds and at 0.2 s it lets go, so the wait ends somewhere after
    // the first time and no later than the second.
    xAnimPlaySetState(&Layer(), Layer().State, 0.15f);
    EXPECT_EQ(Choose(), "HammerAttack01");
    xAnimPlaySetState(&Layer(), Layer().State, 0.2f);
    EXPECT_EQ(Choose(), "HammerAttackRecoilMed");

    Enter("HammerAttack01");
    Hammer().interrupt = zQXPlayerHammerAttack::eHammerInterrupt_High;
    EXPECT_EQ(Choose(), "HammerAttackRecoilHigh") << "a high recoil at once";
}

TEST_F(zQXPlayerHammerAttackTest, ABreakableObjectInTheBoxKeepsTheSwingFromRecoilingAndGeometryIsSkipped)
{
    // The box query needs a physics world. Without one the crate could not be found, and the
    // expectations below would fail for the wrong reason.
    ASSERT_NE(xHavok_GetWorld(), nullptr);
    xBase* wall = Object(xBSP::kType, 0x6902);
    zDestructible breakable{};
    breakable.hitTypeFilter = 0x20000; // the hammer's bit
    auto* crate = xBaseNew<zPlatform>(nullptr);
    crate->baseType = crate->typeID = kTypePlatform;
    crate->baseFlags = XBASE_ENABLED | XBASE_ENTITY;
    crate->destructible = &breakable;
    // The crate spans 0.7 to 1.3 in height and 1.2 to 1.8 along z, straight in front of the hero.
    Box(crate, hkVector4(0, 1.0f, 1.5f), hkVector4(0.3f, 0.3f, 0.3f));

    Enter("HammerAttack01");
    // The same hit on the wall gives a high recoil when no crate is there, as the first test
    // shows. It is the crate in the box, not the object struck, that changes the answer.
    EXPECT_EQ(Hit(wall, {0, 1.2f, 1}), zQXPlayerHammerAttack::eHammerInterrupt_DontRecoil);
    // Reported directly, because Hit would clear the result and begin a new swing.
    Hammer().ReportHit(wall, {0, 1.5f, 1});
    EXPECT_EQ(Hammer().interrupt, zQXPlayerHammerAttack::eHammerInterrupt_DontRecoil) << "later hits never recoil";
    // The result is set but is not a recoil, so the two must not be treated as the same thing.
    EXPECT_FALSE(Hammer().HasAlreadyRecoiled());

    // A destructible the hammer cannot hurt is no reason not to recoil.
    breakable.hitTypeFilter = 0x100000; // the buffed hammer's bit only
    EXPECT_EQ(Hit(wall, {0, 1.2f, 1}), zQXPlayerHammerAttack::eHammerInterrupt_High);
    // The filter stays as it was and only the hero's form changes. The swing now carries the bit
    // that the destructible accepts.
    hero->powerupState = ePowerup_Tumbelbuff;
    EXPECT_EQ(Hit(wall, {0, 1.2f, 1}), zQXPlayerHammerAttack::eHammerInterrupt_DontRecoil);
    hero->powerupState = ePowerup_None;
    // The destructible is a local of this test, so the crate lets go of it here. It also leaves
    // the crate as a plain platform for the last case, in which its box is still in the world.
    crate->destructible = nullptr;

    // Level geometry without an owner inside the box is skipped.
    Box(nullptr, hkVector4(0, 1.0f, 2.0f), hkVector4(1, 1, 0.3f));
    // The geometry spans 1.7 to 2.3 along z and has no owner in its user data, so the search must
    // pass over a null owner without reading through it.
    EXPECT_EQ(Hit(wall, {0, 1.2f, 1}), zQXPlayerHammerAttack::eHammerInterrupt_High);
    crate->Deactivate();
}

TEST_F(zQXPlayerHammerAttackTest, CombatHearsTheRecoilThroughTheHerosSeam)
{
    // Sets up the hero's side of g_heroCombat, which the calls below go through. It is paired with
    // zQXPlayerRemove at the end.
    zQXPlayerInstall();
    xBase* wall = Object(xBSP::kType, 0x6903);
    Enter("HammerAttack01");
    EXPECT_FALSE(g_heroCombat->HammerHasAlreadyRecoiled(hero));
    g_heroCombat->HammerReportHit(hero, wall, {0, 1.2f, 1});
    EXPECT_EQ(Hammer().interrupt, zQXPlayerHammerAttack::eHammerInterrupt_High);
    EXPECT_TRUE(g_heroCombat->HammerHasAlreadyRecoiled(hero));
    // The remaining results are written by hand, so that all four are covered: high and medium
    // count as recoiled, none and the one that never recoils do not.
    Hammer().interrupt = zQXPlayerHammerAttack::eHammerInterrupt_Med;
    EXPECT_TRUE(g_heroCombat->HammerHasAlreadyRecoiled(hero));
    Hammer().interrupt = zQXPlayerHammerAttack::eHammerInterrupt_DontRecoil;
    EXPECT_FALSE(g_heroCombat->HammerHasAlreadyRecoiled(hero));
    zQXPlayerRemove();
}

TEST_F(zQXPlayerHammerAttackTest, TheSplashThrowsTwoSpheresInFrontByTheForm)
{
    World::xOGModel* model = hero->Model();
    // The model is moved off the origin so that the centres prove to be relative to it. In the
    // plain form they are expected at x 1.75 and 0.25 and z 3.3.
    model->Mat.pos = {1, 0, 2};
    const struct
    {
        QXPowerupState form;
        float forward, side, radius, objectDamage, away;
        Sext::eHitSource source;
    } cases[] = {
        {ePowerup_None, 1.3f, 0.75f, 0.75f, 0.0f, 10.0f, Sext::eHitSource::eHitSourceKNOCKBACK},
        {ePowerup_Tumbelbuff, 1.2f, 0.25f, 1.75f, 1.0f, 20.0f, Sext::eHitSource::eHitSourceSPLASHBACK},
    };
    for (const auto& c : cases)
    {
        splashes.spheres.clear();
        hero->powerupState = c.form;
        // Set to the hammer so that the callback's clearing of the attack can be seen.
        hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
        Hammer().HammerSplashCB();
        EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_None);
        // An assertion that stops the test, since the loop below indexes both spheres.
        ASSERT_EQ(splashes.spheres.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            const Splashes::Sphere& s = splashes.spheres[i];
            // The sphere on the +x side comes first.
            const float side = i == 0 ? c.side : -c.side;
            EXPECT_NEAR(s.centre.x, 1 + side, 1e-5f) << c.form;
            EXPECT_NEAR(s.centre.y, 0, 1e-5f);
            EXPECT_NEAR(s.centre.z, 2 + c.forward, 1e-5f);
            EXPECT_EQ(s.source, hero);
            EXPECT_FLOAT_EQ(s.radius, c.radius);
            EXPECT_EQ(s.playerDamage, 0.0f);
            EXPECT_FLOAT_EQ(s.objectDamage, c.objectDamage);
            // Objects and NPCs take the same damage. In the plain form it is 0, so that splash
            // only pushes, 10 away and 5 up.
            EXPECT_FLOAT_EQ(s.npcDamage, c.objectDamage);
            EXPECT_FLOAT_EQ(s.away, c.away);
            EXPECT_FLOAT_EQ(s.up, 5.0f);
            EXPECT_EQ(s.hitSource, c.source);
            EXPECT_EQ(s.target, zHT_GENERAL);
            EXPECT_EQ(s.flags, 1u);
        }
    }
    hero->powerupState = ePowerup_None;
}

TEST_F(zQXPlayerHammerAttackTest, TheSmashEndsWithTheSplashAndTheAttackCountWraps)
{
    Give({"HammerAttack01", "HammerAttackRecover01"}, 3);
    Enter("HammerAttack01");
    EXPECT_EQ(EndOfSmash(), "HammerAttackRecover01");
    // The splash comes from playing over the end of the smash; nothing in this test calls the
    // callback itself.
    EXPECT_EQ(splashes.spheres.size(), 2u);
    hero->attackID = 16000;
    // Leaving the hammer action for idle is what moves the count on. From 16000 it goes to 0, and
    // the next whole swing makes it 1, so entering the swing adds nothing.
    Enter("Idle01");
    EXPECT_EQ(hero->attackID, 0);
    Enter("HammerAttack01");
    Enter("Idle01");
    EXPECT_EQ(hero->attackID, 1);
}

TEST_F(zQXPlayerHammerAttackTest, TheAirSwingStartsDownwardAndFallsAtThirty)
{
    auto& hammer = Hammer();
    input.classic = true;
    input.pressed = zPlayerInputNS::MISCACTION_C;
    // A refused check must leave airHammer unset, although the button is pressed.
    EXPECT_FALSE(hammer.AirHammerAttackCheck()) << "on the floor";
    EXPECT_FALSE(hammer.airHammer);
    hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    EXPECT_TRUE(hammer.AirHammerAttackCheck());
    EXPECT_TRUE(hammer.airHammer);
    // The check itself starts the fall, before Move has run.
    EXPECT_FLOAT_EQ(hero->frame->vel.y, -7.0f);
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Hammer);
    hammer.Move(&scene, 0.1f, hero->frame);
    // A step of 0.1 s adds 3 downward, an acceleration of 30: -7 becomes -10.
    EXPECT_NEAR(hero->frame->vel.y, -10.0f, 1e-4f);
    hero->frame->vel.y = -29.0f;
    hammer.Move(&scene, 0.1f, hero->frame);
    // The same step from -29 would reach -32, so -30 shows the limit on the falling speed.
    EXPECT_NEAR(hero->frame->vel.y, -30.0f, 1e-4f);
    EXPECT_EQ(hammer.sideAmount, 1.0f) << "no lean without the MotionPlus";
}

TEST_F(zQXPlayerHammerAttackTest, TheSpinAndHammerEntriesCarryTheirSpheresDamageAndSources)
{
    zCombatAttack table[zQXPlayer::kAttackStates];
    zQXPlayerActions a;
    // Both actions write into one table, and their rows interleave: the spin has 0, 1, 6 and 7,
    // the hammer 2 to 5 and 8 to 11. The numbers 80 and 82 differ by 2, just as the first rows 0
    // and 2 do.
    a.spinAttack.AddAttacks(table, 80);
    a.hammerAttack.AddAttacks(table, 82);
    using Sext::eHitSource;
    const struct
    {
        int index;
        float end, radius, damage, impact;
        eHitSource source;
        uint16_t flags;
        // Only hammer rows hit level geometry, and of those 3 and 9 do not. Row 3 is also the one
        // that ends at 0.2 instead of 3.
        bool hitsBSP;
        // The plain spin has four spheres in a ring at 1.25 and one halfway out in front. The
        // buffed spin has three at 1.75, a third of a turn apart: 0.875 is half of 1.75, and 1.516
        // is 1.75 times the sine of 60 degrees. A fourth lies at half the distance in front.
        std::vector<xVec3> offsets;
    } entries[] = {
        {0, 3.0f, 0.5f, 1.0f, 0.0f, eHitSource::eHitSourceSPIN_ATTACK, 0, false,
         {{1.25f, 0, 0}, {-1.25f, 0, 0}, {0, 0, 1.25f}, {0, 0, -1.25f}, {0, 0, 0.625f}}},
        {1, 3.0f, 0.5f, 1.0f, 0.0f, eHitSource::eHitSourceSPIN_ATTACK, 0, false,
         {{1.25f, 0, 0}, {-1.25f, 0, 0}, {0, 0, 1.25f}, {0, 0, -1.25f}, {0, 0, 0.625f}}},
        {6, 3.0f, 0.5f, 2.0f, 1.0f, eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x08, false,
         {{1.75f, 0, 0}, {-0.875f, 0, -1.516f}, {-0.875f, 0, 1.516f}, {0, 0, 0.875f}}},
        {7, 3.0f, 0.5f, 2.0f, 1.0f, eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x08, false,
         {{1.75f, 0, 0}, {-0.875f, 0, -1.516f}, {-0.875f, 0, 1.516f}, {0, 0, 0.875f}}},
        {2, 3.0f, 0.75f, 1.0f, 0.0f, eHitSource::eHitSourceHAMMER_ATTACK, 0, true, {{0, -0.5f, 0}, {0, 0.35f, 0}}},
        {3, 0.2f, 0.75f, 1.0f, 0.0f, eHitSource::eHitSourceHAMMER_ATTACK, 0, false, {{0, -0.5f, 0}, {0, 0.35f, 0}}},
        {4, 3.0f, 0.75f, 1.0f, 0.0f, eHitSource::eHitSourceHAMMER_ATTACK, 0, true, {{0, -0.5f, 0}, {0, 0.35f, 0}}},
        {5, 3.0f, 0.75f, 1.0f, 0.0f, eHitSource::eHitSourceHAMMER_ATTACK, 0, true, {{0, -0.5f, 0}, {0, 0.35f, 0}}},
        {8, 3.0f, 1.0f, 2.0f, 1.0f, eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0, true,
         {{0, -0.5f, 0}, {0, 0.4f, 0.4f}}},
        {9, 3.0f, 1.0f, 2.0f, 1.0f, eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0, false,
         {{0, -0.5f, 0}, {0, 0.4f, 0.4f}}},
        {10, 3.0f, 1.0f, 2.0f, 1.0f, eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0, true,
         {{0, -0.5f, 0}, {0, 0.4f, 0.4f}}},
        {11, 3.0f, 1.0f, 2.0f, 1.0f, eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, 0, true,
         {{0, -0.5f, 0}, {0, 0.4f, 0.4f}}},
    };
    for (const auto& e : entries)
    {
        const zCombatAttack& attack = table[e.index];
        SCOPED_TRACE(e.index);
        EXPECT_EQ(attack.attackStart, 0.0f);
        EXPECT_FLOAT_EQ(attack.attackEnd, e.end);
        EXPECT_FLOAT_EQ(attack.attackRadius, e.radius);
        EXPECT_FLOAT_EQ(attack.damage, e.damage);
        EXPECT_FLOAT_EQ(attack.impact, e.impact);
        EXPECT_EQ(attack.source, e.source);
        EXPECT_EQ(attack.flags, e.flags);
        EXPECT_EQ(attack.hitsBSP, e.hitsBSP);
        EXPECT_EQ(attack.hitFilter, ePlayerLayer);
        for (size_t i = 0; i < e.offsets.size(); ++i)
        {
            EXPECT_EQ(attack.hitBones[i].radius, 0.0f) << "the entry's radius";
            EXPECT_FLOAT_EQ(attack.hitBones[i].boneOffset.x, e.offsets[i].x) << i;
            EXPECT_FLOAT_EQ(attack.hitBones[i].boneOffset.y, e.offsets[i].y) << i;
            EXPECT_FLOAT_EQ(attack.hitBones[i].boneOffset.z, e.offsets[i].z) << i;
        }
    }
}

} // namespace
} // namespace HeroActionTests
