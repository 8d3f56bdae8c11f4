// The state dump's "render" section: every drawn scene with its views, spaces
// and viewports and their sizes, how many renderables each space drew in the
// last frame, by viewport category, the scene's light kits with their list
// indices, the effect lights projected with what they gathered, the
// light-sector slots each viewport's lights filled, the environment-map slots
// in use, and for the viewports of a scene's shadow collider the blob shadows
// drawn and the last two ground searches; the screen target's glow levels and
// which screen effects the last frame ran.
#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/ScreenWarp.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/System/StateDump.h"
#include "Engine/World/ModelInstanceArticle.h"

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

// The model prototype a blob shadow belongs to.
void WriteShadowOwner(System::JsonWriter& json, const ShadowSimpleCache& cache)
{
    const World::ModelInstanceArticle* article =
        cache.firstRenderable ? cache.firstRenderable->parentInstance : nullptr;
    json.Key("owner");
    json.Hex(article && article->protoEnt ? World::UidOf(article->protoEnt->handle) : 0);
}

// The blob shadows the viewport draws (owner, corners, colour) and the two
// ground searches of the last collider pass.
void WriteBlobShadows(System::JsonWriter& json, const SimpleShadow& shadows)
{
    json.Key("blobShadows");
    json.BeginArray();
    for (int i = 0; i < shadows.nextDrawIdx; ++i)
    {
        const ShadowSimpleCache& cache = *shadows.sDrawQueue[i];
        json.BeginObject();
        WriteShadowOwner(json, cache);
        json.Key("corners");
        json.BeginArray();
        for (const Math::Vector& corner : cache.corner)
        {
            json.BeginArray();
            for (int c = 0; c < 3; ++c)
                json.Float(corner.data[c]);
            json.EndArray();
        }
        json.EndArray();
        json.Key("colour");
        json.Hex(cache.shadowColor);
        json.EndObject();
    }
    json.EndArray();
    json.Key("collisionSlots");
    json.BeginArray();
    for (const SimpleShadow::ShadowSimpleCollisionQueue& slot : shadows.lastSearched)
    {
        if (!slot.cache)
        {
            json.Null();
            continue;
        }
        json.BeginObject();
        WriteShadowOwner(json, *slot.cache);
        json.Key("priority");
        json.Int(int(slot.priority));
        json.Key("ground");
        json.Bool(slot.cache->castOnPtr->rend != nullptr);
        json.EndObject();
    }
    json.EndArray();
}

void WriteViewport(System::JsonWriter& json, const Viewport& viewport, const RenderSceneCollider* collider)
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
    if (collider && collider->psview &&
        std::find(collider->viewportList, collider->viewportList + collider->viewportCount, &viewport) !=
            collider->viewportList + collider->viewportCount)
        WriteBlobShadows(json, collider->psview->mySimpleShadows);
    json.EndObject();
}

void WriteView(System::JsonWriter& json, View& view, const RenderSceneCollider* collider)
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
        WriteViewport(json, viewport, collider);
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
    json.Key("kitSceneApplied"); // how many light-kit scenes are applied (nested)
    json.Int(scene.lightKitSceneApplied);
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
        WriteView(json, *view, scene.GetRenderSceneCollider());
    json.EndArray();
    json.EndObject();
}

// The screen target's glow levels and the passes of the last frame.
void WriteScreenEffects(System::JsonWriter& json)
{
    json.Key("screenEffects");
    json.BeginObject();
    json.Key("glowLevels");
    json.BeginArray();
    if (const ScreenRenderTargetWii* target = ScreenRenderTargetWii::g_created)
    {
        for (const GXTexObj& level : target->HDRtexture)
        {
            json.BeginObject();
            WriteSize(json, GXGetTexObjWidth(&level), GXGetTexObjHeight(&level));
            json.EndObject();
        }
    }
    json.EndArray();
    const ScreenRenderTargetWii::PassRecord& passes = ScreenRenderTargetWii::lastPasses;
    json.Key("glowRan");
    json.Bool(passes.glow);
    json.Key("blackAndWhiteRan");
    json.Bool(passes.blackAndWhite);
    json.Key("warpRan");
    json.Bool(passes.warp);
    // The live warps by type, each list from its head: type, screen position
    // (the followed one when it follows), life left and whether it is hidden.
    json.Key("warps");
    json.BeginArray();
    for (int type = 0; type < SCREEN_WARP_MAX_TYPE; ++type)
    {
        for (const ScreenWarp::Warp* warp = gScreenWarpManager->ListHead(type); warp; warp = warp->next)
        {
            const Math::Vector2& at = warp->trackLoc2 ? *warp->trackLoc2 : warp->loc2;
            json.BeginObject();
            json.Key("type");
            json.Int(type);
            json.Key("position");
            json.BeginArray();
            json.Float(at.x());
            json.Float(at.y());
            json.EndArray();
            json.Key("life");
            json.Float(warp->life);
            json.Key("radius");
            json.Float(warp->radius);
            json.Key("hidden");
            json.Bool((warp->flags & ScreenWarp::kHidden) != 0);
            json.EndObject();
        }
    }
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
    WriteScreenEffects(json);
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
