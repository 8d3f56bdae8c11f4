// Character controllers in the game's world: the empty controller, both kinds'
// accessors, proxy motion and its zero step, triggers that never support, the
// placement cheats, reorienting a phantom, and copying a controller into a frame
// or an NPC body.
#include "Core/x/xGlobals.h"
#include "Core/x/xHavokCharacterController.h"
#include "Engine/System/StateDump.h"
#include "Tests/fixtures/CharacterWorld.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace xHavokCharacterControllerTest {

using Fixtures::Near;

// Places capsule characters, either proxies or rigid bodies, in a small physics world and checks
// them both directly and through xHavokCharacterController. Floor, Proxy and RigidBody build the
// scene; each character comes back with one reference that the test must drop at its end. A
// controller adds its own reference when it is given a character and gives it up in Cleanup. Rigid
// bodies are also taken out of the simulation world before their character is released. Motion
// happens only when a test calls an update function, since no test here steps the world itself.
class Controllers : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Fixes the frame time at 1/60 s, the same step the tests pass by hand.
        xglobals->update_dt = 1.0f / 60;
    }
    // The box is centred at y -0.5 with half-height 0.5, so its top is at y 0. It reaches 20 units
    // from the origin along x and z.
    void Floor() { AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer); }
    // A player-layer proxy at p (the test holds it; the world its phantom).
    static hkpCharacterProxy* Proxy(const hkVector4& p)
    {
        hkpCapsuleShape* shape = CharacterWorld::Capsule();
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), p), ePlayerLayer);
        // The phantom holds its own reference to the shape, so the one from creation is dropped
        // here and the shape lives as long as the phantom.
        shape->removeReference();
        hkpCharacterProxyCinfo info;
        info.m_position = p;
        info.m_shapePhantom = phantom;
        // A quarter of pi is 45 degrees: steeper ground does not count as walkable for the
        // character.
        info.m_maxSlope = CharacterWorld::kPi / 4;
        auto* proxy = new hkpCharacterProxy(info);
        xHavok_AddToSimWorld(phantom);
        return proxy;
    }
    // A player-layer character body at p (the test holds it; the world its body).
    static hkpCharacterRigidBody* RigidBody(const hkVector4& p)
    {
        hkpCharacterRigidBodyCinfo info;
        info.m_shape = CharacterWorld::Capsule();
        info.m_position = p;
        info.m_collisionFilterInfo = ePlayerLayer;
        info.m_maxSlope = CharacterWorld::kPi / 4;
        auto* body = new hkpCharacterRigidBody(info);
        // The shape may be released only after the character body has been built from it, since
        // the cinfo does not keep it alive.
        info.m_shape->removeReference();
        body->getRigidBody()->addReference();
        xHavok_AddToSimWorld(body->getRigidBody());
        return body;
    }
    // Where a capsule stands on the floor, the skin above it.
    const hkVector4 standing{0, 0.95f, 0};
};

TEST_F(Controllers, AnEmptyControllerAnswersNothingAndIgnoresEverySetter)
{
    // No character is ever set, so each setter has to check the type before it touches anything.
    xHavokCharacterController controller;
    controller.SetPosition(hkVector4(1, 2, 3));
    controller.SetLinearVelocity(hkVector4(1, 2, 3));
    controller.SetMaxSlopeCosine(0.5f);
    controller.SetCollisionFilter(ePlayerLayer);
    EXPECT_EQ(controller.controllerType, xHavokCharacterController::NONE);
    EXPECT_EQ(controller.GetCharacterProxy(), nullptr);
    EXPECT_EQ(controller.GetCharacterRigidBody(), nullptr);
    EXPECT_EQ(controller.GetWorldObject(), nullptr);
    EXPECT_EQ(controller.GetCollidable(), nullptr);
    EXPECT_EQ(controller.GetMaxSlopeCosine(), 0.0f);
    // The odd starting values show that the getters leave their arguments alone. Callers must
    // therefore initialise them, as an empty controller gives no zero vector.
    hkVector4 position(7, 8, 9), velocity(4, 5, 6);
    controller.GetPosition(position);
    controller.GetLinearVelocity(velocity);
    EXPECT_TRUE(Near(position, hkVector4(7, 8, 9)) && Near(velocity, hkVector4(4, 5, 6))) << "nothing was read";

    xMat4x3 model{};
    model.up.assign(0, 1, 0);
    model.pos.assign(1, 1, 1);
    xVec3 frameVelocity{2, 2, 2};
    // With no character to ask, the function answers true, meaning on the ground, and leaves both
    // the model and the frame velocity as they were.
    EXPECT_TRUE(xHavok_SetNPCFromCharacterProxyMotion(&model, &frameVelocity, &controller));
    EXPECT_EQ(model.pos.y, 1.0f) << "an NPC without a character keeps its place";
    EXPECT_EQ(frameVelocity.x, 2.0f);
}

