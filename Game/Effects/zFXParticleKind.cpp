// Particle systems as an effect resource. Entry: a flag that the instance
// lives, then the instance.
#include "Game/Effects/zFXParticleKind.h"

#include "Engine/World/EntityManager.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Effects/zFXSpawn.h"

#include <new>

namespace FX {

zFXParticleKind g_fxParticleKind;

namespace {

using Particles::SystemInstance;
using Particles::zFXParticleSystem;

struct Entry
{
    bool live;
    alignas(SystemInstance) unsigned char storage[sizeof(SystemInstance)];
};

SystemInstance* Instance(void* entry)
{
    auto* e = static_cast<Entry*>(entry);
    return e && e->live ? reinterpret_cast<SystemInstance*>(e->storage) : nullptr;
}

const SystemInstance* Instance(const void* entry)
{
    return Instance(const_cast<void*>(entry));
}

zFXParticleSystem* EventSystem(const zFXSpawn& spawn, uint32_t event)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(spawn.Event(event).effectId.Get()) : nullptr;
    return handle ? xBaseCast<zFXParticleSystem>(xBaseFromEntity(handle->entity)) : nullptr;
}

void Destroy(void* entry)
{
    if (SystemInstance* instance = Instance(entry))
    {
        instance->UnregisterSelf();
        instance->~SystemInstance();
        static_cast<Entry*>(entry)->live = false;
    }
}

} // namespace

size_t zFXParticleKind::EntrySize() const
{
    return sizeof(Entry);
}

void zFXParticleKind::Setup(zFXSpawn& spawn, uint32_t event, void* entry)
{
    if (!entry)
        return;
    Destroy(entry);
    zFXParticleSystem* system = EventSystem(spawn, event);
    if (!system)
        return;
    auto* e = static_cast<Entry*>(entry);
    auto* instance = new (e->storage) SystemInstance(system);
    e->live = true;
    instance->SetRunning(false);
    instance->RegisterSelf();
}

bool zFXParticleKind::EndsByItself(const zFXSpawn& spawn, uint32_t event) const
{
    const zFXParticleSystem* system = EventSystem(spawn, event);
    return system && system->mAsset->ParticleData.Emit.Burst.get();
}

eFXState zFXParticleKind::Start(zFXSpawn& spawn, uint32_t event, void* entry)
{
    SystemInstance* instance = Instance(entry);
    if (!instance)
        return eRunning;
    instance->SetCulling(instance->mSystem->mAsset->ParticleEmitterParameters.Culling);
    spawn.UpdateAttachedFX(event, true, true);
    instance->SetRunning(true);
    return EndsByItself(spawn, event) ? eFinishing : eRunning;
}

void zFXParticleKind::Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool)
{
    if (SystemInstance* instance = Instance(entry))
    {
        instance->mBaseTransform.transform = frame;
        instance->mIsParentCulled = false;
    }
}

void zFXParticleKind::Stop(zFXSpawn&, uint32_t, void* entry, bool hard)
{
    if (SystemInstance* instance = Instance(entry))
    {
        if (hard)
            instance->KillAll();
        instance->SetRunning(false);
    }
}

bool zFXParticleKind::Finished(const zFXSpawn&, uint32_t, const void* entry) const
{
    const SystemInstance* instance = Instance(entry);
    return !instance || !instance->mIsRunning;
}

void zFXParticleKind::Release(zFXSpawn&, uint32_t, void* entry)
{
    Destroy(entry);
}

bool zFXParticleKind::SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const
{
    const SystemInstance* instance = Instance(entry);
    if (!instance)
        return false;
    at = instance->mBaseTransform.transform.pos;
    return true;
}

void zFXParticleKind::SetVisible(zFXSpawn&, uint32_t, void* entry, bool visible)
{
    if (SystemInstance* instance = Instance(entry))
        instance->SetRunning(visible);
}

void zFXParticleKind::PreloadStep(zFXSpawn&, uint32_t, void* entry, float dt)
{
    if (SystemInstance* instance = Instance(entry))
        instance->PreloadUpdate(dt);
}

} // namespace FX
