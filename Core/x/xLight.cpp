// Level lights, temporary lights and light effects.
#include "Core/x/xLight.h"

#include "Core/x/xBitArray.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <new>

namespace {

// Runs the scene's point and spot lights by pairing each light's data with a renderer light held
// in s_lights. xLightSceneSetup makes the storage, each xLightEnt::Setup then takes a slot in it,
// and xLightSceneExit gives it all back. In between, xLightUpdateAll steps the lit lights: a light
// first follows its object, then is tested for distance, then its effect runs, then its fade.
// Effects change a light by starting fades through xLightSetColor, and events come in through
// xLightEventCB. The alpha of a fade's end colour is a signal: 0 means that the light is switched
// off when the fade ends.
Util::RTTID_CreateRegistration s_lightCreate("light", &xBaseCreateEntry<Sext::LightAsset, &Sext::LightAsset::Create>);
Util::RTTID_CreateRegistration s_flickerCreate(
    "Light_Effect_Flicker", &xBaseCreateEntry<Sext::Light_Effect_Flicker, &Sext::Light_Effect_Flicker::Create>);
Util::RTTID_CreateRegistration s_strobeCreate(
    "Light_Effect_Strobe", &xBaseCreateEntry<Sext::Light_Effect_Strobe, &Sext::Light_Effect_Strobe::Create>);

constexpr uint32_t eEventToggle = Util::EventId("Toggle");
constexpr uint32_t eEventStartLightEffect = Util::EventId("Start Light Effect");
constexpr uint32_t eEventStopLightEffect = Util::EventId("Stop Light Effect");
constexpr uint32_t eEventSetLightEffectSpeed = Util::EventId("Set Light Effect Speed");
// Sent without a display name: a colour (three floats) and a fade (the fourth).
constexpr uint32_t eEventLightSetColor = 0x565D8AE2;

constexpr uint32_t kTypeNPCBase = 57;
constexpr uint32_t kTypeFXSpawn = 259;    // the effect spawner moves its lights itself
constexpr uint32_t kTypeFXInstance = 260;
constexpr uint16_t kAllViewports = 0xFFFF;
constexpr float kLODHysteresis = 1.44f; // hidden beyond 1.2 times the distance, squared

// The scene's light storage. Table entries 0 to 15 are the temporary lights, the
// scene lights follow in set-up order; light k drives renderer light k.
struct xLightStorage
{
    xLightData** table = nullptr;             // from the scene's memory level
    uint32_t capacity = 0;                    // entries of the table and renderer lights
    uint32_t total = 0;                       // entries in use
    int tempCount = 0;                        // temporary lights taken
    Graphics::LightPointSpot* ngLights = nullptr; // one global-heap block
    bit_array_base created;                   // renderer lights made already
};

// A null table means that there is no storage; set-up, reset and the making of temporary lights
// test for it.
xLightStorage s_lights;
// These outlive the scene, unlike the renderer lights they point to, so xLightSceneExit has to
// clear their pointers.
xLightData s_tempLights[kLightTempCount];

bool xLightIsTemp(const xLightData* data)
{
    return data >= s_tempLights && data < s_tempLights + kLightTempCount;
}

// Changes only what the renderer shows, not data->lightColor. The distance test depends on that:
// it sends black and later sends lightColor again. A light without a slot has no renderer light
// and is passed over.
void xLightSend(xLightData* data, const Basic::ColorF& c)
{
    if (data->ngLight)
        data->ngLight->SetColor(Math::Vector(c.r, c.g, c.b));
}

void xLightSetMask(xLightData* data, uint16_t mask)
{
    if (data->ngLight)
        data->ngLight->SetLightMask(mask);
}

Basic::ColorF xLightRecordColor(const Sext::LightAsset& asset)
{
    const Sext::FloatColorRGB& c = asset.PointSpotAsset.color;
    // Alpha is 1 because a fade that ends at alpha 0 switches the light off.
    return {c.r.get(), c.g.get(), c.b.get(), 1.0f};
}

// Unlit, its mask cleared, and the object it follows no longer kept updating.
void xLightSwitchOff(xLightData* data)
{
    data->flags &= ~(XLIGHT_LIT | XLIGHT_ON_REQUESTED);
    // The mask alone makes the light dark. Its colour, its slot and its place in the scene stay,
    // and xLightOn puts the record's mask back.
    xLightSetMask(data, 0);
    if (data->attachedTo)
        data->attachedTo->baseFlags &= ~XBASE_ALWAYS_UPDATE;
}

// The light effect object of a uid; null for 0 and for an object that is no
// light effect (level data may name anything).
xLightEffectBase* xLightFindEffect(uint64_t id)
{
    xBase* object = id ? zSceneFindObject(id) : nullptr;
    if (!object || (object->typeID != xLightEffectFlicker::kType && object->typeID != xLightEffectStrobe::kType))
        return nullptr;
    // The cast is valid only because the type was checked above.
    return static_cast<xLightEffectBase*>(object);
}

// Renderer light k from the record: updated when made in this run already, else
// made and attached.
void xLightPrepareRenderer(uint32_t k, const Sext::LightAsset& asset)
{
    Graphics::LightPointSpot& light = s_lights.ngLights[k];
    if (s_lights.created.get(k))
    {
        Graphics::LightPointSpot::Contents scratch;
        light.AmendAsset(asset.PointSpotAsset, scratch);
        return;
    }
    // Made only on first use of the slot; the bit set below sends later calls down the amend path,
    // so one renderer light is not created and attached twice.
    light.Create(asset.PointSpotAsset);
    light.Attach();
    s_lights.created.set(k, true);
}

void xLightAddToScene(xLightData* data)
{
    if (Graphics::Scene* scene = World::WorldPrivate::primaryScene)
        scene->AddLightPointSpot(data->ngLight);
    // Set even when there is no primary scene. The flag also marks a temporary light as taken, and
    // xLightRemoveFromScene checks for itself whether the light is in a scene.
    data->flags |= XLIGHT_IN_SCENE;
    data->ngLight->SetViewportVisibleMask(kAllViewports);
}

void xLightRemoveFromScene(xLightData* data)
{
    // Asks the light for its scene, so it is removed from the one that holds it. XLIGHT_IN_SCENE
    // is left set here; the callers clear the flags afterwards.
    if (data->ngLight && data->ngLight->scene)
        data->ngLight->scene->RemoveLightPointSpot(data->ngLight);
}

xVec3 xLightRecordPos(const Sext::LightAsset& asset)
{
    const Sext::vec3& p = asset.PointSpotAsset.pos;
    return {p.x.get(), p.y.get(), p.z.get()};
}

// Where a followed object stands. Null, with skip set, for an NPC without a
// model (the light waits for the next frame); null alone for the effect
// spawner's objects and objects without a matrix, which leave the light where
// it is.
const xMat4x3* xLightFollowedMatrix(xBase* object, bool& skip)
{
    skip = false;
    if (object->typeID == kTypeFXSpawn || object->typeID == kTypeFXInstance)
        return nullptr;
    auto* entity = dynamic_cast<World::xOGEntity*>(object);
    if (!entity)
        return nullptr;
    World::xOGModel* model = entity->ogModel.data;
    if (Util::IsType(object->typeID, kTypeNPCBase))
    {
        // An NPC uses its model's matrix only. Without a model, skip makes xLightUpdateOne return
        // before the distance test, the effect and the fade, so their timers wait too.
        skip = !model;
        return model ? &model->Mat : nullptr;
    }
    // Other entities give their drive matrix first, and the model's is the fallback.
    if (const xMat4x3* mat = entity->DriveGetCurMat(-1))
        return mat;
    return model ? &model->Mat : nullptr;
}

void xLightTransition(xLightData* data, float dt)
{
    data->transTimeLeft -= dt;
    if (data->transTimeLeft > 0.0f && data->totalTransTime > 0.0f)
    {
        // t is the share of the fade still to come, so it runs from 1 down to 0. With 0.5 s left
        // of 2 s, t is 0.25 and the colour is a quarter start and three quarters end.
        const float t = data->transTimeLeft / data->totalTransTime;
        const Basic::ColorF& s = data->startColor;
        const Basic::ColorF& e = data->endColor;
        const Basic::ColorF c = {e.r + t * (s.r - e.r), e.g + t * (s.g - e.g), e.b + t * (s.b - e.b),
                                 e.a + t * (s.a - e.a)};
        xLightSend(data, c);
        // Kept in step with what was sent, so that a new fade begun halfway starts from the colour
        // now showing.
        data->lightColor = c;
        return;
    }
    // A time of exactly 0 means that no fade is running; without this reset xLightUpdateOne would
    // come back here every frame.
    data->transTimeLeft = data->totalTransTime = 0.0f;
    // The end colour with alpha 0 is the one xLightOn sets for a fade to dark.
    if (data->endColor.a == 0.0f)
        xLightSwitchOff(data);
    else if (data->flags & XLIGHT_ON_REQUESTED)
    {
        xLightSend(data, data->endColor);
        data->lightColor = data->endColor;
    }
    else
        xLightOn(data, true, 0.0f);
}

void xLightUpdateOne(xLightData* data, float dt)
{
    if (data->attachedTo)
    {
        bool skip = false;
        if (const xMat4x3* m = xLightFollowedMatrix(data->attachedTo, skip))
        {
            xVec3 p;
            // The offset is turned with the object before the object's position is added, so the
            // light swings round with it.
            xMat3x3RMulVec(&p, m, &data->attachedOffset);
            xLightSetPos(data, p + m->pos);
        }
        else if (skip)
            return;
    }
    // Tested after the move, because the distance is measured from lightPos.
    xLightUpdateLODFlag(data);
    // While hidden, neither the effect nor the fade advances; both go on from the same point when
    // the light shows again.
    if (data->flags & XLIGHT_HIDDEN_BY_LOD)
        return;
    // The elapsed time is divided by the value, so 2 makes the effect's timers run at half rate.
    // The test for 0 guards the division.
    if (data->lightEffect && data->lightEffectRunning && data->lightEffectSpeed != 0.0f)
        data->lightEffect->UpdateEffect(data, dt / data->lightEffectSpeed);
    // Comes after the effect, so a fade the effect has just started takes its first step in the
    // same frame.
    if (data->transTimeLeft != 0.0f)
        xLightTransition(data, dt);
}

// "Start Light Effect": the named effect replaces the current one (a change
// forces a restart), then starts.
void xLightStartEffectEvent(xLightData* data, const Sext::EventAny* params)
{
    // The uid and the restart byte start at 0, and a uid of 0 names no effect.
    uint64_t id = 0;
    uint8_t restart = 0;
    zEntEventParam(params, offsetof(Sext::EventActionStartLightEffect, paramWidgetAssetID), id);
    zEntEventParam(params, 0, restart);
    xLightEffectBase* effect = xLightFindEffect(id);
    bool forced = false;
    // A uid that finds no effect also counts as a change: the light then has none and nothing is
    // started.
    if (effect != data->lightEffect)
    {
        data->lightEffect = effect;
        forced = true;
    }
    if (data->lightEffect)
        data->lightEffect->StartEffect(data, forced || restart != 0);
}

void xLightDumpAll(System::JsonWriter& json)
{
    json.BeginArray();
    for (uint32_t i = 0; i < s_lights.total; ++i)
    {
        const xLightData* data = s_lights.table[i];
        // Leaves out temporary slots that are not taken and lights that were destroyed.
        if (!data || !(data->flags & XLIGHT_IN_SCENE) || !data->tasset)
            continue;
        json.BeginObject();
        json.Key("uid");
        json.Hex(data->tasset->base.id.Get());
        json.Key("onRequested");
        json.Bool(data->flags & XLIGHT_ON_REQUESTED);
        json.Key("lit");
        json.Bool(data->flags & XLIGHT_LIT);
        json.Key("colorSent");
        json.BeginArray();
        // Read back from the renderer light, so a light hidden by distance shows black here
        // although its lightColor is kept.
        for (int c = 0; c < 3; ++c)
            json.Float(data->ngLight ? data->ngLight->GetColor().data[c] : 0.0f);
        json.EndArray();
        json.Key("hiddenByDistance");
        json.Bool(data->flags & XLIGHT_HIDDEN_BY_LOD);
        json.Key("attachedTo");
        json.Hex(data->attachedTo ? data->attachedTo->id : 0);
        json.EndObject();
    }
    json.EndArray();
}

System::StateDumpSection s_lightsSection("lights", xLightDumpAll);

} // namespace