TEST_F(Controllers, BothKindsReadAndWriteTheirCharacter)
{
    // Both characters outlive the loop's controllers, which allows their reference counts to be
    // compared before and after.
    hkpCharacterProxy* proxy = Proxy(hkVector4(0, 5, 0));
    hkpCharacterRigidBody* body = RigidBody(hkVector4(5, 5, 0));
    for (bool isProxy : {true, false})
    {
        xHavokCharacterController controller;
        if (isProxy)
            controller.SetCharacterProxy(proxy);
        else
            controller.SetCharacterRigidBody(body);
        const char* kind = isProxy ? "proxy" : "rigid body";
        EXPECT_EQ(controller.GetCharacterProxy(), isProxy ? proxy : nullptr) << kind;
        EXPECT_EQ(controller.GetCharacterRigidBody(), isProxy ? nullptr : body) << kind;
        // The world object differs by kind: a proxy is represented by its shape phantom, a
        // character body by its rigid body. The collidable and the filter info are read from that
        // object.
        const hkpWorldObject* object =
            isProxy ? static_cast<hkpWorldObject*>(proxy->getShapePhantom()) : body->getRigidBody();
        EXPECT_EQ(controller.GetWorldObject(), object) << kind;
        EXPECT_EQ(controller.GetCollidable(), object->getCollidable()) << kind;

        controller.SetPosition(hkVector4(1, 6, 2));
        controller.SetLinearVelocity(hkVector4(0.5f, 0, -1));
        controller.SetMaxSlopeCosine(0.25f);
        // The shift binds first, so this is the layer plus 3 in the upper 16 bits. Comparing the
        // whole value below shows that the setter keeps more than the layer.
        controller.SetCollisionFilter(eNPCLayer | 3u << 16);
        hkVector4 position, velocity;
        controller.GetPosition(position);
        controller.GetLinearVelocity(velocity);
        EXPECT_TRUE(Near(position, hkVector4(1, 6, 2))) << kind;
        EXPECT_TRUE(Near(velocity, hkVector4(0.5f, 0, -1))) << kind;
        EXPECT_EQ(controller.GetMaxSlopeCosine(), 0.25f) << kind;
        EXPECT_EQ(object->getCollisionFilterInfo(), eNPCLayer | 3u << 16) << kind;
        const hkReferencedObject* character = isProxy ? static_cast<hkReferencedObject*>(proxy) : body;
        EXPECT_EQ(character->getReferenceCount(), 2) << kind << ": the test's and the controller's";
        // Cleanup releases the reference and resets the type, so the counts fall back to 1 once
        // both passes are over.
        controller.Cleanup();
        EXPECT_EQ(controller.controllerType, xHavokCharacterController::NONE) << kind;
    }
    EXPECT_EQ(proxy->getReferenceCount(), 1) << "the controller dropped its reference";
    EXPECT_EQ(body->getReferenceCount(), 1);
    proxy->removeReference();
    // The body leaves the world while its character still exists, because the character is what
    // gives access to it.
    xHavok_RemoveFromSimWorld(body->getRigidBody());
    body->removeReference();
}

