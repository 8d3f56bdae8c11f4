// Effect resources that are instances of a scene system (particle systems and
// object systems): each event that names such a system runs one instance of
// it. Set-up constructs the instance over the scene object, stopped, takes it
// a slot and hands it the driver's movement; the start gives it the effect's
// culling and volume scale and sets it running (a burst finishes at once);
// each frame places it and marks it culled with its driver; a stop is soft or
// kills its particles first; it has finished once it no longer runs. Entry: a
// flag that the instance lives, then the instance.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/zFXResourceKind.h"
#include "Game/Effects/zFXSpawn.h"

#include <new>

namespace FX {

// Traits: Instance and System types; Burst(const System&); and
// SetForcedAgeRate(Instance&, float).
template <class Traits>
class zFXInstanceKind final : public zFXResourceKind
{
public:
    using Instance = typename Traits::Instance;
    using System = typename Traits::System;

    size_t EntrySize() const override { return sizeof(Entry); }
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        if (!entry)
            return;
        Destroy(entry);
        System* system = EventSystem(spawn, event);
        if (!system)
            return;
        auto* e = static_cast<Entry*>(entry);
        auto* instance = new (e->storage) Instance(system);
        e->live = true;
        instance->SetRunning(false);
        instance->RegisterSelf();
        // The driver's movement, when the effect hands it on.
        const bool inherits = spawn.AssetData.velScale > 0.001f && spawn.mDriverDPos;
        instance->mBaseTransform.dPos = inherits ? spawn.mDriverDPos : nullptr;
        instance->mBaseTransform.dPosScale = inherits ? spawn.AssetData.velScale : 0.0f;
    }
    bool EndsByItself(const zFXSpawn& spawn, uint32_t event) const override
    {
        const System* system = EventSystem(spawn, event);
        return system && Traits::Burst(*system);
    }
    eFXState Start(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        Instance* instance = InstanceOf(entry);
        if (!instance)
            return eRunning;
        instance->SetCulling(spawn.AssetData.cullDistance, spawn.AssetData.cullPriority);
        instance->mVolumeScale = spawn.mScaleBounds;
        spawn.UpdateAttachedFX(event, true, true);
        instance->SetRunning(true);
        return EndsByItself(spawn, event) ? eFinishing : eRunning;
    }
    void Update(zFXSpawn& spawn, uint32_t, void* entry, const xMat4x3& frame, bool, bool) override
    {
        if (Instance* instance = InstanceOf(entry))
        {
            instance->mBaseTransform.transform = frame;
            // A driver switched off by the scene's update culling.
            instance->mIsParentCulled = spawn.mDriver && (spawn.mDriver->baseFlags & 0x40);
        }
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void* entry, bool hard) override
    {
        if (Instance* instance = InstanceOf(entry))
        {
            if (hard)
                instance->KillAll();
            instance->SetRunning(false);
        }
    }
    bool Finished(const zFXSpawn&, uint32_t, const void* entry) const override
    {
        const Instance* instance = InstanceOf(const_cast<void*>(entry));
        return !instance || !instance->mIsRunning;
    }
    void Release(zFXSpawn&, uint32_t, void* entry) override { Destroy(entry); }
    bool SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const override
    {
        const Instance* instance = InstanceOf(const_cast<void*>(entry));
        if (!instance)
            return false;
        at = instance->mBaseTransform.transform.pos;
        return true;
    }
    void SetVisible(zFXSpawn&, uint32_t, void* entry, bool visible) override
    {
        if (Instance* instance = InstanceOf(entry))
            instance->SetRunning(visible);
    }
    void PreloadStep(zFXSpawn&, uint32_t, void* entry, float dt) override
    {
        if (Instance* instance = InstanceOf(entry))
            instance->PreloadUpdate(dt);
    }
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void* entry, float rate) override
    {
        if (Instance* instance = InstanceOf(entry))
            Traits::SetForcedAgeRate(*instance, rate);
    }

private:
    struct Entry
    {
        bool live;
        alignas(Instance) unsigned char storage[sizeof(Instance)];
    };

    static Instance* InstanceOf(void* entry)
    {
        auto* e = static_cast<Entry*>(entry);
        return e && e->live ? reinterpret_cast<Instance*>(e->storage) : nullptr;
    }
    static System* EventSystem(const zFXSpawn& spawn, uint32_t event)
    {
        const World::EntityManager* manager = World::GetEntityManager();
        const World::EntityHandleBase* handle =
            manager ? manager->FindHandle(spawn.Event(event).effectId.Get()) : nullptr;
        return handle ? xBaseCast<System>(xBaseFromEntity(handle->entity)) : nullptr;
    }
    static void Destroy(void* entry)
    {
        if (Instance* instance = InstanceOf(entry))
        {
            instance->UnregisterSelf();
            instance->~Instance();
            static_cast<Entry*>(entry)->live = false;
        }
    }
};

} // namespace FX