// --- Creation ----------------------------------------------------------------------

World::Entity* Sext::LightAsset::Create(World::EntityHandleBase* handle, LightAsset* asset)
{
    return xBaseNew<xLightEnt>(handle, asset);
}

World::Entity* Sext::Light_Effect_Flicker::Create(World::EntityHandleBase* handle, Light_Effect_Flicker* asset)
{
    return xBaseNew<xLightEffectFlicker>(handle, asset);
}

World::Entity* Sext::Light_Effect_Strobe::Create(World::EntityHandleBase* handle, Light_Effect_Strobe* asset)
{
    return xBaseNew<xLightEffectStrobe>(handle, asset);
}

xLightEnt::xLightEnt(World::EntityHandleBase* handle, Sext::LightAsset* asset) : xOGEntity(handle)
{
    xBaseInit(this, &asset->base);
    // Events sent to the entity arrive in xLightEventCB.
    eventFunc = &xLightEventCB;
    linkArray = &asset->EventLinksNew;
    // Only the pointer is kept, and later resets and updates read through it, so the record must
    // outlive the light.
    data.tasset = asset;
}

xLightEffectFlicker::xLightEffectFlicker(World::EntityHandleBase* handle, Sext::Light_Effect_Flicker* record)
    : xLightEffectBase(handle), asset(record)
{
    xBaseInit(this, &record->base);
}