TEST_F(Controllers, ProxyMotionStepsByTheGivenVelocityAndAZeroStepChangesNothing)
{
    Floor();
    hkpCharacterProxy* proxy = Proxy(hkVector4(0, 2, 0));
    // A velocity unlike the one passed below makes it visible if a refused step stores its
    // argument. Later it is also the start of the fall: sideways speeds of 1 and 3 for 1.5 s cover
    // at most about 1.5 and 4.5 units, well inside the floor.
    proxy->setLinearVelocity(hkVector4(1, 2, 3));
    // Zero and negative steps and a null proxy must all return early; dividing by such a step or
    // integrating backwards would spoil the proxy's state.
    xHavok_UpdateCharacterProxyMotion(proxy, hkVector4(5, 0, 0), 0.0f);
    xHavok_UpdateCharacterProxyMotion(proxy, hkVector4(5, 0, 0), -1.0f);
    xHavok_UpdateCharacterProxyMotion(nullptr, hkVector4(5, 0, 0), 1.0f / 60);
    EXPECT_TRUE(Near(proxy->getPosition(), hkVector4(0, 2, 0)));
    EXPECT_TRUE(Near(proxy->getLinearVelocity(), hkVector4(1, 2, 3))) << "the velocity is not even set";

    // The proxy moves by the velocity it is given: its owner's gravity brings
    // it down onto the floor, which then holds it.
    for (int i = 0; i < 90; ++i)
        xHavok_UpdateCharacterProxyMotion(proxy, proxy->getLinearVelocity() + xHavok_GetGravity() * (1.0f / 60),
                                          1.0f / 60);
    // Ninety steps make 1.5 s, enough to rise a little, fall and settle. The capsule comes to rest
    // at 0.95, its standing height with the skin included.
    EXPECT_NEAR(proxy->getPosition().y(), standing.y(), 0.005f) << "it fell onto the floor under its owner's gravity";
    EXPECT_TRUE(xHavok_CheckGroundSupportFromCharacterProxy(proxy, nullptr, nullptr));
    proxy->removeReference();
}

TEST_F(Controllers, TriggersNeitherSupportNorBlockAProxy)
{
    // A trigger volume under the proxy (no floor) and one across its path.
    hkpRigidBody* below = AddBox(hkVector4(0, -0.5f, 0), hkVector4(5, 0.5f, 5), hkpMotion::MOTION_FIXED, eTriggersLayer);
    // The property marks the body as a trigger, alongside its layer.
    below->addProperty(kHavokPropertyTrigger, {1});
    hkpRigidBody* across = AddBox(hkVector4(2, 1, 0), hkVector4(0.2f, 1, 5), hkpMotion::MOTION_FIXED, eTriggersLayer);
    across->addProperty(kHavokPropertyTrigger, {1});
    // The trigger's top is at y 0, where a floor's would be, so the proxy stands exactly as it
    // would on solid ground.
    hkpCharacterProxy* proxy = Proxy(standing);

    xVec3 normal{9, 9, 9};
    // With no collector passed, the function uses one that leaves triggers out, so nothing is left
    // to support the proxy.
    EXPECT_FALSE(xHavok_CheckGroundSupportFromCharacterProxy(proxy, nullptr, &normal))
        << "standing on a trigger only is UNSUPPORTED";
    // A collector from the caller replaces that filtering one. This plain type keeps every
    // contact, so the same trigger now counts as ground with a normal pointing up.
    hkpAllCdPointCollector plain;
    EXPECT_TRUE(xHavok_CheckGroundSupportFromCharacterProxy(proxy, &plain, &normal))
        << "the caller's plain collector does see it";
    EXPECT_NEAR(normal.y, 1.0f, 1e-4f);

    TriggerIdentifyingPointCollector start, cast;
    // One step of a full second at (6, -1, 0) should carry the proxy from x 0 to 6, through the
    // volume between 1.8 and 2.2, and from y 0.95 to -0.05, into the one below. These collectors
    // keep the triggers out of the solver while noting them.
    xHavok_UpdateCharacterProxyMotion(proxy, hkVector4(6, -1, 0), 1.0f, &start, &cast);
    EXPECT_GT(proxy->getPosition().x(), 2.5f) << "the trigger across its path did not stop it";
    EXPECT_NEAR(proxy->getPosition().y(), standing.y() - 1.0f, 1e-4f) << "nor did the one below hold it up";
    EXPECT_FALSE(cast.m_objectsWeHit.empty()) << "the cast collector noted the triggers it passed";
    proxy->removeReference();
}

