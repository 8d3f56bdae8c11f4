// Shrapnel over records the tools write: fragments whose model reference names
// a quad with a box collision mesh, thrown from an effect's frame into the
// physics world; the pool's throttle, the launch delay, the collision layers,
// the floor below which fragments fade, the lifetime of an asset and a throw
// cut short by a fragment without a model.
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Effects/zShrapnel.h"
#include "Schema/Sext/Effects.h"
#include "Tests/fixtures/EntityTestWorld.h"

#include <gtest/gtest.h>

namespace zShrapnelTest {

using nlohmann::json;
using FX::Shrapnel::GetCollisionLayer;
using FX::Shrapnel::kThrottleThreshold;
using FX::Shrapnel::kType;
using FX::Shrapnel::zFrag;
using FX::Shrapnel::zFrag_ThrottleAllows;
using FX::Shrapnel::zShrapnel_ActiveCount;
using FX::Shrapnel::zShrapnel_DefaultInit;
using FX::Shrapnel::zShrapnel_FirstActive;
using FX::Shrapnel::zShrapnel_GetLifetime;
using FX::Shrapnel::zShrapnel_Reset;
using FX::Shrapnel::zShrapnel_SceneInit;
using FX::Shrapnel::zShrapnel_Update;

// The records chain by uid: the reference names the model and the model names the mesh. Asset uids
// count up from 0xD000, clear of these three.
constexpr uint64_t kMesh = 0x400, kModel = 0x2000, kReference = 0x3000;

class Shrapnel : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        BoxMesh(kMesh, 0);
        QuadModel(kModel, kMesh);
        assets.Record(kReference, "UIDModelReference", {{"mia", {{"modelPrototypeID", kModel}}}});
        zShrapnel_SceneInit();
    }
    void TearDown() override
    {
        // Live fragments hold rigid bodies and models, so the pool is emptied while the base
        // fixture's world still stands.
        zShrapnel_Reset();
        EntityTestWorld::TearDown();
    }
    // Times are in seconds. With `model` false the reference is uid 0, which names no model and so
    // cuts a throw short at this fragment.
    static json Fragment(float life, float delay = 0.0f, bool model = true)
    {
        return {{"Lifetime", life},
                {"Delay", delay},
                {"ModelInstanceReference", model ? kReference : 0},
                {"PhysicsData", {{"mass", 1}, {"friction", 0.5}, {"elasticity", 0.2}}},
                {"HasCollision", true},
                {"scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                {"maxVelocity", 20}};
    }
    // Each call records under a fresh uid, so one test can make several assets. `last` keeps the
    // uid for calls that take it instead of the pointer.
    const Sext::ShrapnelAssetDef* Asset(const json& fragments, float intraDelay = 0.0f)
    {
        const uint64_t uid = next++;
        assets.Record(uid, "ShrapnelAssetDef",
                      {{"base", {{"id", uid}}}, {"IntraCollisionDelay", intraDelay}, {"fragList", fragments}});
        World::EntityManager* manager = World::GetEntityManager();
        // The lookup is by type as well as uid, which is what the cast relies on.
        const auto* asset = static_cast<const Sext::ShrapnelAssetDef*>(manager->FindAssetOfType(uid, kType));
        EXPECT_NE(asset, nullptr) << assets.reports;
        last = uid;
        return asset;
    }
    void Throw(const Sext::ShrapnelAssetDef* asset, float y = 2.0f)
    {
        xMat4x3 at = g_I3;
        at.pos = {0, y, 0};
        zShrapnel_DefaultInit(nullptr, asset, at, nullptr);
    }
    uint64_t next = 0xD000, last = 0;
};

TEST_F(Shrapnel, TheThrottleThrowsEveryFragmentUpTo64AboutHalfAt96AndNoneAt128)
{
    // A fixed seed makes the count at 96 the same on every run. At even odds, 2000 draws spread by
    // about 22 around 1000, so a margin of 100 is wide.
    init_genrand(1234);
    int allowed64 = 0, allowed96 = 0, allowed128 = 0;
    for (int i = 0; i < 2000; ++i)
    {
        allowed64 += zFrag_ThrottleAllows(64);
        allowed96 += zFrag_ThrottleAllows(96);
        allowed128 += zFrag_ThrottleAllows(128);
    }
    EXPECT_EQ(allowed64, 2000);
    EXPECT_NEAR(allowed96, 1000, 100);
    EXPECT_EQ(allowed128, 0);

    // Through the pool: 64 live, then a throw of one is thrown.
    json many = json::array();
    // No update runs in this test, so no fragment ages and the count changes only by throws.
    for (int i = 0; i < kThrottleThreshold; ++i)
        many.push_back(Fragment(10));
    Throw(Asset(many));
    EXPECT_EQ(zShrapnel_ActiveCount(), kThrottleThreshold);
    Throw(Asset(json::array({Fragment(10)})));
    EXPECT_EQ(zShrapnel_ActiveCount(), kThrottleThreshold + 1);
}

TEST_F(Shrapnel, ADelayedFragmentIsLaunchedWhenItsDelayHasRun)
{
    Throw(Asset(json::array({Fragment(10, 0.5f)})));
    zFrag* frag = zShrapnel_FirstActive();
    ASSERT_NE(frag, nullptr);
    // The body is made with the throw but stays out of the simulation, and the model stays hidden,
    // until the launch.
    ASSERT_NE(frag->pRigidBody, nullptr);
    EXPECT_FALSE(frag->info.model.data->IsShown());
    EXPECT_FALSE(xHavok_InSimWorld(frag->pRigidBody));
    // After 0.25 of the 0.5 second delay alivetime is still negative; the next step brings the
    // total to 0.55 and launches the fragment.
    zShrapnel_Update(0.25f);
    EXPECT_FALSE(xHavok_InSimWorld(frag->pRigidBody));
    EXPECT_LT(frag->alivetime, 0.0f);
    zShrapnel_Update(0.3f);
    EXPECT_TRUE(xHavok_InSimWorld(frag->pRigidBody));
    EXPECT_TRUE(frag->info.model.data->IsShown());
    EXPECT_GE(frag->alivetime, 0.0f);
}

TEST_F(Shrapnel, FragmentsPassThroughEachOtherUntilTheIntraDelayEnds)
{
    Throw(Asset(json::array({Fragment(10), Fragment(10)}), 0.2f));
    zFrag* frag = zShrapnel_FirstActive();
    ASSERT_NE(frag, nullptr);
    EXPECT_EQ(GetCollisionLayer(*frag), uint32_t{eProjectilesNoProjectilesLayer});
    EXPECT_EQ(frag->pRigidBody->getCollisionFilterInfo(), uint32_t{eProjectilesNoProjectilesLayer});
    zShrapnel_Update(0.1f);
    EXPECT_EQ(GetCollisionLayer(*frag), uint32_t{eProjectilesNoProjectilesLayer});
    // The steps add up to 0.25, past the delay of 0.2. The remainder must stop at exactly zero,
    // not run on to -0.05, and the body's own filter must change with it.
    zShrapnel_Update(0.15f);
    EXPECT_EQ(frag->intraFragCollisionDelay, 0.0f);
    EXPECT_EQ(frag->pRigidBody->getCollisionFilterInfo(), uint32_t{eShrapnelObjLayer});
    // Without collision: never on a colliding layer.
    json loose = Fragment(10);
    loose["HasCollision"] = false;
    Throw(Asset(json::array({loose})));
    // The two earlier fragments are still live, so this relies on the newest fragment being first
    // in the active list.
    EXPECT_EQ(zShrapnel_FirstActive()->pRigidBody->getCollisionFilterInfo(), uint32_t{eNoCollisionLayer});
}

TEST_F(Shrapnel, AFragmentBelowTheFloorFadesAndGoesBeforeItsLifetime)
{
    // A life of 100 seconds leaves the height as the only cause of the fade.
    Throw(Asset(json::array({Fragment(100)})), -600.0f);
    zFrag* frag = zShrapnel_FirstActive();
    ASSERT_NE(frag, nullptr);
    // Alpha falls by one a second: half a second leaves 0.5, and 0.6 more takes it below zero,
    // which frees the fragment.
    zShrapnel_Update(0.5f);
    EXPECT_NEAR(frag->alpha, 0.5f, 1e-5f);
    zShrapnel_Update(0.6f);
    EXPECT_EQ(zShrapnel_ActiveCount(), 0);
}

TEST_F(Shrapnel, AFragmentFadesAfterItsLifetime)
{
    Throw(Asset(json::array({Fragment(0.5f)})));
    zFrag* frag = zShrapnel_FirstActive();
    zShrapnel_Update(0.4f);
    EXPECT_FLOAT_EQ(frag->alpha, 1.0f);
    // At 0.8 seconds the whole 0.4 step is taken from alpha, giving 0.6, although only 0.3 of it
    // lies past the lifetime. The last step of 0.7 uses up the rest.
    zShrapnel_Update(0.4f);
    EXPECT_NEAR(frag->alpha, 0.6f, 1e-5f);
    zShrapnel_Update(0.7f);
    EXPECT_EQ(zShrapnel_ActiveCount(), 0);
}

TEST_F(Shrapnel, TheLifetimeIsTheLongestWholeSecondsOfLifeAndDelay)
{
    // The first fragment's 2.6 + 0.3 = 2.9 gives 2, so the fraction is dropped, not rounded; the
    // second gives 1. The asset need not be thrown to be asked.
    Asset(json::array({Fragment(2.6f, 0.3f), Fragment(1.0f, 0.0f)}));
    EXPECT_FLOAT_EQ(zShrapnel_GetLifetime(last), 2.0f);
    // A uid that names no asset answers zero.
    EXPECT_FLOAT_EQ(zShrapnel_GetLifetime(0), 0.0f);
}

TEST_F(Shrapnel, AFragmentWithoutAModelEndsTheRestOfItsThrow)
{
    // The first fragment stays live, the second has no model, and the third is never reached.
    Throw(Asset(json::array({Fragment(10), Fragment(10, 0, false), Fragment(10)})));
    EXPECT_EQ(zShrapnel_ActiveCount(), 1);
    FX::Shrapnel::SystemInstance instance(last);
    EXPECT_NE(instance.mAsset, nullptr);
    // Launching by uid meets the same cut, so it adds one fragment to the one still live.
    instance.Launch(nullptr);
    EXPECT_EQ(zShrapnel_ActiveCount(), 2);
}

} // namespace zShrapnelTest
