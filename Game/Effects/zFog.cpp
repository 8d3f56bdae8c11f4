// Fog and the environment.
#include "Game/Effects/zFog.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/Globals.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Scene.h"

namespace {

// Keeps the one fog blend of the scene and installs the scene's environment. Activate, reached
// through the Activate Fog event, stores both ends of the blend in s_fog; zFog_Update then moves
// the scene's fog from one to the other frame by frame, and zFog_Current reports what was last
// applied. s_fog points at a fog object, so zFog_SceneInit has to clear it before the fogs of a
// new scene are used.
constexpr uint32_t kEventActivateFog = Util::EventId("Activate Fog");
static_assert(kEventActivateFog == 0x2F3D9667);

Util::RTTID_CreateRegistration s_fogCreate("Fog", &xBaseCreateEntry<Sext::zFogAsset, &zFog::Create>);
Util::RTTID_CreateRegistration s_envCreate("Env", &xBaseCreateEntry<Sext::xEnvAsset, &zEnv::Create>);

// One end of a blend.
struct FogEnd
{
    uint8_t r, g, b;
    float start, end, heightStart, heightEnd;
};

// The blend: from `source` toward the current fog's values over the
// transition time.
struct FogTransition
{
    const zFog* current = nullptr;
    float transitionTime = 0.0f; // seconds; 0 or less: no blend
    float timePassed = 0.0f;
    FogEnd source{}, destination{}, shown{};
};

FogTransition s_fog;

FogEnd EndOf(const Sext::zFogAsset& asset)
{
    // Red is the top byte, then green and blue; the lowest byte is not used. 0x804020FF gives 128,
    // 64, 32.
    const uint32_t color = asset.color.get();
    return {uint8_t(color >> 24),     uint8_t(color >> 16),  uint8_t(color >> 8),         asset.start.get(),
            asset.end.get(),          asset.heightStart.get(), asset.heightEnd.get()};
}

// The two modes come from the asset and are not blended, so a blend takes on the new fog's modes
// at its first update.
void Apply(const Sext::zFogAsset& asset, const FogEnd& values)
{
    zSceneSetFogStartEnd(values.start, values.end, static_cast<unsigned int>(asset.mode.get()), values.heightStart,
                         values.heightEnd, static_cast<unsigned int>(asset.heightMode.get()));
    zSceneSetFogColor(values.r / 255.0f, values.g / 255.0f, values.b / 255.0f);
    s_fog.shown = values;
}

uint8_t Channel(uint8_t from, uint8_t to, float u)
{
    // The cast truncates: 0 to 255 at u = 0.5 gives 127. zFog_Update keeps u below 1, so the
    // result fits a byte.
    return static_cast<uint8_t>(from + u * (static_cast<float>(to) - from));
}

float Between(float from, float to, float u)
{
    return from + u * (to - from);
}

int FogEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zFog* fog = xBaseCast<zFog>(to);
    return fog ? fog->HandleEvent(from, event, params) : 0;
}

} // namespace

World::Entity* zFog::Create(World::EntityHandleBase* handle, Sext::zFogAsset* asset)
{
    zFog* fog = xBaseNew<zFog>(handle);
    if (fog)
        fog->Init(asset);
    return fog;
}

void zFog::Init(Sext::zFogAsset* record)
{
    asset = record;
    xBaseInit(this, &record->base);
    eventFunc = FogEventCB;
    linkArray = &record->EventLinksNew;
}

void zFog::Reset()
{
    xBaseReset(this, &asset->base);
}

void zFog::DebugReset()
{
    World::EntityManager* manager = World::GetEntityManager();
    // Fetches the record now held under this id, or keeps the old one when none is found. The
    // links point into the record and must follow it.
    if (auto* record = manager ? static_cast<Sext::zFogAsset*>(manager->FindAssetOfType(id, kType)) : nullptr)
        asset = record;
    linkArray = &asset->EventLinksNew;
    Reset();
    if (s_fog.current == this)
    {
        // Four zero bytes stand for a transition time of 0, so the record's values show at once.
        // Without this, s_fog would go on using its copies of the earlier ones.
        unsigned char params[4] = {};
        zEntEvent(this, 0, this, kEventActivateFog, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_YES);
    }
}