TEST_F(Controllers, CheatsPlaceWithoutIntegratingAndAPhantomTurnsInPlace)
{
    Floor();
    hkpCharacterProxy* proxy = Proxy(hkVector4(0, 5, 0));
    proxy->setLinearVelocity(hkVector4(0, -3, 0));
    // Puts the proxy straight from y 5 to standing height. The downward speed of 3 must survive,
    // because the placement is not a move.
    xHavok_UpdateCharacterProxyMotionCheat(proxy, standing);
    EXPECT_TRUE(Near(proxy->getPosition(), standing));
    EXPECT_TRUE(Near(proxy->getLinearVelocity(), hkVector4(0, -3, 0))) << "no integration";
    // The manifold is the proxy's list of current contacts. At y 5 it had no floor to touch, so a
    // contact with an upward normal shows that it was gathered again at the new place.
    ASSERT_FALSE(proxy->getManifold().empty()) << "the manifold was refreshed where it was put";
    EXPECT_NEAR(proxy->getManifold()[0].m_contact.getNormal().y(), 1.0f, 1e-4f);
    xHavok_UpdateCharacterProxyMotionCheat(nullptr, standing);

    // One radian about the vertical axis, which leaves an upright capsule's outline unchanged, so
    // the turn cannot push it off its place.
    const hkRotation turn(hkQuaternion(hkVector4(0, 1, 0), 1.0f));
    xHavok_ForceReorientPhantom(turn, proxy->getShapePhantom());
    EXPECT_TRUE(Near(proxy->getPosition(), standing));
    EXPECT_NEAR(proxy->getShapePhantom()->getTransform().getRotation().getAngle(), 1.0f, 1e-4f);

    hkpCharacterRigidBody* body = RigidBody(hkVector4(5, 5, 0));
    xHavok_UpdateCharacterRigidBodyMotionCheat(body, hkVector4(5, 0.95f, 1));
    EXPECT_TRUE(Near(body->getPosition(), hkVector4(5, 0.95f, 1)));
    // Null is accepted by both placement functions and does nothing.
    xHavok_UpdateCharacterRigidBodyMotionCheat(nullptr, hkVector4(5, 0.95f, 1));

    xMat4x3 frame{};
    xVec3 velocity{};
    // This overload copies the position as it is. The NPC function differs: it sets the model 0.05
    // below a proxy's position.
    xHavok_SetFrameFromCharacterProxy(&frame, proxy);
    EXPECT_NEAR(frame.pos.y, standing.y(), 1e-6f);
    body->setLinearVelocity(hkVector4(1, 0, 2), 1.0f / 60);
    // The overload for a character body also writes its velocity, into a vector that starts at
    // zero.
    xHavok_SetFrameFromCharacterProxy(&frame, &velocity, body);
    EXPECT_NEAR(frame.pos.z, 1.0f, 1e-6f);
    EXPECT_NEAR(velocity.z, 2.0f, 1e-6f);
    proxy->removeReference();
    // The order matters again: out of the world first, then the character's last reference.
    xHavok_RemoveFromSimWorld(body->getRigidBody());
    body->removeReference();
}

