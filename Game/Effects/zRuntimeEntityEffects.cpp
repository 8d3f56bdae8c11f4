// Runtime-entity effects: the templates resolved from the entity's asset, the
// trail ribbon, and pooled effects started from the templates.
#include "Game/Effects/zRuntimeEntityEffects.h"

#include "Core/x/xEnt.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawn.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Effects/zRibbon.h"
#include "Game/Entities/zRuntimeEntity.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Control.h"

#include <vector>

namespace {

// Runs the effects of a runtime entity from spawn to death. Setup resolves the asset's ids into a
// ribbon generator and script templates; Spawned starts the trail, the active effect and the spawn
// effect; Update lengthens the trail; Pinged, TimedOut and Killed fire effects at the entity's
// current place. The active effect's spawn point is held in the companion until Killed or Flush
// returns it, whereas the others are started with autoReturn and their pointers dropped. Setup has
// to come before Spawned, which starts just what it finds resolved.
constexpr uint16_t kBaseFlagNPCBody = 0x100;

// Borrowed pointers in order of spawning. A companion must pass through Killed or Exit before it
// goes away, or this list would still point at it.
std::vector<const zRuntimeEntityFX*> s_live;

void Forget(const zRuntimeEntityFX& fx)
{
    std::erase(s_live, &fx);
}

// The placed "FX Spawn Script" of a uid, or `keep` (0, unknown or another type).
xBase* Template(uint64_t uid, xBase* keep)
{
    if (!uid)
        return keep;
    xBase* object = zSceneFindEntity(uid);
    return object && object->baseType == FX::zFXSpawnObject::kType ? object : keep;
}

// Takes a spawn point from the pool and starts it in one of three ways: following the owner's
// position, fixed at `mat`, or, with no `mat`, attached to the owner's maker. Null when the
// template is no spawn script, the owner is missing or the pool gives nothing.
FX::zFXSpawn* EmitEffect(zRuntimeEntityFX& fx, const char* name, xBase* templ, const xMat4x3* mat, bool follow,
                         bool autoReturn)
{
    FX::zFXSpawn* script = FX::zFXSpawnFromBase(templ);
    if (!script || !fx.owner)
        return nullptr;
    FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint(name);
    if (!spawn)
        return nullptr;
    if (mat)
    {
        const xVec3* dpos = fx.owner->GetDPos();
        // A request to follow falls back to the fixed form when the owner has no position to point
        // at.
        if (dpos && follow)
            spawn->Init(script, nullptr, nullptr, -1, &mat->pos, dpos, nullptr, mat, autoReturn);
        else
            spawn->Init(script, nullptr, nullptr, -1, nullptr, nullptr, &mat->pos, mat, autoReturn);
        return spawn;
    }
    // Attached to the entity's maker: an NPC's body is its entity component.
    xBase* owner = fx.owner->owner;
    xEffectAttachIntf* attach = nullptr;
    if (owner && (owner->baseFlags & kBaseFlagNPCBody))
        attach = dynamic_cast<xEnt*>(owner);
    else
        attach = dynamic_cast<xEffectAttachIntf*>(owner);
    // With no maker, or one that cannot be attached to, both the interface and the model are null
    // and the script is still started.
    spawn->Init(script, attach, attach ? attach->GetAttachModel() : nullptr, -1, nullptr, nullptr, nullptr, nullptr,
                autoReturn);
    return spawn;
}

void ReturnActive(zRuntimeEntityFX& fx)
{
    // Cleared after the return, so a Flush followed by Killed hands the spawn point back once.
    if (fx.activeFXScriptSpawnPoint)
        zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(fx.activeFXScriptSpawnPoint);
    fx.activeFXScriptSpawnPoint = nullptr;
}

class Effects final : public zRuntimeEntityEffects
{
public:
    void Setup(zRuntimeEntityFX& fx, const zRuntimeEntityCreateInfo* info) override
    {
        const Sext::RuntimeEntityAsset* asset = info ? info->reAsset : nullptr;
        if (!asset)
            return;
        // Unlike the templates below, a nonzero id that finds no generator overwrites the old one
        // with null; an id of 0 leaves it as it was.
        if (const uint64_t ribbon = asset->RibbonEffectID.Get())
            fx.ribbonEffect = FX::Ribbon::zRibbon::Find(ribbon);
        fx.activeFXAsset = Template(asset->ActiveFXSpawnID.Get(), fx.activeFXAsset);
        fx.spawnFXAsset = Template(asset->SpawnFXSpawnID.Get(), fx.spawnFXAsset);
        fx.deathFXAsset = Template(asset->DeathFXSpawnID.Get(), fx.deathFXAsset);
        fx.pingFXAsset = Template(asset->PingFXSpawnID.Get(), fx.pingFXAsset);
        fx.timeoutFXAsset = Template(asset->TimeoutFXSpawnID.Get(), fx.timeoutFXAsset);
    }
    void Exit(zRuntimeEntityFX& fx) override
    {
        fx.activeFXAsset = fx.spawnFXAsset = fx.deathFXAsset = fx.pingFXAsset = fx.timeoutFXAsset = nullptr;
        Forget(fx);
    }
    void Spawned(zRuntimeEntityFX& fx) override
    {
        if (!fx.owner)
            return;
        xMat4x3 m;
        fx.owner->GetCurMatrix(&m);
        if (fx.ribbonEffect)
        {
            fx.ribbon = fx.ribbonEffect->createRibbon();
            // The pool may have given no ribbon; the generator's emit ignores a null one.
            fx.ribbonEffect->emit(fx.ribbon, m);
        }
        if (fx.activeFXAsset)
        {
            if (const xMat4x3* current = fx.owner->GetCurMatrixPtr())
            {
                // Copied into the companion because Init receives the addresses of this matrix and
                // its position, which here stay valid after Spawned returns.
                fx.ownerInitialMat = *current;
                fx.activeFXScriptSpawnPoint = EmitEffect(fx, "RuntimeEntity_ActiveVFX", fx.activeFXAsset,
                                                         &fx.ownerInitialMat, true, false);
            }
        }
        if (fx.spawnFXAsset)
            EmitEffect(fx, "RuntimeEntity_SpawnVFX", fx.spawnFXAsset, nullptr, false, true);
        fx.active = true;
        // Removed before it is added, so a second Spawned does not list the companion twice.
        Forget(fx);
        s_live.push_back(&fx);
    }
    void Killed(zRuntimeEntityFX& fx, bool silent) override
    {
        // `silent` holds back the death effect alone; the clean-up below runs either way.
        if (!silent && fx.owner && fx.deathFXAsset)
        {
            xMat4x3 m;
            fx.owner->GetCurMatrix(&m);
            EmitEffect(fx, "RuntimeEntity_DeathVFX", fx.deathFXAsset, &m, false, true);
        }
        ReturnActive(fx);
        if (fx.ribbonEffect)
        {
            if (fx.ribbon)
                fx.ribbon->clear();
            FX::Ribbon::zFXRibbonPoolDelete(fx.ribbon);
            // Stops Update from emitting and a second Killed from returning the ribbon twice. A
            // later Spawned has a trail only if Setup has found the generator again.
            fx.ribbonEffect = nullptr;
        }
        fx.active = false;
        Forget(fx);
    }
    void Flush(zRuntimeEntityFX& fx) override { ReturnActive(fx); }
    void Pinged(zRuntimeEntityFX& fx) override { Moment(fx, "RuntimeEntity_PingVFX", fx.pingFXAsset); }
    void TimedOut(zRuntimeEntityFX& fx) override { Moment(fx, "RuntimeEntity_TimeOutVFX", fx.timeoutFXAsset); }
    void Update(zRuntimeEntityFX& fx, float) override
    {
        if (!fx.owner || !fx.active || !fx.ribbonEffect)
            return;
        xMat4x3 m;
        fx.owner->GetCurMatrix(&m);
        fx.ribbonEffect->emit(fx.ribbon, m);
    }

private:
    static void Moment(zRuntimeEntityFX& fx, const char* name, xBase* templ)
    {
        if (!fx.owner || !templ)
            return;
        xMat4x3 m;
        fx.owner->GetCurMatrix(&m);
        EmitEffect(fx, name, templ, &m, false, true);
    }
};

// Has no data of its own: the state is in each zRuntimeEntityFX and in s_live, so one object
// serves all entities.
Effects s_effects;

} // namespace

zRuntimeEntityEffects& zRuntimeEntityEffectsBuilt()
{
    return s_effects;
}

const std::vector<const zRuntimeEntityFX*>& zRuntimeEntityEffectsLive()
{
    return s_live;
}
