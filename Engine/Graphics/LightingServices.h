// What the render core calls of the lighting, shadow and screen-effect
// services: light sectors, projected shadows and effect lights, the scene's
// shadow collider, screen post-processing and the dynamic environment map.
// Until those services are built, the host stands in with versions that change
// nothing on the screen (LightingStandIn.cpp); the render core calls them where
// the frame needs them.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/View.h"
#include "Engine/Math/Matrix.h"

#include <cstdint>

namespace World {
class EntityHandleBase;
class GlobalFXEntity;
class ModelInstanceArticle;
} // namespace World

namespace Graphics {

class LightPointSpot;
class Renderable3D;
struct Renderable3DLink;
class Scene;
class Texture;
class Viewport;

// The light slots of one static model: its authored point and spot lights
// (position and radius), and per slot the scene index of the dynamic light that
// fills it this frame (255 for none). Attached, it is one of the manager's
// sectors.
class LightSectorData : public Node
{
public:
    LightSectorData() : Node(T_LightSectorData) {}

    void ClearIndices();
    bool Empty() const { return pointCount == 0 && spotCount == 0; }
    void RenderAttach() override;
    void RenderDetach() override;

    uint16_t pointCount = 0, spotCount = 0;
    uint8_t* sceneIndex = nullptr; // the point slots, then the spot slots
    Math::Vector4* pointBound = nullptr;
    Math::Vector4* spotBound = nullptr; // two per spot light: position and radius first
};

// The level's light sectors: static geometry that takes some dynamic lights
// into slots of its own. A light no sector takes is a dynamic light.
class LightSectorManager
{
public:
    static constexpr int kMaxData = 16;

    // Appends an attached sector; a 17th is left out (reported).
    void AddData(LightSectorData* data);
    // The last sector moves into its place; nothing when it is not listed.
    void RemoveData(LightSectorData* data);

    // Forgets every assignment of the previous viewport.
    void ClearAllIndices();
    // Offers a light to every sector: a slot whose authored position and
    // radius are the light's (within 1e-5) takes its scene index, one slot per
    // sector at most. True when a sector took the light.
    bool SectorLightPoint(const LightPointSpot* light, uint8_t sceneIndex);
    bool SectorLightSpot(const LightPointSpot* light, uint8_t sceneIndex);

    int dataCount = 0;
    LightSectorData* dataList[kMaxData] = {};
    int filledCount = 0; // slots filled since the last ClearAllIndices

private:
    bool SectorLight(const LightPointSpot& light, uint8_t sceneIndex, bool spot);
};
extern LightSectorManager g_lightSectorManager;

// The projected-shadow view of a scene; it draws the shadow receivers at the
// end of the decals.
class ProjectShadowView : public View
{
public:
    // A shadow's bucket: while a shadow is drawn the lighting services set one
    // as a renderable's projectShadowCast (caster pass) or projectShadowReceive
    // (receiver pass). These are the fields the render assets and the pipe
    // read: a caster draws into the atlas tile's colour channel of fbMask
    // (bit 0 red, bit 1 green, else blue).
    struct Bucket
    {
        Math::Matrix43 castMatrix;    // after the object matrix, before the view, for a caster
        Math::Matrix43 receiveMatrix; // world position to the receiver's shadow projection
        uint32_t fbMask = 0;
    };

    ProjectShadowView() : View(T_ProjectShadowView) {}
    virtual void DrawReceivers(Viewport* viewport);

    static ProjectShadowView* g_current; // of the scene whose batch is drawn
};

// The projected effect light of a scene; it draws its receivers at the end of
// the decals.
class ProjectFXLight : public Node
{
public:
    ProjectFXLight() : Node(T_ProjectFXLight) {}
    virtual void DrawReceivers(Viewport* viewport);

    static ProjectFXLight* g_current;
};

// Binds a scene to its shadow view and effect light; Collide runs once a frame
// after batching and before any batch is drawn.
class RenderSceneCollider : public Node
{
public:
    RenderSceneCollider() : Node(T_RenderSceneCollider) {}
    virtual void Collide();
    // Adds a viewport whose view the collider serves, unless it is listed
    // already; the list holds four (the split-screen viewports).
    void AddViewport(Viewport* viewport);

    ProjectShadowView* psview = nullptr;
    ProjectFXLight* pfxLight = nullptr;
    uint32_t viewportCount = 0;
    Viewport* viewportList[4] = {};
};

// The frame's screen effects over the 3D viewports.
struct PostProcess
{
    static void AddViewport(Viewport* viewport, float x0, float y0, float x1, float y1);
    // The screen effects' set-up from the global effects entity (none: nothing).
    static void Init(int width, int height, World::GlobalFXEntity* fx);
};

// The dynamic environment maps: cube textures (seven objects) register when
// their image loads and leave when they are destroyed; each 3D viewport's start
// redraws the registered maps for its camera.
struct WiiDynamicEnvMap
{
    static constexpr int kSlots = 2;

    static void Init(unsigned short count);
    static void Update(Viewport* viewport);
    // Takes the first empty slot (none: nothing happens).
    static void Register(Texture* texture);
    // Empties the slot holding the texture.
    static void Unregister(Texture* texture);

    static Texture* texList[kSlots];
};

// --- Simple shadows ---------------------------------------------------------------

// The shape of a model's simple shadow, from its prototype's shadow settings.
struct ShadowSimpleParams
{
    float textureLength = 0, textureWidth = 0;
    float textureOffsetX = 0, textureOffsetZ = 0;
    uint32_t shadowColor = 0; // RGBA, red in the top byte
    bool rotate = false;
};

// A ground triangle under a simple shadow.
struct ShadowSimplePoly
{
    Math::Vector vert[3];
    Math::Vector norm;
};

// The simple shadow of one model instance; all its renderables point at it.
struct ShadowSimpleCache
{
    float width, length; // halves of the texture's width and length
    float offsetX, offsetZ;
    uint32_t shadowColor;
    uint16_t flags; // 1 first ground search to come, 2 turns with the object, 8 movement by tolerance
    uint16_t castOnEnt;
    uint32_t collPriority;
    float tol_movement;
    float radiusOptional;
    Renderable3DLink* castOnPtr;
    ShadowSimplePoly poly;
    float shadowHeight; // 1e38: no ground yet
    float shadowLerp;
    World::EntityHandleBase* textureHandle; // the shadow texture's entity, referenced
    float dydx, dydz;
    Math::Vector corner[4];
    BroadBound ray;
    ShadowSimpleCache* frameListNext; // kNotListed when not on this frame's list
    Renderable3D* firstRenderable;

    static ShadowSimpleCache* const kNotListed;
};

// Clears the cache and fills it from `params`, with the texture of
// `textureUid` (found and referenced) and the article's simple-shadow link.
void SimpleShadow_CacheInit(ShadowSimpleCache* cache, World::ModelInstanceArticle* article, uint64_t textureUid,
                            const ShadowSimpleParams* params);

// One line at render start-up naming the services the host stands in for.
void ReportLightingStandIns();

} // namespace Graphics
