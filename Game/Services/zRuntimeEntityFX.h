// The effect companion of a runtime entity (zRuntimeEntityFX): an optional
// trail ribbon and five effect templates that fire at fixed moments of the
// entity's life (a looping effect while it is active, and one each when it is
// spawned, dies, is pinged and times out). The companion's state lives here
// with the entity; what it does at each moment is the effects subsystem's
// (zRuntimeEntityEffects), whose stand-in plays nothing until that subsystem
// answers. Tests install recording fakes.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Services/zServiceSeam.h"

class xBase;
class zRuntimeEntity;
namespace FX {
class zFXSpawn;
namespace Ribbon {
class zRibbon;
class xFXRibbon;
} // namespace Ribbon
} // namespace FX
namespace Sext {
struct RuntimeEntityAsset;
}

// What a runtime entity is made from, and by whom.
struct zRuntimeEntityCreateInfo
{
    const Sext::RuntimeEntityAsset* reAsset = nullptr;
    xBase* owner = nullptr; // the object that made the entity
};

class zRuntimeEntityFX
{
public:
    // The ribbon generator and the five templates from the entity's asset.
    void Setup(const zRuntimeEntityCreateInfo* info);
    // The templates forgotten.
    void Exit();
    // The trail and the looping effect start, and the spawn effect plays.
    void Spawned();
    // The death effect unless silent; the looping effect and the trail end.
    void Killed(bool silent);
    // The looping effect ends.
    void Flush();
    void Pinged();
    void TimedOut();
    // The trail follows the entity.
    void Update(float seconds);

    bool active = false; // between Spawned and Killed
    zRuntimeEntity* owner = nullptr;
    FX::Ribbon::zRibbon* ribbonEffect = nullptr;
    FX::Ribbon::xFXRibbon* ribbon = nullptr;
    xBase* activeFXAsset = nullptr;
    xBase* spawnFXAsset = nullptr;
    xBase* deathFXAsset = nullptr;
    xBase* pingFXAsset = nullptr;
    xBase* timeoutFXAsset = nullptr;
    FX::zFXSpawn* activeFXScriptSpawnPoint = nullptr;
    xMat4x3 ownerInitialMat{};
};

// What the companion's operations do: the effects subsystem's answer.
class zRuntimeEntityEffects
{
public:
    virtual ~zRuntimeEntityEffects() = default;
    virtual void Setup(zRuntimeEntityFX&, const zRuntimeEntityCreateInfo*) = 0;
    virtual void Exit(zRuntimeEntityFX&) = 0;
    virtual void Spawned(zRuntimeEntityFX&) = 0;
    virtual void Killed(zRuntimeEntityFX&, bool silent) = 0;
    virtual void Flush(zRuntimeEntityFX&) = 0;
    virtual void Pinged(zRuntimeEntityFX&) = 0;
    virtual void TimedOut(zRuntimeEntityFX&) = 0;
    virtual void Update(zRuntimeEntityFX&, float) = 0;
};

// The stand-in: no trail and no effect; the companion stays inactive.
class zRuntimeEntityEffectsStandIn : public zRuntimeEntityEffects
{
public:
    void Setup(zRuntimeEntityFX&, const zRuntimeEntityCreateInfo*) override {}
    void Exit(zRuntimeEntityFX&) override {}
    void Spawned(zRuntimeEntityFX&) override {}
    void Killed(zRuntimeEntityFX&, bool) override {}
    void Flush(zRuntimeEntityFX&) override {}
    void Pinged(zRuntimeEntityFX&) override {}
    void TimedOut(zRuntimeEntityFX&) override {}
    void Update(zRuntimeEntityFX&, float) override {}
};

inline zServiceSeam<zRuntimeEntityEffects, zRuntimeEntityEffectsStandIn> g_runtimeEntityEffects{
    zSubsystems::effects, "runtime entities' trails and their spawn, looping, ping, death and timeout effects"};

inline void zRuntimeEntityFX::Setup(const zRuntimeEntityCreateInfo* info)
{
    g_runtimeEntityEffects->Setup(*this, info);
}
inline void zRuntimeEntityFX::Exit()
{
    g_runtimeEntityEffects->Exit(*this);
}
inline void zRuntimeEntityFX::Spawned()
{
    g_runtimeEntityEffects->Spawned(*this);
}
inline void zRuntimeEntityFX::Killed(bool silent)
{
    g_runtimeEntityEffects->Killed(*this, silent);
}
inline void zRuntimeEntityFX::Flush()
{
    g_runtimeEntityEffects->Flush(*this);
}
inline void zRuntimeEntityFX::Pinged()
{
    g_runtimeEntityEffects->Pinged(*this);
}
inline void zRuntimeEntityFX::TimedOut()
{
    g_runtimeEntityEffects->TimedOut(*this);
}
inline void zRuntimeEntityFX::Update(float seconds)
{
    g_runtimeEntityEffects->Update(*this, seconds);
}
