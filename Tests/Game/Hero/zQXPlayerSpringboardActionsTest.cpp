// The hero's springboard and ledge: a trampoline of the test (a fixed box in
// the game's physics world whose contact with the hero's proxy bounces the
// hero as a trampoline's bouncer does) empties the hero of goo, keeps its link only while the proxy's
// manifold touches its body, and gates the double jump by the rise; the ledge
// climb refuses a powered-up or goo hero and holds gravity and falling time
// until it ends, stopping the ledge grab.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Engine/Physics/HavokWorld.h"
#include "Game/Hero/zQXPlayerPhysics.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Players/zInteractionQV.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpShape.h"

namespace HeroActionTests {
namespace {

// A ledge grab as the interaction manager holds it: it reports type 1 and
// notes when it is stopped.
class TestLedgeGrab : public zInteractionQV
{
public:
    TestLedgeGrab() : zInteractionQV(nullptr) {}
    uint32_t GetInteractionType() override { return 1; }
    Sext::eContextActionID GetID() override { return Sext::eContextActionID_Push; }
    void Stop(zCommonPlayer* by) override
    {
        zInteractionQV::Stop(by);
        ++stops;
    }
    int stops = 0;
};

// The trampolines of the test: a bounce links the hero to the trampoline and
// throws it up, as a trampoline's bouncer does.
class TestTrampolines : public zQXHeroWorldStandIn
{
public:
    void TrampolineBouncePlayer(xBase* trampoline, zPlayer* player, const xVec3&) override
    {
        if (zQXPlayer* hero = zQXPlayerFrom(player))
            hero->trampolineLink = trampoline;
        if (player->frame)
            player->frame->vel = {0.0f, launch, 0.0f};
        ++bounces;
    }
    float launch = 10.0f; // units a second
    int bounces = 0;
};

class zQXPlayerSpringboardActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        g_heroWorld.Install(&trampolines);
    }
    void TearDown() override
    {
        g_heroWorld.Install(nullptr);
        for (hkpRigidBody* body : bodies)
            xHavok_RemoveFromSimWorld(body);
        if (grab)
            grab->Deactivate();
        HeroActionsWorld::TearDown();
    }
    // The test's trampoline: a fixed 4 x 1 x 4 box whose top is at y = 0.
    xBase* Trampoline()
    {
        xBase* trampoline = Object(QX_RTTID_TRAMPOLINE, 0x9155);
        auto* shape = new hkpBoxShape(hkVector4(2.0f, 0.5f, 2.0f), 0.0f);
        hkpRigidBody* body =
            xHavok_CreateRigidBody(shape, hkpMotion::MOTION_FIXED, 1.0f, 0.5f, 0.0f, eFixedLayer, -1, -1, -1, 0, 0);
        shape->removeReference();
        body->setPosition(hkVector4(0.0f, -0.5f, 0.0f));
        body->setUserData(reinterpret_cast<uintptr_t>(trampoline));
        xHavok_AddToSimWorld(body);
        bodies.push_back(body);
        return trampoline;
    }
    // The hero lands on the trampoline: its proxy's listener hears the new
    // contact and the trampoline bounces it.
    void Bounce(float vy)
    {
        trampolines.launch = vy;
        ProxyAt(0.02f);
        hkpCharacterProxy* proxy = hero->characterController.GetCharacterProxy();
        ASSERT_FALSE(proxy->getManifold().empty());
        ASSERT_NE(hero->pCharacterProxyListener, nullptr);
        hero->pCharacterProxyListener->contactPointAddedCallback(proxy, proxy->getManifold()[0]);
    }
    // The proxy placed with its base at `y` and its manifold gathered there.
    void ProxyAt(float y)
    {
        hkpCharacterProxy* proxy = hero->characterController.GetCharacterProxy();
        ASSERT_NE(proxy, nullptr);
        proxy->setPosition(hkVector4(0.0f, y, 0.0f));
        hkpAllCdPointCollector collector;
        proxy->refreshManifold(collector);
    }
    void Airborne() { hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT); }

    std::vector<hkpRigidBody*> bodies;
    TestLedgeGrab* grab = nullptr;
    TestTrampolines trampolines;
};

