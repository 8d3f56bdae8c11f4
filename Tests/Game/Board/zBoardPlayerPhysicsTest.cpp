// The board hero's body: the capsule proxy on the player layer with its
// listener and phantom property, the floor chosen from the contacts (never a
// downward one), a turning platform's yaw rate, invincible contacts damaging
// each object once and at most eight, none during the support check, the
// trampoline bouncing only a touch at the feet, and the ground test's ray.
#include "Game/Services/zQXHeroWorld.h"
#include "Tests/Game/Board/BoardWorld.h"
#include "Tests/Game/Hero/HeroContactFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace BoardPhysicsTests {
namespace {

using BoardTests::BoardWorld;

using HeroTests::HeroContact;
using HeroTests::RecordingHeroWorld;
using HeroTests::SolverInput;

// Checks the hero's body mostly by handing the proxy listener contact points made by hand, so a
// result follows from the normals and positions written in the test and not from a simulated step.
// A test makes the hero, adds boxes that belong to entities, fills a manifold, builds the solver
// input from it and calls the listener's callback; the outcome is read from the hero's floor and
// surface fields, the combat hit history or the recorded bounces. The solver input is built again
// whenever the manifold changes, because the two are passed together.
class zBoardPlayerPhysicsTest : public BoardWorld
{
protected:
    void TearDown() override
    {
        // The trampoline test installs a world that is a local of its body and is gone by the time
        // this runs. Clearing the global first keeps the base teardown from reaching a dead
        // object.
        g_heroWorld.Install(nullptr);
        BoardWorld::TearDown();
    }
};

TEST_F(zBoardPlayerPhysicsTest, SetsUpACapsuleProxyOnThePlayerLayerWithItsListener)
{
    zBoardPlayer* board = MakeBoard();
    hkpCharacterProxy* proxy = Proxy(board);
    ASSERT_NE(proxy, nullptr);
    hkpShapePhantom* phantom = proxy->getShapePhantom();
    EXPECT_EQ(phantom->getCollidable()->getCollisionFilterInfo(), uint32_t(ePlayerLayer));
    EXPECT_TRUE(phantom->hasProperty(0x1A0A));
    EXPECT_EQ(xBaseFromHavok(phantom->getCollidable()), board);
    const auto* capsule = static_cast<const hkpCapsuleShape*>(phantom->getCollidable()->getShape());
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.32f);
    // The vertices are the centres of the end spheres, one radius in from either end: 0.32 and 1.0
    // - 0.32 = 0.68. The capsule therefore spans heights 0 to 1.
    EXPECT_FLOAT_EQ(capsule->getVertex(0).y(), 0.32f);
    EXPECT_FLOAT_EQ(capsule->getVertex(1).y(), 1.0f - 0.32f);
    EXPECT_FLOAT_EQ(proxy->m_keepDistance, 0.05f);
    // A cosine of 0 is a slope of 90 degrees, so the proxy itself turns down no slope.
    EXPECT_NEAR(proxy->m_maxSlopeCosine, 0.0f, 1e-6f);
    ASSERT_NE(board->pCharacterProxyListener, nullptr);
    EXPECT_EQ(board->pCharacterProxyListener->player, board);
    EXPECT_FLOAT_EQ(board->pCharacterProxyListener->dt, 0.1f);

    // The begin-update tells the listener the step and ends the support check.
    board->DefaultBeginUpdate(1.0f / 30);
    EXPECT_FLOAT_EQ(board->pCharacterProxyListener->dt, 1.0f / 30);
    EXPECT_FALSE(board->pCharacterProxyListener->inCheckSupport);

    board->Exit();
    EXPECT_EQ(board->pCharacterProxyListener, nullptr);
}

