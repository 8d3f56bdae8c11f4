// The kinds of effect resource as built: models, dynamic lights, decal and
// ribbon generators, shrapnel, particle and object systems and screen warps
// (their kinds live with them), and the stand-in of the kinds
// whose subsystems come later.
#include "Game/Effects/zFXResourceKind.h"

#include "Core/x/xLight.h"
#include "Core/x/xOGModel.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/zDecal.h"
#include "Game/Effects/zFXParticleKind.h"
#include "Game/Effects/zFXSpawn.h"
#include "Game/Effects/zRibbon.h"
#include "Game/Effects/zShrapnel.h"
#include "Game/Effects/zScreenWarpEntity.h"
#include "Schema/Sext/Control.h"

#include <new>

namespace FX {

namespace {

// The record an event names, when it is loaded.
template <class R>
R* EventRecord(const zFXSpawn& spawn, uint32_t event)
{
    // The cast to R is not checked against the asset's real type, so R has to match the kind that
    // handles the event. Callers take null as "no resource" and leave the event running without
    // one.
    World::EntityManager* manager = World::GetEntityManager();
    return manager ? static_cast<R*>(manager->FindAsset(spawn.Event(event).effectId.Get())) : nullptr;
}

// Models ("UID Model Reference"): made hidden at set-up, shown while the event
// runs, placed at its frame, destroyed at the clean-up. Entry: the model.
class ModelKind final : public zFXResourceKind
{
public:
    size_t EntrySize() const override { return sizeof(World::xOGModel*); }

    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        if (!entry)
            return;
        // A repeated set-up gives up the earlier model before making a new one. This reads the
        // entry, so its memory must hold null or a live model before the first call. If the record
        // or the model can't be had, the entry stays null and the other methods do nothing.
        Release(entry);
        const auto* reference = EventRecord<Sext::UIDModelReference>(spawn, event);
        World::xOGModel* model =
            reference ? World::xOGModel::Create(reference->mia, World::ModelInstanceArticle::eDontCastShadow) : nullptr;
        if (!model)
            return;
        // Render customizers need the render update of every frame; other
        // models are pushed when the effect places them.
        const Graphics::Model* render = model->GetRenderModel();
        const bool customized = render && render->renderCustomizerCount > 0;
        // With the updater that does nothing, a model reaches the renderer through the
        // UpdateRender call in Update, so moving its matrix elsewhere would not show by itself.
        model->UpdaterSwitch(customized ? &World::g_modelUpdateDefault : &World::g_modelUpdateNone, &spawn);
        *static_cast<World::xOGModel**>(entry) = model;
    }
    bool EndsByItself(const zFXSpawn&, uint32_t) const override { return false; }
    eFXState Start(zFXSpawn&, uint32_t, void* entry) override
    {
        if (World::xOGModel* model = Model(entry))
            model->Show();
        return eRunning;
    }
    void Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool) override
    {
        if (World::xOGModel* model = Model(entry))
        {
            // The matrix is written first because UpdateRender pushes the model as it stands; the
            // other way round it would be drawn one placement late.
            model->Mat = frame;
            model->UpdateRender();
        }
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void* entry, bool) override
    {
        if (World::xOGModel* model = Model(entry))
            model->Hide();
    }
    // A model has nothing to play out after Stop has hidden it, so the effect never waits for it.
    bool Finished(const zFXSpawn&, uint32_t, const void*) const override { return true; }
    void Release(zFXSpawn&, uint32_t, void* entry) override { Release(entry); }
    bool SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const override
    {
        const World::xOGModel* model = Model(const_cast<void*>(entry));
        if (!model)
            return false;
        at = model->Mat.pos;
        return true;
    }
    void SetVisible(zFXSpawn&, uint32_t, void* entry, bool visible) override
    {
        if (World::xOGModel* model = Model(entry))
            visible ? model->Show() : model->Hide();
    }
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}