xLightEffectStrobe::xLightEffectStrobe(World::EntityHandleBase* handle, Sext::Light_Effect_Strobe* record)
    : xLightEffectBase(handle), asset(record)
{
    xBaseInit(this, &record->base);
    // Changes the loaded record itself. The colour's alpha reaches xLightTransition as the fade's
    // end alpha, where 0 would switch the light off at the low end of the strobe.
    record->minColor.a = 1.0f;
}

// --- The scene's lights --------------------------------------------------------------

void xLightSceneSetup(uint32_t sceneLights)
{
    // Storage from an earlier scene is given back first, or its renderer lights would be lost.
    if (s_lights.table)
        xLightSceneExit();
    // The temporary lights' slots come on top: 40 scene lights need 56 entries.
    const uint32_t capacity = sceneLights + kLightTempCount;
    s_lights.table = static_cast<xLightData**>(
        xMemAlloc(Memory::GlobalHeap, capacity * sizeof(xLightData*), 0, eMemMgrTag_Light));
    void* block = Memory::AllocGlobalHeap(capacity * sizeof(Graphics::LightPointSpot), Memory::GlobalHeap,
                                          alignof(Graphics::LightPointSpot) > 16 ? alignof(Graphics::LightPointSpot) : 16,
                                          eMemMgrTag_Light, false);
    auto* bits = static_cast<uint8_t*>(xMemAlloc(Memory::GlobalHeap, (capacity + 7) / 8, 0, eMemMgrTag_Light));
    if (!s_lights.table || !block || !bits)
    {
        OSReport("xLightSceneSetup: no memory for %u lights; the scene has none\n", capacity);
        // Only this block is on the global heap; clearing s_lights then leaves the null table that
        // the other functions test for.
        if (block)
            Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
        s_lights = {};
        return;
    }
    s_lights.ngLights = static_cast<Graphics::LightPointSpot*>(block);
    // The block is raw memory, so each light is constructed in place; xLightSceneExit runs the
    // matching destructors by hand.
    for (uint32_t k = 0; k < capacity; ++k)
        new (&s_lights.ngLights[k]) Graphics::LightPointSpot();
    s_lights.created = bit_array_base(bits, capacity);
    s_lights.capacity = capacity;
    // Temporary light i keeps renderer light i for the whole scene, which is why
    // xLightCreateTempInternal can prepare by index and then use ngLight.
    for (int i = 0; i < kLightTempCount; ++i)
        s_tempLights[i].ngLight = &s_lights.ngLights[i];
    xLightResetAll();
}