TEST_F(zQXPlayerSpringboardActionsTest, TheSpringboardEmptiesTheGooAndKeepsItsLinkWhileTouchingTheTrampoline)
{
    MakeHero();
    xBase* trampoline = Trampoline();
    xBase* other = Object(QX_RTTID_TRAMPOLINE, 0x9156);
    hero->SetGooState(eGoo_FilledWithGoo);
    Enter("Idle01");
    EXPECT_EQ(Choose(), "Idle01") << "no trampoline, no springboard";
    Bounce(10.0f);
    ASSERT_EQ(trampolines.bounces, 1);
    ASSERT_EQ(hero->trampolineLink, trampoline);
    ASSERT_EQ(Choose(), "SprBoStartIdle01");
    EXPECT_EQ(hero->gooState, eGoo_NoGoo) << "the springboard empties the hero of goo";
    EXPECT_TRUE(hero->canDoubleJump);

    auto& springboard = hero->actions.springboard;
    springboard.Move(&scene, 1.0f / 60.0f, hero->frame);
    EXPECT_EQ(hero->trampolineLink, trampoline) << "still touching after the launch frame";
    // A link to another object is not kept by this trampoline's contact.
    hero->trampolineLink = other;
    springboard.Move(&scene, 1.0f / 60.0f, hero->frame);
    EXPECT_EQ(hero->trampolineLink, nullptr);
    hero->trampolineLink = trampoline;
    ProxyAt(5.0f);
    springboard.Move(&scene, 1.0f / 60.0f, hero->frame);
    EXPECT_EQ(hero->trampolineLink, nullptr) << "cleared on the first frame without a contact";

    // Leaving the action clears it in any case.
    hero->trampolineLink = trampoline;
    Enter("Idle01");
    EXPECT_EQ(hero->trampolineLink, nullptr);
}

TEST_F(zQXPlayerSpringboardActionsTest, TheDoubleJumpOutOfTheSpringboardWaitsUntilTheRiseIsThreeOrLess)
{
    MakeHero();
    Trampoline();
    Enter("Idle01");
    Bounce(10.0f);
    ASSERT_EQ(Choose(), "SprBoStartIdle01");
    Airborne();
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    for (float vy : {10.0f, 3.01f})
    {
        hero->frame->vel.y = vy;
        EXPECT_EQ(Choose(), "SprBoStartIdle01") << vy;
    }
    hero->frame->vel.y = 3.0f;
    EXPECT_EQ(Choose(), "DoubleJumpInIdle01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_DOUBLE_JUMP);
}

TEST_F(zQXPlayerSpringboardActionsTest, TheLedgeClimbIsRefusedToAPoweredOrGooHeroAndHoldsGravityAndFalling)
{
    MakeHero();
    grab = xBaseNew<TestLedgeGrab>();
    Enter("FallIdle01");
    Airborne();
    hero->interactionManager.currentInteraction = grab;
    const struct
    {
        QXPowerupState powerup, look;
        QXGooFilledState goo;
    } refused[] = {
        {ePowerup_Spin, ePowerup_None, eGoo_NoGoo},
        {ePowerup_None, ePowerup_HitByHammer, eGoo_NoGoo},
        {ePowerup_None, ePowerup_None, eGoo_FilledWithGoo},
        {ePowerup_None, ePowerup_None, eGoo_DrainingGoo},
    };
    for (const auto& r : refused)
    {
        hero->powerupState = r.powerup;
        hero->powerupModelState = r.look;
        hero->gooState = r.goo;
        EXPECT_NE(Choose(), "LedgeUp01") << r.powerup << " " << r.look << " " << r.goo;
        Enter("FallIdle01");
        hero->interactionManager.currentInteraction = grab;
    }
    hero->powerupState = ePowerup_None;
    hero->powerupModelState = ePowerup_None;
    hero->gooState = eGoo_NoGoo;
    hero->interactionManager.currentInteraction = nullptr;
    EXPECT_EQ(Choose(), "FallIdle01") << "no ledge grab current";

    hero->interactionManager.currentInteraction = grab;
    hero->frame->vel = {1.0f, -5.0f, 0.0f};
    Give({"LedgeUp01"}, 5);
    ASSERT_EQ(Choose(), "LedgeUp01");
    auto& ledge = hero->actions.ledge;
    EXPECT_EQ(ledge.theInteraction, grab);
    EXPECT_EQ(hero->frame->vel.y, 0.0f) << "at rest";
    for (int i = 0; i < 10; ++i)
    {
        hero->fallingTime = 0.5f;
        ledge.UpdateFall(0.1f);
        EXPECT_EQ(hero->fallingTime, 0.0f);
        hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
        ledge.Move(&scene, 0.1f, hero->frame);
        EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    }
    EXPECT_EQ(grab->stops, 0);
    xAnimPlaySetState(&Layer(), Layer().State, Layer().State->Data->Duration - 0.001f);
    xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
    EXPECT_EQ(StateName(), "Idle01") << "the climb ends in idle";
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) << "gravity back at the end";
    EXPECT_EQ(grab->stops, 1) << "the ledge grab is stopped";
    EXPECT_EQ(hero->interactionManager.currentInteraction, nullptr);
}

} // namespace
} // namespace HeroActionTests