private:
    // The entry is a slot that holds a pointer, not the model itself, hence the double
    // indirection. A missing entry and an empty slot both give null, so callers need one test.
    static World::xOGModel* Model(void* entry) { return entry ? *static_cast<World::xOGModel**>(entry) : nullptr; }
    static void Release(void* entry)
    {
        if (!entry)
            return;
        // Taken by reference so that the slot itself is cleared below. A second release then finds
        // null and does nothing, which lets both Setup and the clean-up call this freely.
        World::xOGModel*& model = *static_cast<World::xOGModel**>(entry);
        if (model)
            model->DeferDestroy();
        model = nullptr;
    }
};

// Dynamic lights: one of the light bridge's temporary lights from the named
// light record while the event runs, following the event's frame. Entry: the light.
class LightKind final : public zFXResourceKind
{
public:
    size_t EntrySize() const override { return sizeof(xLightData*); }

    // Nothing is taken here: the temporary lights are few, so one is claimed in Start and held
    // only while the event runs. Start looks at the old entry value, so the entry must read as
    // null before the first start.
    void Setup(zFXSpawn&, uint32_t, void*) override {}
    bool EndsByItself(const zFXSpawn&, uint32_t) const override { return false; }
    eFXState Start(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        if (!entry)
            return eRunning;
        xLightData*& light = *static_cast<xLightData**>(entry);
        // A light still held (the effect started again before it stopped)
        // gives its slot back first.
        if (light)
            xLightDestroyTempInternal(light);
        light = nullptr;
        auto* asset = EventRecord<Sext::LightAsset>(spawn, event);
        const xVec3 at = spawn.mBaseTransform.pos;
        // All sixteen temporary lights busy: the event runs with no light.
        light = asset ? xLightCreateTempInternal(asset, &at) : nullptr;
        if (light)
        {
            // The light was created at the effect's base position, so it is moved to the event's
            // own frame before it is switched on; otherwise it could shine from the wrong place
            // first. As `light` refers to the entry, the entry already holds the new light when
            // this placement runs.
            spawn.UpdateAttachedFX(event, true, true);
            xLightOn(light, true, 0.0f);
        }
        return eRunning;
    }
    void Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool) override
    {
        if (xLightData* light = Light(entry))
        {
            xVec3 at;
            // The attached offset is given in the frame's own axes and is turned into world space
            // here. For an unrotated frame at (10, 0, 0) and an offset of (0, 1, 0) the light goes
            // to (10, 1, 0).
            xMat4x3Toworld(&at, &frame, &light->attachedOffset);
            xLightSetPos(light, at);
        }
    }
    bool PlacedWhenUnattached() const override { return false; }
    // Soft and hard stops are the same: the slot goes back at once and the entry becomes null, so
    // Finished answers true right after. The later Release then has nothing to do.
    void Stop(zFXSpawn&, uint32_t, void* entry, bool) override { Release(entry); }
    bool Finished(const zFXSpawn&, uint32_t, const void* entry) const override
    {
        return !entry || !*static_cast<xLightData* const*>(entry);
    }
    // A light still held at the clean-up (a copy started again before it
    // stopped) gives its slot back.
    void Release(zFXSpawn&, uint32_t, void* entry) override { Release(entry); }
    bool SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const override
    {
        const xLightData* light = entry ? *static_cast<xLightData* const*>(entry) : nullptr;
        // An event that got no light still counts as running, but it has no position to play its
        // start sound at and stays silent.
        if (!light)
            return false;
        at = light->lightPos + light->attachedOffset;
        return true;
    }
    void SetVisible(zFXSpawn&, uint32_t, void* entry, bool visible) override
    {
        if (xLightData* light = Light(entry))
            xLightOn(light, visible, 0.0f);
    }
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}

private:
    static xLightData* Light(void* entry) { return entry ? *static_cast<xLightData**>(entry) : nullptr; }
    static void Release(void* entry)
    {
        if (!entry)
            return;
        // The slot is cleared through the reference after the light is given back, so one light
        // can't be returned twice when Stop is followed by the clean-up.
        xLightData*& light = *static_cast<xLightData**>(entry);
        if (light)
            xLightDestroyTempInternal(light);
        light = nullptr;
    }
};