void xLightResetAll()
{
    if (!s_lights.table)
        return;
    // The scene lights drop out of the table, but the renderer lights and their `created` bits
    // stay, so a new set-up amends them.
    std::fill_n(s_lights.table, s_lights.capacity, nullptr);
    for (int i = 0; i < kLightTempCount; ++i)
    {
        xLightData& temp = s_tempLights[i];
        if (temp.flags & XLIGHT_IN_SCENE)
            xLightRemoveFromScene(&temp);
        temp.flags = 0;
        s_lights.table[i] = &temp;
    }
    // The next xLightEnt::Setup therefore takes entry 16, the first after the temporary lights.
    s_lights.total = kLightTempCount;
}

void xLightEnt::Setup()
{
    // Refused when there is no storage or more lights come than xLightSceneSetup was told of.
    // ngLight is then not set, which the setters and xLightReset test for.
    if (!s_lights.table || s_lights.total >= s_lights.capacity)
    {
        OSReport("xLightEnt::Setup: no light slot is left for light 0x%llx; it stays dark\n",
                 static_cast<unsigned long long>(id));
        return;
    }
    // The table entry and the renderer light share this index, and slots go out in call order.
    const uint32_t k = s_lights.total++;
    s_lights.table[k] = &data;
    data.ngLight = &s_lights.ngLights[k];
    const Sext::LightAsset& asset = *data.tasset;
    xLightPrepareRenderer(k, asset);
    // Read only after the renderer light has been prepared from the record.
    data.lightDir = Math::Vector(data.ngLight->spotDirection);

    const uint64_t attachTo = asset.attachTo.Get();
    data.attachedTo = attachTo ? zSceneFindObject(attachTo) : nullptr;
    data.attachedOffset = 0.0f;
    data.lightPos = xLightRecordPos(asset);
    data.lightRadius = asset.PointSpotAsset.radius.get();
    data.lightColor = xLightRecordColor(asset);

    // Cleared before xLightOn, since a leftover XLIGHT_DISTANCE_MANAGED would make it note the
    // request and light nothing.
    data.flags = 0;
    xLightAddToScene(&data);
    xLightOn(&data, asset.InitiallyOn.get(), 0.0f);
    data.lightEffect = xLightFindEffect(asset.lightEffect.Get());
    // Comes after the colour is set, because the effect takes lightColor as the colour it starts
    // from.
    xLightResetEffect(&data);
    xLightFollowBSPHidden(this);
}