TEST_F(zBoardPlayerPhysicsTest, ADownwardNormalNeverBecomesTheFloorAndTheFirstUprightOneDoes)
{
    zBoardPlayer* board = MakeBoard();
    zEnt* ceiling = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
    zEnt* ground = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
    hkpRigidBody* top = Box(ceiling, hkVector4(0, 3, 0), hkVector4(2, 0.5f, 2));
    hkpRigidBody* bottom = Box(ground, hkVector4(0, -0.5f, 0), hkVector4(2, 0.5f, 2));
    // The contact lies at foot height although the box hangs above, so the downward normal is what
    // rules it out as a floor.
    hkArray<hkpRootCdPoint> manifold{HeroContact(board, top, hkVector4(0, -1, 0), hkVector4(0, 0.0f, 0))};
    hkpSimplexSolverInput input = SolverInput(manifold);
    board->pCharacterProxyListener->processConstraintsCallback(Proxy(board), manifold, input);
    EXPECT_EQ(board->floor_object.pointer, nullptr) << "a ceiling is no floor";
    EXPECT_FLOAT_EQ(board->floor_normal.y, 0.0f);

    // The ceiling stays first in the manifold. The second pass thus shows that a refused contact
    // is skipped and the search goes on to the next one.
    manifold.push_back(HeroContact(board, bottom, hkVector4(0, 1, 0), hkVector4(0, 0, 0)));
    input = SolverInput(manifold);
    board->pCharacterProxyListener->processConstraintsCallback(Proxy(board), manifold, input);
    EXPECT_EQ(board->floor_object.type, FLOOR_XENT);
    EXPECT_EQ(board->floor_object.pointer, ground);
    EXPECT_FLOAT_EQ(board->floor_normal.y, 1.0f);
}

TEST_F(zBoardPlayerPhysicsTest, APlatformTurningUnderTheHeroGivesItsYawRate)
{
    zBoardPlayer* board = MakeBoard();
    zEnt* platform = MakeEnt(QX_RTTID_PLATFORM);
    hkpRigidBody* body =
        Box(platform, hkVector4(0, -0.5f, 0), hkVector4(5, 0.5f, 5), 0.0f, hkpMotion::MOTION_KEYFRAMED);
    body->setAngularVelocity(hkVector4(0, 1, 0));
    // Places the hero 2 m along x from the platform's axis, with the model lowered by the proxy's
    // offset.
    board->Model()->Mat.pos = {2, -board->GetCharacterProxyYOffset(), 0};
    board->pCharacterProxyListener->dt = 1.0f / 60;
    hkArray<hkpRootCdPoint> manifold{HeroContact(board, body, hkVector4(0, 1, 0), hkVector4(2, 0, 0))};
    hkpSimplexSolverInput input = SolverInput(manifold);
    board->pCharacterProxyListener->processConstraintsCallback(Proxy(board), manifold, input);
    EXPECT_NEAR(board->surfaceAngularVelocity, 1.0f, 1e-4f);
    // The velocity is the spin crossed with the arm: (0, 1, 0) x (2, 0, 0) = (0, 0, -2).
    EXPECT_NEAR(board->surfaceVelocity.z, -2.0f, 1e-3f) << "2 m from the axis at 1 rad/s";
    EXPECT_EQ(board->floor_object.pointer, platform);

    // A turning object that is not ridden by physics drive carries nothing.
    zEnt* other = MakeEnt(QX_RTTID_BUTTON);
    // The button is keyframed and spins just like the platform, so its type makes the difference.
    // The rate must also fall back to 0 and not linger from the platform pass.
    hkpRigidBody* button =
        Box(other, hkVector4(20, -0.5f, 0), hkVector4(5, 0.5f, 5), 0.0f, hkpMotion::MOTION_KEYFRAMED);
    button->setAngularVelocity(hkVector4(0, 1, 0));
    manifold = {HeroContact(board, button, hkVector4(0, 1, 0), hkVector4(2, 0, 0))};
    input = SolverInput(manifold);
    board->pCharacterProxyListener->processConstraintsCallback(Proxy(board), manifold, input);
    EXPECT_EQ(board->surfaceAngularVelocity, 0.0f);
}