// Decal generators: an event casts decals from the generator it names each
// time the effect places it; a generator without an emit rate casts once (its
// event ends by itself). Entry: the generator.
class DecalKind final : public zFXResourceKind
{
public:
    size_t EntrySize() const override { return sizeof(zDecal*); }
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        // The entry only borrows the generator, which is looked up by id and may serve several
        // events. That is why Release just clears the pointer and a repeated set-up can overwrite
        // it.
        if (entry)
            *static_cast<zDecal**>(entry) = zDecal::Find(spawn.Event(event).effectId.Get());
    }
    bool EndsByItself(const zFXSpawn& spawn, uint32_t event) const override
    {
        const zDecal* decal = zDecal::Find(spawn.Event(event).effectId.Get());
        // The negated comparison counts a rate of 0, a negative one and NaN all as "casts once".
        // An unknown generator gives false, so its event does not count among those that end the
        // effect.
        return decal && !(decal->asset->emitRate.get() > 0.0f);
    }
    eFXState Start(zFXSpawn& spawn, uint32_t event, void*) override
    {
        // No decal is cast here; casting is left to Update. A generator with rate 0 goes straight
        // to eFinishing, one with rate 5 stays in eRunning until it is stopped.
        return EndsByItself(spawn, event) ? eFinishing : eRunning;
    }
    void Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool emit) override
    {
        // Only placements with `emit` set cast a decal. Without this test, merely moving the
        // effect would leave extra decals behind.
        if (zDecal* decal = entry ? *static_cast<zDecal**>(entry) : nullptr; decal && emit)
            decal->emit(frame, nullptr, false);
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void*, bool) override {}
    bool Finished(const zFXSpawn&, uint32_t, const void*) const override { return true; }
    void Release(zFXSpawn&, uint32_t, void* entry) override
    {
        if (entry)
            *static_cast<zDecal**>(entry) = nullptr;
    }
    // Only an effect that follows a model bone sounds, at the bone.
    bool SoundPosition(const zFXSpawn& spawn, uint32_t, const void*, xVec3& at) const override
    {
        if (!spawn.mModel.IsSet() || spawn.mAttachBone < 0)
            return false;
        xMat4x3 bone;
        xModelGetBoneMatNoScale(&bone, (*spawn.mModel).data, spawn.mAttachBone);
        at = bone.pos;
        return true;
    }
    void SetVisible(zFXSpawn&, uint32_t, void*, bool) override {}
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}
};

// Ribbon generators: an event runs one ribbon that follows the event's frame
// while it runs, fades when it stops and goes back to the pool at the
// clean-up. Entry: a flag that the instance lives, then the instance.
class RibbonKind final : public zFXResourceKind
{
public:
    using Instance = Ribbon::SystemInstance;