void xLightFollowBSPHidden(xLightEnt* light)
{
    // Copies the entity's hidden bit into the light's own flags, where xLightOn looks for it.
    if (light->baseFlags & XBASE_BSP_HIDDEN)
        light->data.flags |= XLIGHT_DISTANCE_MANAGED;
    else
        light->data.flags &= ~XLIGHT_DISTANCE_MANAGED;
}

void xLightEnt::DumpState(System::JsonWriter& json) const
{
    json.Key("lit");
    json.Bool(data.flags & XLIGHT_LIT);
}

// Looks the uids up a second time, so an object that was not there during a light's Setup is found
// now. It must run before the scene-begin event, because it overwrites the offset which that event
// works out.
void xLightResolveLinks()
{
    // Starts after the temporary lights, whose record pointer may still be null.
    for (uint32_t i = kLightTempCount; i < s_lights.total; ++i)
    {
        xLightData* data = s_lights.table[i];
        const uint64_t attachTo = data->tasset->attachTo.Get();
        data->attachedTo = attachTo ? zSceneFindObject(attachTo) : nullptr;
        // The light's world position, as if the object stood at the origin; the scene-begin event
        // takes the object's position off.
        data->attachedOffset = data->lightPos;
        data->lightEffect = xLightFindEffect(data->tasset->lightEffect.Get());
        if (data->lightEffect)
            xLightResetEffect(data);
    }
}

void xLightUpdateAll(float dt)
{
    for (uint32_t i = 0; i < s_lights.total; ++i)
    {
        xLightData* data = s_lights.table[i];
        // Unlit lights neither follow nor run their effect. A light fading to dark keeps
        // XLIGHT_LIT until the fade ends, so it is still stepped here.
        if (data && (data->flags & XLIGHT_LIT))
            xLightUpdateOne(data, dt);
    }
}

void xLightReset(xLightEnt* light)
{
    xLightData* data = &light->data;
    const Sext::LightAsset& asset = *data->tasset;
    xBaseReset(light, &asset.base);
    if (!data->ngLight)
        return; // never set up: no slot
    // A light still in the scene has its place, colour and radius put back. One that xLightDestroy
    // took out is only added again.
    if (data->flags & XLIGHT_IN_SCENE)
    {
        xLightSetPos(data, xLightRecordPos(asset));
        xLightSetColor(data, xLightRecordColor(asset), 0.0f);
        xLightSetRadius(data, asset.PointSpotAsset.radius.get());
    }
    else
        xLightAddToScene(data);
    xLightOn(data, asset.InitiallyOn.get(), 0.0f);
    xLightFollowBSPHidden(light);
    // Must follow xLightSetPos, which sets this flag even when it puts the light back at its
    // recorded place.
    data->flags &= ~XLIGHT_MOVED;
}

void xLightDestroy(xLightData* data)
{
    if (data->flags & XLIGHT_IN_SCENE)
        xLightRemoveFromScene(data);
    // The slot and the renderer light are kept, so xLightReset can add the light to the scene
    // again.
    data->flags = 0;
}

void xLightDestroyAll()
{
    for (uint32_t i = 0; i < s_lights.total; ++i)
    {
        if (s_lights.table[i])
            xLightDestroy(s_lights.table[i]);
    }
    // A second pass over the whole capacity, since it goes by renderer lights made, not by table
    // entries in use. Those never made have nothing to detach.
    for (uint32_t k = 0; k < s_lights.capacity; ++k)
    {
        if (s_lights.created.get(k) && s_lights.ngLights[k].Attached())
            s_lights.ngLights[k].Detach();
    }
    s_lights.total = 0;
}

void xLightSceneExit()
{
    // Must come before the destructors, since it removes and detaches lights that have to be alive
    // for that.
    xLightDestroyAll();
    // The bits go with the renderer lights: a later scene makes its lights anew.
    for (uint32_t k = 0; k < s_lights.capacity; ++k)
    {
        s_lights.created.set(k, false);
        s_lights.ngLights[k].~LightPointSpot();
    }
    if (s_lights.ngLights)
        Memory::FreeGlobalHeap(s_lights.ngLights, Memory::GlobalHeap);
    // The temporary lights are static and would otherwise point into the freed block.
    for (xLightData& temp : s_tempLights)
        temp.ngLight = nullptr;
    s_lights = {};
}

// --- One light ---------------------------------------------------------------------

