// The state dump's "render" section: every drawn scene with its views, spaces
// and viewports and their sizes, how many renderables each space drew in the
// last frame, by viewport category, the scene's light kits with their list
// indices, the effect lights projected with what they gathered, the
// light-sector slots each viewport's lights filled and the environment-map
// slots in use.
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/System/StateDump.h"

#include <algorithm>
#include <iterator>

namespace Graphics {

namespace {

const char* RenderNodeName(Node::NodeTypeEnum type)
{
    switch (type)
    {
    case Node::T_ScreenView: return "ScreenView";
    case Node::T_TextureView: return "TextureView";
    case Node::T_ProjectShadowView: return "ProjectShadowView";
    case Node::T_CloudView: return "CloudView";
    case Node::T_MaterialSpace: return "MaterialSpace";
    case Node::T_PickingSpace: return "PickingSpace";
    case Node::T_MaterialDepotSpace: return "MaterialDepotSpace";
    case Node::T_ProjectShadowSpace: return "ProjectShadowSpace";
    case Node::T_CloudSpace: return "CloudSpace";
    case Node::T_ScreenRenderTarget: return "ScreenRenderTarget";
    case Node::T_TextureRenderTarget: return "TextureRenderTarget";
    default: return "other";
    }
}

const char* ViewportIndexName(Viewport::ViewportIndex index)
{
    static const char* const kNames[] = {"3D", "UI", "shadowmap", "collision", "projectshadow", "cloud"};
    return index >= 0 && index < int(std::size(kNames)) ? kNames[index] : "other";
}

void WriteSize(System::JsonWriter& json, int w, int h)
{
    json.Key("width");
    json.Int(w);
    json.Key("height");
    json.Int(h);
}

void WriteSpace(System::JsonWriter& json, const Space& space)
{
    static const char* const kCategories[Viewport::CATEGORY_COUNT] = {"3D", "UI", "other"};
    json.BeginObject();
    json.Key("type");
    json.String(RenderNodeName(space.GetNodeType()));
    json.Key("spaceFilter");
    json.Int(space.spaceFilter);
    if (space.target)
    {
        json.Key("target");
        json.BeginObject();
        json.Key("type");
        json.String(RenderNodeName(space.target->GetNodeType()));
        WriteSize(json, space.target->width, space.target->height);
        json.EndObject();
    }
    json.Key("drawn");
    json.BeginObject();
    for (int c = 0; c < Viewport::CATEGORY_COUNT; ++c)
    {
        json.Key(kCategories[c]);
        json.Int(space.drawn[c]);
    }
    json.EndObject();
    json.EndObject();
}

void WriteViewport(System::JsonWriter& json, const Viewport& viewport)
{
    json.BeginObject();
    json.Key("index");
    json.String(ViewportIndexName(viewport.viewportIndex));
    json.Key("rendering");
    json.Bool(viewport.rendering);
    json.Key("visibleMask");
    json.Int(viewport.visibleMask);
    json.Key("x");
    json.Int(viewport.rect.x);
    json.Key("y");
    json.Int(viewport.rect.y);
    WriteSize(json, viewport.rect.w, viewport.rect.h);
    json.Key("sectorSlotsFilled");
    json.Int(viewport.sectorSlotsFilled);
    json.EndObject();
}

void WriteView(System::JsonWriter& json, View& view)
{
    json.BeginObject();
    json.Key("type");
    json.String(RenderNodeName(view.GetNodeType()));
    json.Key("order");
    json.Int(view.hackRenderOrder);
    json.Key("ready");
    json.Bool(view.ready);
    json.Key("spaces");
    json.BeginArray();
    for (const Space& space : view.spaces)
        WriteSpace(json, space);
    json.EndArray();
    json.Key("viewports");
    json.BeginArray();
    for (const Viewport& viewport : view.viewports)
        WriteViewport(json, viewport);
    json.EndArray();
    json.EndObject();
}

void WriteScene(System::JsonWriter& json, Scene& scene)
{
    const RenderableHolder& holder = scene.rendurablez;
    json.BeginObject();
    json.Key("renderableSlots");
    json.BeginObject();
    json.Key("3D");
    json.Int(holder.reg_cast.capacity);
    json.Key("other");
    json.Int(holder.other_ui.capacity);
    json.EndObject();
    // The four lists: 3D without and with shadow, other, user interface.
    json.Key("renderables");
    json.BeginArray();
    for (const QuadArray* q : {&holder.reg_cast, &holder.other_ui})
    {
        json.Int(q->loCount);
        json.Int(q->hiCount);
    }
    json.EndArray();
    json.Key("lights");
    json.Int(scene.lightsPointSpot.Size());
    json.Key("fxLights");
    json.Int(scene.fxLightsPointSpot.Size());
    // The effect lights projected in the last frame: each one's sphere and
    // what it gathered (world triangles, whole receivers).
    json.Key("fxLightsProjected");
    json.BeginArray();
    const RenderSceneCollider* collider = scene.GetRenderSceneCollider();
    if (const ProjectFXLight* fx = collider ? collider->pfxLight : nullptr; fx && fx->parentScene == &scene)
    {
        for (uint32_t i = 0; i < fx->cacheCount; ++i)
        {
            const ProjectFXLight::FXLightCache& cache = fx->caches[i];
            json.BeginObject();
            json.Key("sceneIndex");
            json.Int(cache.sceneIndex);
            json.Key("position");
            json.BeginArray();
            for (int k = 0; k < 3; ++k)
                json.Float(cache.boundSphere.data[k]);
            json.EndArray();
            json.Key("radius");
            json.Float(cache.boundSphere.w());
            json.Key("triangles");
            json.Int(cache.polyCount);
            json.Key("receivers");
            json.Int(cache.entCount);
            json.EndObject();
        }
    }
    json.EndArray();
    // The kit slots (unlit, NPC, player, object, environment): each one's place
    // in the kit list (-1 when out of it) and whether it looks up the default
    // texture.
    json.Key("kits");
    json.BeginArray();
    for (const LightKitData& kit : scene.kitArray)
    {
        const bool listed = kit.prev || kit.next ||
                            (LightKitManager::g_instance && LightKitManager::g_instance->head == &kit);
        json.BeginObject();
        json.Key("index");
        json.Int(listed ? kit.index : -1);
        json.Key("defaultLookup");
        json.Bool(kit.lookup == LightKitData::g_defaultTex);
        json.EndObject();
    }
    json.EndArray();
    json.Key("views");
    json.BeginArray();
    for (View* view : scene.views)
        WriteView(json, *view);
    json.EndArray();
    json.EndObject();
}

void WriteRender(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("framesRendered");
    json.Int(SceneGraph::framesRendered);
    json.Key("envMapSlots");
    json.Int(int(std::count_if(std::begin(WiiDynamicEnvMap::texList), std::end(WiiDynamicEnvMap::texList),
                               [](const Texture* t) { return t != nullptr; })));
    json.Key("scenes");
    json.BeginArray();
    for (Scene* scene : SceneGraph::scenesRender)
        WriteScene(json, *scene);
    json.EndArray();
    json.EndObject();
}

System::StateDumpSection s_renderSection("render", WriteRender);

} // namespace

} // namespace Graphics