    size_t EntrySize() const override { return sizeof(Entry); }
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        if (!entry)
            return;
        // A ribbon still living in the entry has to be unregistered and destroyed first, since the
        // placement new below would overwrite it without running its destructor. The live flag is
        // read for this, so the entry must start out zeroed.
        Release(spawn, event, entry);
        Ribbon::zRibbon* system = Ribbon::zRibbon::Find(spawn.Event(event).effectId.Get());
        if (!system)
            return;
        auto* e = static_cast<Entry*>(entry);
        auto* instance = new (e->storage) Instance(system);
        // Set only once the constructor has finished, because InstanceOf hands out the storage as
        // an instance whenever this flag is true.
        e->live = true;
        instance->SetRunning(false);
        // Motion is inherited only with a driver to read it from and a scale above 0.001;
        // otherwise pointer and scale are cleared together. A velScale of 0.5 with a driver gives
        // dPosScale 0.5, while 0.0005 gives null and 0. The instance keeps the driver's pointer,
        // so what it points to must outlive the ribbon or be replaced.
        const bool inherits = spawn.AssetData.velScale > 0.001f && spawn.mDriverDPos;
        instance->mBaseTransform.dPos = inherits ? spawn.mDriverDPos : nullptr;
        instance->mBaseTransform.dPosScale = inherits ? spawn.AssetData.velScale : 0.0f;
    }
    bool EndsByItself(const zFXSpawn&, uint32_t) const override { return false; }
    eFXState Start(zFXSpawn&, uint32_t, void* entry) override
    {
        if (Instance* instance = InstanceOf(entry))
            instance->SetRunning(true);
        return eRunning;
    }
    void Update(zFXSpawn& spawn, uint32_t event, void* entry, const xMat4x3& frame, bool, bool emit) override
    {
        Instance* instance = InstanceOf(entry);
        // Once the event has left eRunning its frame is no longer followed, so a stopped ribbon
        // fades where it was instead of being dragged along.
        if (!instance || spawn.mFxState[event] != eRunning)
            return;
        // The frame is stored before emitting so that the new piece of ribbon starts from this
        // placement and not from the last one.
        instance->mBaseTransform.transform = frame;
        if (emit)
            instance->emit();
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void* entry, bool) override
    {
        if (Instance* instance = InstanceOf(entry))
            instance->SetRunning(false);
    }
    bool Finished(const zFXSpawn&, uint32_t, const void* entry) const override
    {
        const Instance* instance = InstanceOf(const_cast<void*>(entry));
        return !instance || !instance->IsRunning();
    }
    void Release(zFXSpawn&, uint32_t, void* entry) override
    {
        if (Instance* instance = InstanceOf(entry))
        {
            // The order matters: the instance leaves its system while it is still whole, is then
            // destroyed, and the flag is cleared last. The memory belongs to the entry and is not
            // freed. With the flag false, a second release does nothing.
            instance->UnregisterSelf();
            instance->~Instance();
            static_cast<Entry*>(entry)->live = false;
        }
    }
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
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}

private:
    struct Entry
    {
        bool live;
        // Raw bytes with the instance's size and alignment, so an entry can exist without a ribbon
        // in it. Construction and destruction are done by hand in Setup and Release.
        alignas(Instance) unsigned char storage[sizeof(Instance)];
    };
    static Instance* InstanceOf(void* entry)
    {
        auto* e = static_cast<Entry*>(entry);
        return e && e->live ? reinterpret_cast<Instance*>(e->storage) : nullptr;
    }
};

// Shrapnel: an event throws the asset's fragments from its frame when it
// starts; the fragments live on by themselves. Entry: the instance.
class ShrapnelKind final : public zFXResourceKind
{
public:
    using Instance = Shrapnel::SystemInstance;

    size_t EntrySize() const override { return sizeof(Instance); }
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override
    {
        if (!entry)
            return;
        // The instance is built directly in the entry, with no pointer or live flag beside it. The
        // other methods therefore take any non-null entry as a finished instance, and Setup must
        // run before them.
        auto* instance = new (entry) Instance(spawn.Event(event).effectId.Get());
        // As for ribbons, both the scale and the driver are needed before the fragments take on
        // the driver's motion; failing either, pointer and scale are both cleared.
        const bool inherits = spawn.AssetData.velScale > 0.001f && spawn.mDriverDPos;
        instance->mBaseTransform.dPos = inherits ? spawn.mDriverDPos : nullptr;
        instance->mBaseTransform.dPosScale = inherits ? spawn.AssetData.velScale : 0.0f;
    }
    bool EndsByItself(const zFXSpawn&, uint32_t) const override { return false; }
    eFXState Start(zFXSpawn& spawn, uint32_t, void* entry) override
    {
        if (entry)
            static_cast<Instance*>(entry)->Launch(&spawn);
        return eRunning;
    }
    void Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool) override
    {
        if (entry)
            static_cast<Instance*>(entry)->mBaseTransform.transform = frame;
    }
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void*, bool) override {}
    // The fragments carry on without the event, so a stopped effect has no reason to wait for them
    // to land.
    bool Finished(const zFXSpawn&, uint32_t, const void*) const override { return true; }
    void Release(zFXSpawn&, uint32_t, void*) override {}
    bool SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const override
    {
        if (!entry)
            return false;
        at = static_cast<const Instance*>(entry)->mBaseTransform.transform.pos;
        return true;
    }
    void SetVisible(zFXSpawn&, uint32_t, void*, bool) override {}
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}
};