void xLightOn(xLightData* data, bool on, float fade)
{
    // A negative fade from an event would leave a transition with no ends set.
    fade = std::max(fade, 0.0f);
    // A fade of 0 also ends any fade now running.
    data->transTimeLeft = data->totalTransTime = fade;
    if (on)
    {
        if (data->flags & XLIGHT_DISTANCE_MANAGED)
        {
            // Such a light only remembers that it was asked for. It is not lit and no colour is
            // sent.
            data->flags |= XLIGHT_ON_REQUESTED;
            return;
        }
        data->flags |= XLIGHT_LIT | XLIGHT_COLOR_PENDING | XLIGHT_ON_REQUESTED;
        data->lightColor = xLightRecordColor(*data->tasset);
        if (fade > 0.0f)
        {
            data->endColor = data->lightColor;
            // Black with alpha 1 at the start; the end colour has alpha 1 as well, so the light
            // stays lit when the fade is over.
            data->startColor = {0.0f, 0.0f, 0.0f, 1.0f};
            xLightSend(data, data->startColor);
            data->lightColor = data->startColor;
        }
        else if (data->ngLight)
        {
            // The record's colour at once: a light that faded out last holds
            // the nearly black colour of the fade's last step.
            const Sext::LightPointSpotAsset& record = data->tasset->PointSpotAsset;
            const float k = record.intensity.get();
            data->ngLight->SetColor(
                Math::Vector(k * record.color.r.get(), k * record.color.g.get(), k * record.color.b.get()));
        }
        // Needed because xLightSwitchOff set the mask to 0; without it the light would have a
        // colour and still light nothing.
        xLightSetMask(data, data->tasset->PointSpotAsset.lightMask.get());
        // Undone by xLightSwitchOff; keeps the followed object updating while the light depends on
        // its place.
        if (data->attachedTo)
            data->attachedTo->baseFlags |= XBASE_ALWAYS_UPDATE;
        return;
    }
    if (fade > 0.0f)
    {
        data->startColor = data->lightColor;
        // Alpha 0 asks xLightTransition to switch the light off at the end. Until then it stays
        // lit, so that xLightUpdateAll keeps stepping it.
        data->endColor = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    xLightSwitchOff(data);
}

void xLightToggle(xLightData* data, float fade)
{
    // Goes by the request and not by XLIGHT_LIT, since a distance-managed light can be asked for
    // without being lit.
    xLightOn(data, !(data->flags & XLIGHT_ON_REQUESTED), fade);
}

void xLightSetColor(xLightData* data, float r, float g, float b, float fade)
{
    // Alpha 1, so that a fade to this colour, even to black, does not switch the light off.
    xLightSetColor(data, Basic::ColorF{r, g, b, 1.0f}, fade);
}

void xLightSetColor(xLightData* data, const Basic::ColorF& color, float fade)
{
    const float k = data->tasset->PointSpotAsset.intensity.get();
    // Intensity scales the colour but not alpha, which is only a signal. With intensity 2, (0.5,
    // 0.25, 0) becomes (1, 0.5, 0).
    const Basic::ColorF target = {color.r * k, color.g * k, color.b * k, color.a};
    if (fade > 0.0f)
    {
        // Starts from the present colour, so breaking into a running fade causes no jump.
        data->startColor = data->lightColor;
        data->endColor = target;
        data->transTimeLeft = data->totalTransTime = fade;
        return;
    }
    data->transTimeLeft = data->totalTransTime = 0.0f;
    xLightSend(data, target);
    data->lightColor = target;
}

void xLightSetPos(xLightData* data, const xVec3& p)
{
    data->flags |= XLIGHT_MOVED;
    if (data->ngLight)
        data->ngLight->SetPosition(Math::Vector(p.x, p.y, p.z));
    // Kept even without a renderer light; the distance test and the scene-begin offset read it.
    data->lightPos = p;
}

void xLightSetRadius(xLightData* data, float r)
{
    if (data->ngLight)
        data->ngLight->SetRadius(r);
    data->lightRadius = r;
}

void xLightResetEffect(xLightData* data)
{
    if (!data->lightEffect)
        return;
    const float speed = data->tasset->lightEffectSpeed.get();
    // The update divides by this value, so 0 and negative values become 1.
    data->lightEffectSpeed = speed > 0.0f ? speed : 1.0f;
    data->lightEffect->StartEffect(data, true);
}

void xLightUpdateLODFlag(xLightData* data)
{
    const float L = data->tasset->LODDistance.get();
    // A distance of 0 turns hiding off for this light.
    if (L == 0.0f)
    {
        data->flags &= ~XLIGHT_HIDDEN_BY_LOD;
        return;
    }
    // The nearer of camera and player counts, in squared lengths. With neither available the
    // distance stays at its largest, so the light is hidden.
    float d = FLT_MAX;
    xVec3 at;
    if (zViewportCameraPosition(0, at))
        d = std::min(d, (data->lightPos - at).length2());
    if (zPlayers().ModelPosition(0, at))
        d = std::min(d, (data->lightPos - at).length2());
    const Basic::ColorF black = {0.0f, 0.0f, 0.0f, 1.0f};
    if (data->flags & XLIGHT_HIDDEN_BY_LOD)
    {
        // With a distance of 10 the light hides beyond 12 (squared, 144) and shows again below 10
        // (squared, 100). In between it keeps its state, which stops it flickering at the border.
        if (d < L * L)
        {
            xLightSend(data, data->lightColor);
            data->flags &= ~XLIGHT_HIDDEN_BY_LOD;
        }
    }
    else if (d > kLODHysteresis * L * L)
    {
        xLightSend(data, black);
        data->flags |= XLIGHT_HIDDEN_BY_LOD;
    }
    // xLightOn sends a colour even to a light that is already hidden, so black is sent once more
    // and the flag cleared.
    if ((data->flags & XLIGHT_HIDDEN_BY_LOD) && (data->flags & XLIGHT_COLOR_PENDING))
    {
        xLightSend(data, black);
        data->flags &= ~XLIGHT_COLOR_PENDING;
    }
}

// --- Temporary lights ----------------------------------------------------------------

xLightData* xLightCreateTempInternal(Sext::LightAsset* asset, const xVec3*)
{
    if (!s_lights.table || !asset)
        return nullptr;
    for (int i = 0; i < kLightTempCount; ++i)
    {
        xLightData* data = &s_tempLights[i];
        // XLIGHT_IN_SCENE marks a slot as taken; xLightAddToScene below sets it. When all the
        // slots are taken the caller gets null.
        if (data->flags & XLIGHT_IN_SCENE)
            continue;
        ++s_lights.tempCount;
        data->tasset = asset;
        data->attachedTo = nullptr;
        xLightPrepareRenderer(static_cast<uint32_t>(i), *asset);
        const Graphics::LightPointSpot& light = *data->ngLight;
        // Read back from the renderer light just prepared, so this must stay after
        // xLightPrepareRenderer.
        data->lightPos = Math::Vector(light.posInvRadius);
        data->lightDir = Math::Vector(light.spotDirection);
        data->lightColor = {light.color.x(), light.color.y(), light.color.z(), 1.0f};
        data->lightRadius = asset->PointSpotAsset.radius.get();
        xLightAddToScene(data);
        xLightOn(data, asset->InitiallyOn.get(), 0.0f);
        data->lightEffect = xLightFindEffect(asset->lightEffect.Get());
        xLightResetEffect(data);
        return data;
    }
    return nullptr;
}

void xLightDestroyTempInternal(xLightData* data)
{
    // A scene light passed in by mistake is left alone, since its slot is not handed out again.
    if (!xLightIsTemp(data))
        return;
    // Read before the flags are cleared, as the count below depends on it.
    const bool taken = data->flags & XLIGHT_IN_SCENE;
    if (taken)
        xLightRemoveFromScene(data);
    data->flags = 0;
    data->attachedTo = nullptr;
    data->lightEffectRunning = false;
    // A second destroy (or one after the scene's exit) gives nothing back twice.
    if (taken && s_lights.tempCount > 0)
        --s_lights.tempCount;
}

int xLightTempCount()
{
    return s_lights.tempCount;
}

int xLightTotal()
{
    // Includes all the temporary slots, taken or not.
    return static_cast<int>(s_lights.total);
}

xLightData* xLightAt(int i)
{
    // Entries below 16 are temporary lights and may be free, so callers check the flags.
    return i >= 0 && static_cast<uint32_t>(i) < s_lights.total ? s_lights.table[i] : nullptr;
}

// --- Events ------------------------------------------------------------------------

int xLightEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    xLightEnt* light = xBaseCast<xLightEnt>(to);
    if (!light)
        return 1;
    xLightData* data = &light->data;
    float f[4] = {};
    // Four floats at byte offsets 0, 4, 8 and 12. They are read before the event is known, and
    // each branch uses only those that belong to it.
    for (int i = 0; i < 4; ++i)
        zEntEventParam(params, 4 * i, f[i]);
    uint8_t firstByte = 0;
    // The same place as f[0], read as a byte for the event that carries a yes or no there.
    zEntEventParam(params, 0, firstByte);

    if (event == eEventOn)
        xLightOn(data, true, f[0]);
    else if (event == eEventOff)
        xLightOn(data, false, f[0]);
    else if (event == eEventToggle)
        xLightToggle(data, f[0]);
    else if (event == eEventReset)
        xLightReset(light);
    else if (event == eEventStartLightEffect)
        xLightStartEffectEvent(data, params);
    else if (event == eEventStopLightEffect)
    {
        if (data->lightEffect)
            data->lightEffect->StopEffect(data, firstByte != 0);
    }
    else if (event == eEventSetLightEffectSpeed)
        data->lightEffectSpeed = f[0] > 0.0f ? f[0] : 1.0f;
    else if (event == eEventSceneBegin)
    {
        bool skip = false;
        const xMat4x3* m = data->attachedTo ? xLightFollowedMatrix(data->attachedTo, skip) : nullptr;
        // A light at (5, 3, 0) and an object at (4, 0, 0) give the offset (1, 3, 0). Without a
        // matrix the offset stays as it was.
        if (m)
            data->attachedOffset = data->lightPos - m->pos;
    }
    else if (event == eEventLightSetColor)
        xLightSetColor(data, f[0], f[1], f[2], f[3]);
    return 1;
}