TEST_F(Controllers, AnNPCStandsBelowItsProxyAndIsOnTheGroundUnlessUnsupported)
{
    Floor();
    struct Case
    {
        const char* what;
        bool proxy;
        float height; // of the character's position
        bool onGround;
    };
    // Each kind is tried once at standing height and once well above the floor, so the ground
    // answer comes from the surroundings and not from the kind of character.
    const Case cases[] = {
        {"proxy on the floor", true, 0.95f, true},
        {"proxy in the air", true, 3.0f, false},
        {"rigid body on the floor", false, 0.95f, true},
        {"rigid body in the air", false, 3.0f, false},
    };
    for (const Case& c : cases)
    {
        xHavokCharacterController controller;
        // Kept as the common base class so that one release at the end of the loop serves both
        // kinds.
        hkReferencedObject* character;
        if (c.proxy)
        {
            hkpCharacterProxy* proxy = Proxy(hkVector4(1, c.height, 0));
            proxy->setLinearVelocity(hkVector4(0.5f, 0, 0));
            controller.SetCharacterProxy(proxy);
            character = proxy;
        }
        else
        {
            hkpCharacterRigidBody* body = RigidBody(hkVector4(1, c.height, 0));
            // The body takes the step length with the velocity, while the proxy is simply given
            // it.
            body->setLinearVelocity(hkVector4(0.5f, 0, 0), 1.0f / 60);
            controller.SetCharacterRigidBody(body);
            character = body;
        }
        xMat4x3 model{};
        model.up.assign(0, 1, 0);
        xVec3 frameVelocity{};
        EXPECT_EQ(xHavok_SetNPCFromCharacterProxyMotion(&model, &frameVelocity, &controller), c.onGround) << c.what;
        // Only a proxy is lowered by the 0.05 skin: 0.95 becomes 0.90, and 3.0 becomes 2.95. A
        // rigid body's height is copied unchanged.
        EXPECT_NEAR(model.pos.y, c.proxy ? c.height - 0.05f : c.height, 1e-5f) << c.what;
        EXPECT_NEAR(frameVelocity.x, 0.5f, 1e-6f) << c.what;
        // This has to come before Cleanup, after which the controller no longer returns a
        // character.
        if (!c.proxy)
            xHavok_RemoveFromSimWorld(controller.GetCharacterRigidBody()->getRigidBody());
        // The controller's reference goes first and the test's own follows, which is the last one
        // and destroys the character.
        controller.Cleanup();
        character->removeReference();
    }
}

TEST_F(Controllers, TheStateDumpListsEachProxyInTheWorldWithItsSupport)
{
    Floor();
    // The volume covers x from 28 to 32, while the floor ends at 20, so a proxy at x 30 has
    // nothing but the trigger beneath it.
    hkpRigidBody* trigger = AddBox(hkVector4(30, -0.5f, 0), hkVector4(2, 0.5f, 2), hkpMotion::MOTION_FIXED, eTriggersLayer);
    trigger->addProperty(kHavokPropertyTrigger, {1});
    hkpCharacterProxy* onFloor = Proxy(standing);
    onFloor->setLinearVelocity(hkVector4(1, 0, 0));
    hkpCharacterProxy* onTrigger = Proxy(hkVector4(30, 0.95f, 0)); // beyond the floor
    // A proxy whose phantom is not in the world is left out.
    hkpCapsuleShape* shape = CharacterWorld::Capsule();
    // This phantom is never added to the world, which is the only thing that sets its proxy apart
    // from the other two.
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform::getIdentity());
    shape->removeReference();
    hkpCharacterProxyCinfo info;
    info.m_shapePhantom = phantom;
    auto* outside = new hkpCharacterProxy(info);
    // The proxy holds its own reference to the phantom, so the test can drop the one from creation
    // at once.
    phantom->removeReference();

    const nlohmann::json dump = nlohmann::json::parse(System::BuildStateDump());
    const nlohmann::json& proxies = dump["physics"]["proxies"];
    // Three proxies exist, yet two are listed, in the order they were added to the world; the
    // checks by index below rely on that order.
    ASSERT_EQ(proxies.size(), 2u) << proxies.dump();
    // The comparison is exact, so the dump must write the float as 0.95 and not as its widened
    // value, about 0.94999999.
    EXPECT_EQ(proxies[0]["position"], nlohmann::json::parse("[0, 0.95, 0]"));
    EXPECT_EQ(proxies[0]["velocity"], nlohmann::json::parse("[1, 0, 0]"));
    EXPECT_EQ(proxies[0]["support"], "supported");
    EXPECT_EQ(proxies[1]["support"], "unsupported") << "a trigger never supports";
    outside->removeReference();
    onTrigger->removeReference();
    onFloor->removeReference();
}

} // namespace xHavokCharacterControllerTest