// The kinds whose subsystems are not built: an event of theirs keeps its state
// and clock; nothing is made, shown or heard, and it has finished at once
// whenever it is stopped.
class InertKind final : public zFXResourceKind
{
public:
    // With size 0 these events have no entry of their own, so no method here may touch the entry
    // pointer it is given.
    size_t EntrySize() const override { return 0; }
    void Setup(zFXSpawn&, uint32_t, void*) override {}
    // Together with the eRunning from Start, this keeps such an event running until something
    // stops it, so it can't end the effect by itself.
    bool EndsByItself(const zFXSpawn&, uint32_t) const override { return false; }
    eFXState Start(zFXSpawn&, uint32_t, void*) override { return eRunning; }
    void Update(zFXSpawn&, uint32_t, void*, const xMat4x3&, bool, bool) override {}
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn&, uint32_t, void*, bool) override {}
    bool Finished(const zFXSpawn&, uint32_t, const void*) const override { return true; }
    void Release(zFXSpawn&, uint32_t, void*) override {}
    bool SoundPosition(const zFXSpawn&, uint32_t, const void*, xVec3&) const override { return false; }
    void SetVisible(zFXSpawn&, uint32_t, void*, bool) override {}
    void PreloadStep(zFXSpawn&, uint32_t, void*, float) override {}
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}
};

// The kinds hold no data of their own: what belongs to one event lives in its entry. One object of
// each can therefore serve all effects at once.
ModelKind s_models;
LightKind s_lights;
DecalKind s_decals;
RibbonKind s_ribbons;
ShrapnelKind s_shrapnel;
InertKind s_standIn;

// Used to put a kind back after a replacement. It has to name the same object for each kind as the
// start-up table below, or removing a fake would leave a different kind installed than before. The
// default covers values outside the enum.
zFXResourceKind* AsBuilt(int kind)
{
    switch (kind)
    {
    case FXKIND_MODELS: return &s_models;
    case FXKIND_LIGHTS: return &s_lights;
    case FXKIND_DECALS: return &s_decals;
    case FXKIND_RIBBONS: return &s_ribbons;
    case FXKIND_SHRAPNEL: return &s_shrapnel;
    case FXKIND_PARTICLES: return &g_fxParticleKind;
    case FXKIND_OBJECTS: return &g_fxObjectKind;
    case FXKIND_SCREEN_WARPS: return &g_fxScreenWarpKind;
    default: return &s_standIn;
    }
}

// Indexed by zFXKind, so the order must follow the enum. Two swapped places would have one kind
// read entries laid out for another, such as a light pointer taken for a decal generator.
zFXResourceKind* s_installed[FXKIND_COUNT] = {&g_fxParticleKind, &g_fxObjectKind, &s_lights, &s_decals,
                                              &s_ribbons,        &s_shrapnel,     &s_models, &g_fxScreenWarpKind};

} // namespace

int zFXKindOfType(int32_t type)
{
    // The position in the table is the kind: type 229 matches the third row and gives 2,
    // FXKIND_LIGHTS, and type 96 gives 6, FXKIND_MODELS.
    for (int kind = 0; kind < FXKIND_COUNT; ++kind)
    {
        if (kFXKinds[kind].type == type)
            return kind;
    }
    return -1;
}

zFXResourceKind& zFXKindAt(int kind)
{
    // The index is not checked, so a -1 from zFXKindOfType has to be sorted out by the caller
    // before it gets here.
    return *s_installed[kind];
}

void zFXInstallKind(int kind, zFXResourceKind* resourceKind)
{
    // Only the pointer is stored, so the installed object must live until it is replaced. Entries
    // already set up keep the old kind's layout, so a switch belongs at a time when no effect
    // holds any. A kind out of range is ignored.
    if (kind >= 0 && kind < FXKIND_COUNT)
        s_installed[kind] = resourceKind ? resourceKind : AsBuilt(kind);
}

bool zFXKindStandsIn(int kind)
{
    // Compared by address, so a fake put in by zFXInstallKind does not count as standing in. A
    // kind out of range answers false and never reaches the table.
    return kind >= 0 && kind < FXKIND_COUNT && s_installed[kind] == &s_standIn;
}

} // namespace FX