// --- Light effects -------------------------------------------------------------------

void xLightEffectBase::StopEffect(xLightData* data, bool restore)
{
    // Without restore the light keeps its present colour, and a fade already begun runs to its
    // end.
    data->lightEffectRunning = false;
    // The strobe's maxColor shares the place of the flicker's initialColor.
    if (restore)
        xLightSetColor(data, data->flickerData.initialColor, 0.0f);
}

void xLightEffectBase::StartFromLightColor(xLightData* data, bool restart)
{
    // Both kinds keep the colour they start from, then their timer, in the same
    // places.
    if (restart)
    {
        data->flickerData.initialColor = data->lightColor;
        // A timer at 0 makes the first update act at once. Without a restart the old timer and
        // colour are kept, so the effect goes on from where it stopped.
        data->flickerData.time = 0.0f;
    }
    data->lightEffectRunning = true;
}

void xLightEffectFlicker::StartEffect(xLightData* data, bool restart)
{
    StartFromLightColor(data, restart);
}

void xLightEffectFlicker::UpdateEffect(xLightData* data, float dt)
{
    // The timer lives in the light and the effect object holds only settings, so several lights
    // can share one effect.
    float& timer = data->flickerData.time;
    timer -= dt;
    if (timer > 0.0f)
        return;
    timer = asset->flickerTime.get() + asset->randomFlickerTime.get() * xrand_GenRandFloat();
    const Sext::FloatColorRGBA& range = asset->flickerRange;
    const bool oneFactor = asset->flags.get() & 1;
    // With one shared factor, equal ranges dim all three channels alike and keep the hue;
    // otherwise each channel draws its own number.
    const float shared = oneFactor ? xrand_GenRandFloat() : 0.0f;
    const auto factor = [&](float variation) {
        // A variation of 0.4 and a random number of 0.5 give 0.8, a fifth darker.
        return 1.0f - variation * (oneFactor ? shared : xrand_GenRandFloat());
    };
    // Each flicker is worked out from the starting colour, not the last one, so the factors do not
    // pile up.
    const Basic::ColorF& from = data->flickerData.initialColor;
    const float r = from.r * factor(range.r.get());
    const float g = from.g * factor(range.g.get());
    const float b = from.b * factor(range.b.get());
    // The blend is cut to the time until the next flicker: a blend of 0.5 s with 0.2 s to go takes
    // 0.2 s.
    xLightSetColor(data, Basic::ColorF{r, g, b, 1.0f}, std::min(asset->blendTime.get(), timer));
}