int zFog::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventActivateFog:
    {
        float seconds = 0.0f;
        zEntEventParam(params, 0, seconds);
        Activate(seconds);
        break;
    }
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    default: break;
    }
    return 1;
}

void zFog::Activate(float seconds)
{
    // A time that is not a positive number applies the fog at once.
    const float time = seconds > 0.0f ? seconds : 0.0f;
    // The blend starts from the current fog's own values, even when a blend
    // toward it has not finished.
    if (s_fog.current)
    {
        s_fog.transitionTime = time;
        s_fog.source = EndOf(*s_fog.current->asset);
    }
    // With no current fog there is nothing to blend from, so the first fog of a scene ignores its
    // time: transitionTime stays 0 and zFog_Update does nothing. A real blend applies nothing here
    // and first shows at the next update.
    if (!s_fog.current || time == 0.0f)
        Apply(*asset, EndOf(*asset));
    s_fog.timePassed = 0.0f;
    s_fog.destination = EndOf(*asset);
    s_fog.current = this;
}

void zFog_SceneInit()
{
    s_fog = {};
}

void zFog_Update(float dt)
{
    if (!(s_fog.transitionTime > 0.0f) || !s_fog.current)
        return;
    s_fog.timePassed += dt;
    const FogEnd& from = s_fog.source;
    const FogEnd& to = s_fog.destination;
    FogEnd values = to;
    if (s_fog.timePassed < s_fog.transitionTime)
    {
        // With 0.5 of 2 seconds passed, u is 0.25, and a start going from 10 to 50 stands at 20.
        // Once the time is up the destination is used unchanged, so no rounding remains.
        const float u = s_fog.timePassed / s_fog.transitionTime;
        values = {Channel(from.r, to.r, u),
                  Channel(from.g, to.g, u),
                  Channel(from.b, to.b, u),
                  Between(from.start, to.start, u),
                  Between(from.end, to.end, u),
                  Between(from.heightStart, to.heightStart, u),
                  Between(from.heightEnd, to.heightEnd, u)};
    }
    // Handed to the scene every frame, also once the blend is over, until the
    // next fog or scene.
    Apply(*s_fog.current->asset, values);
}

zFogValues zFog_Current()
{
    // These are the values last handed to the scene, so during a blend they are the mixed ones.
    // Before the first activation they are zero and the fog is null.
    const FogEnd& v = s_fog.shown;
    return {s_fog.current, s_fog.transitionTime, s_fog.timePassed, v.r, v.g, v.b,
            v.start,       v.end,                v.heightStart,    v.heightEnd};
}

// --- The environment ----------------------------------------------------------------

World::Entity* zEnv::Create(World::EntityHandleBase* handle, Sext::xEnvAsset* asset)
{
    zEnv* env = xBaseNew<zEnv>(handle);
    if (env)
        zEnvInit(env, asset);
    return env;
}

void zEnvInit(zEnv* env, Sext::xEnvAsset* record)
{
    xBaseInit(env, &record->base);
    env->envAsset = record;
    zScene* scene = globals.sceneCur;
    // The first environment of a scene wins: a later one is still initialised as an object but
    // leaves the world size and light kit alone.
    if (!scene || scene->zen)
        return;
    scene->zen = env;
    const Sext::vec3& lo = record->MinBounds;
    const Sext::vec3& hi = record->MaxBounds;
    // Both corners with w = 0.
    hkVector4 min(lo.x.get(), lo.y.get(), lo.z.get());
    hkVector4 max(hi.x.get(), hi.y.get(), hi.z.get());
    min.setW(0.0f);
    max.setW(0.0f);
    xHavok_SetWorldSize(min, max);
    Globals::g_EnviromentLightKit = nullptr;
}
