// The effects of runtime entities through the companion's seam with the
// effects subsystem's answer installed: placed effect scripts as templates, a
// stand-in runtime entity, the pooled effects each moment starts.
#include "Core/x/xEnt.h"
#include "Game/Effects/zRuntimeEntityEffects.h"
#include "Game/Entities/zRuntimeEntity.h"
#include "Schema/Sext/Control.h"
#include "Tests/Game/Effects/EffectWorld.h"

#include <vector>

namespace EffectTests {
namespace RuntimeEntityEffectsTest {

class StandingEntity : public zRuntimeEntity
{
public:
    void Initialize() override {}
    void Setup(const zRuntimeEntityCreateInfo*) override {}
    bool Update(float) override { return false; }
    void Spawned() override {}
    void Killed(bool) override {}
    xVec3* GetDPos() override { return &dpos; }
    void Exit() override {}
    void GetCurMatrix(xMat4x3* out) override { *out = mat; }
    xMat4x3* GetCurMatrixPtr() override { return &mat; }

    xMat4x3 mat = g_I3;
    xVec3 dpos{0.1f, 0, 0};
};

class RuntimeEntityEffects : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        g_runtimeEntityEffects.Install(&zRuntimeEntityEffectsBuilt());
        fx.owner = &entity;
        entity.FX = &fx;
    }
    void TearDown() override
    {
        fx.Exit();
        g_runtimeEntityEffects.Install(nullptr);
        EffectWorld::TearDown();
    }
    // A placed effect script ("FX Spawn Script", base type 259) that plays for 5 s.
    uint64_t Template()
    {
        const uint64_t uid = next_;
        FX::zFXSpawnObject* script =
            Script(Timing(5), {Event(0, 5)}, {{"base", {{"id", uid}, {"baseType", "FXSpawn"}}}});
        return script ? uid : 0;
    }
    void SetupWith(uint64_t active, uint64_t spawn, uint64_t death)
    {
        asset.ActiveFXSpawnID.Set(active);
        asset.SpawnFXSpawnID.Set(spawn);
        asset.DeathFXSpawnID.Set(death);
        zRuntimeEntityCreateInfo info;
        info.reAsset = &asset;
        info.owner = owner;
        entity.owner = owner;
        fx.Setup(&info);
    }
    // Books every free copy but one, which is returned.
    FX::zFXSpawn* BookAllButOne()
    {
        while (FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("book"))
            booked.push_back(spawn);
        FX::zFXSpawn* spare = booked.back();
        booked.pop_back();
        zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(spare);
        return spare;
    }
    void ReturnBooked()
    {
        for (FX::zFXSpawn* spawn : booked)
            zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(spawn);
        booked.clear();
    }
    // The pool's free copies (booked and handed straight back).
    static int FreeCopies()
    {
        std::vector<FX::zFXSpawn*> all;
        while (FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("count"))
            all.push_back(spawn);
        for (FX::zFXSpawn* spawn : all)
            zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(spawn);
        return static_cast<int>(all.size());
    }

    Sext::RuntimeEntityAsset asset{};
    StandingEntity entity;
    zRuntimeEntityFX fx;
    xBase* owner = nullptr;
    std::vector<FX::zFXSpawn*> booked;
};

TEST_F(RuntimeEntityEffects, WithNoTemplatesAndNoRibbonNoHookStartsAnything)
{
    SetupWith(0, 0, 0);
    const int free = FreeCopies();
    fx.Spawned();
    fx.Update(0.1f);
    fx.Pinged();
    fx.TimedOut();
    fx.Flush();
    fx.Killed(false);
    EXPECT_EQ(FreeCopies(), free);
    EXPECT_EQ(fx.ribbon, nullptr);
    EXPECT_EQ(fx.activeFXScriptSpawnPoint, nullptr);
    EXPECT_FALSE(fx.active);
    // A uid of an object that is no effect script leaves the moment empty.
    SetupWith(kParticles, 0, 0);
    EXPECT_EQ(fx.activeFXAsset, nullptr);
}

TEST_F(RuntimeEntityEffects, ASilentKillPlaysNoDeathEffectButReturnsTheLoopingOne)
{
    SetupWith(Template(), 0, Template());
    const int free = FreeCopies();
    fx.Spawned();
    ASSERT_NE(fx.activeFXScriptSpawnPoint, nullptr);
    EXPECT_TRUE(fx.active);
    // The looping effect stays where the entity was spawned, following its movement.
    FX::zFXSpawn* looping = fx.activeFXScriptSpawnPoint;
    EXPECT_EQ(looping->mDriverDPos, &entity.dpos);
    EXPECT_EQ(FreeCopies(), free - 1);
    // Every copy but one booked: a death effect would take that one.
    FX::zFXSpawn* spare = BookAllButOne();
    fx.Killed(true);
    EXPECT_FALSE(spare->Playing());
    EXPECT_EQ(fx.activeFXScriptSpawnPoint, nullptr);
    EXPECT_FALSE(fx.active);
    ReturnBooked();
    zFXScriptSpawnPtMgr::UpdateAll(0.1f);
    EXPECT_EQ(FreeCopies(), free);
    // A loud kill plays the death effect where the entity is.
    fx.Spawned();
    entity.mat.pos = {3, 0, 0};
    spare = BookAllButOne();
    fx.Killed(false);
    EXPECT_TRUE(spare->Playing());
    EXPECT_FLOAT_EQ(spare->mBaseTransform.pos.x, 3.0f);
    ReturnBooked();
}

TEST_F(RuntimeEntityEffects, TheSpawnEffectOfAnNPCsShotFollowsTheNPCsBody)
{
    World::EntityHandleBase handle;
    handle.typeID = 56;
    xEnt body(&handle);
    body.baseFlags |= 0x100;
    owner = &body;
    SetupWith(0, Template(), 0);
    // Every copy booked but one: the spawn effect takes that one.
    FX::zFXSpawn* spare = BookAllButOne();
    fx.Spawned();
    EXPECT_EQ(spare->mDriver, static_cast<xEffectAttachIntf*>(&body));
    EXPECT_TRUE(spare->Playing());
    ReturnBooked();
    fx.Killed(true);
}

} // namespace RuntimeEntityEffectsTest
} // namespace EffectTests