void xLightEffectStrobe::StartEffect(xLightData* data, bool restart)
{
    StartFromLightColor(data, restart);
    // Stage 1 means at the high colour, so the first step of a restarted strobe goes down to
    // minColor.
    if (restart)
        data->strobeData.stage = 1;
}

void xLightEffectStrobe::UpdateEffect(xLightData* data, float dt)
{
    float& timer = data->strobeData.time;
    timer -= dt;
    if (timer > 0.0f)
        return;
    // The overshoot below 0 is carried into the next fade and wait.
    if (data->strobeData.stage == 0)
    {
        data->strobeData.stage = 1;
        // The timer is 0 or less here: at -0.02 a fade of 0.5 s is cut to 0.48 s, and with 1 s at
        // the top and no random part the next change comes in 1.48 s. A late frame thus does not
        // slow the rhythm. An overshoot longer than the fade sets the colour at once.
        xLightSetColor(data, data->strobeData.maxColor, asset->fadeUpTime.get() + timer);
        timer += asset->fadeUpTime.get() + asset->timeAtMax.get() + asset->randomTimeAtMax.get() * xrand_GenRandFloat();
        return;
    }
    data->strobeData.stage = 0;
    const Sext::FloatColorRGBA& low = asset->minColor;
    xLightSetColor(data, Basic::ColorF{low.r.get(), low.g.get(), low.b.get(), low.a.get()},
                   asset->fadeDownTime.get() + timer);
    // Added to the timer, not assigned, for the same carry; the fade above has to read the
    // overshoot first.
    timer += asset->fadeDownTime.get() + asset->timeAtMin.get() + asset->randomTimeAtMin.get() * xrand_GenRandFloat();
}