TEST_F(zBoardPlayerPhysicsTest, InvincibleContactsDamageEachObjectOnceAtMostEightAndNoneDuringTheSupportCheck)
{
    zBoardPlayer* board = MakeBoard();
    auto* listener = board->pCharacterProxyListener;
    hkArray<hkpRootCdPoint> manifold;
    // Nine objects are one more than the cap of eight. The sideways normals keep them from
    // counting as ground.
    for (int i = 0; i < 9; ++i)
    {
        zEnt* npc = MakeEnt(QX_RTTID_NPC_ENTITY);
        hkpRigidBody* body = Box(npc, hkVector4(10.0f + 3 * i, 0, 0), hkVector4(0.5f, 0.5f, 0.5f));
        manifold.push_back(HeroContact(board, body, hkVector4(-1, 0, 0), hkVector4(0.3f, 0.5f, 0)));
        if (i == 0)
        {
            manifold.push_back(manifold.back()); // three points on the first
            manifold.push_back(manifold.back());
        }
    }
    const struct
    {
        BoardPowerupState look;
        bool inCheckSupport;
        size_t damaged;
    } cases[] = {
        {eBoardPowerup_Invincibility, false, 8},
        {eBoardPowerup_Invincibility, true, 0},
        {eBoardPowerup_None, false, 0},
    };
    for (const auto& c : cases)
    {
        // The hit history outlives a case. Without this the second case would still find the eight
        // hits of the first.
        zCombatClearRecentHits();
        // The contact damage follows the look, not powerupState, which this test leaves alone.
        board->powerupModelState = c.look;
        listener->inCheckSupport = c.inCheckSupport;
        hkpSimplexSolverInput input = SolverInput(manifold);
        listener->processConstraintsCallback(Proxy(board), manifold, input);
        zCombatHitRecord hits[kCombatHitHistory];
        const int count = zCombatRecentHits(hits);
        std::set<uint64_t> targets;
        for (int i = 0; i < count; ++i)
            targets.insert(hits[i].targetID);
        EXPECT_EQ(size_t(count), c.damaged) << c.look << " " << c.inCheckSupport;
        // The count alone would miss repeats: three hits on the first object and five on others
        // also make eight records, but only six different targets.
        EXPECT_EQ(targets.size(), c.damaged) << "each once";
    }
}

TEST_F(zBoardPlayerPhysicsTest, ATrampolineBouncesOnlyATouchAtTheFeet)
{
    RecordingHeroWorld world;
    g_heroWorld.Install(&world);
    zBoardPlayer* board = MakeBoard();
    zEnt* trampoline = MakeEnt(QX_RTTID_TRAMPOLINE);
    hkpRigidBody* body = Box(trampoline, hkVector4(0, -0.5f, 0), hkVector4(1, 0.5f, 1));
    const struct
    {
        float height; // above the feet
        bool bounces;
    } cases[] = {{0.3f, true}, {0.5f, false}, {0.0f, true}, {1.0f, false}};
    for (const auto& c : cases)
    {
        world.bounces.clear();
        board->pCharacterProxyListener->contactPointAddedCallback(
            Proxy(board), HeroContact(board, body, hkVector4(0, 1, 0), hkVector4(0, c.height, 0)));
        ASSERT_EQ(world.bounces.size(), c.bounces ? 1u : 0u) << c.height;
        if (c.bounces)
        {
            EXPECT_EQ(world.bounces[0].from, trampoline);
            EXPECT_EQ(world.bounces[0].player, board);
        }
    }
}

TEST_F(zBoardPlayerPhysicsTest, TheGroundTestFindsAWalkableFloorUnderTheHeroAndNoneOverAGap)
{
    Floor(1.0f, 2.0f);
    zBoardPlayer* board = MakeBoard();
    board->floor_normal = {0, 1, 0};
    EXPECT_TRUE(board->CheckGroundSupport());
    EXPECT_EQ(board->stairClimbLastHeight, 0.0f);
    // 0.6981317 rad is 40 degrees, a cosine of about 0.766. The normal set next has y = 0.5, a
    // slope of 60 degrees, and is refused although the floor is still below.
    board->characterController.SetMaxSlopeCosine(std::cos(0.6981317f)); // as when filled with goo
    board->floor_normal = {0, 0.5f, 0.866f};
    EXPECT_FALSE(board->CheckGroundSupport()) << "steeper than the controller's slope";

    zBoardPlayer* far = MakeBoard(1, {10, 0, 0});
    far->floor_normal = {0, 1, 0};
    EXPECT_FALSE(far->CheckGroundSupport()) << "nothing under the hero";
}

} // namespace
} // namespace BoardPhysicsTests
