// What the render core calls of the lighting, shadow and screen-effect
// services: light sectors, projected shadows and effect lights, the scene's
// shadow collider, screen post-processing and the dynamic environment map.
// Until those services are built, the host stands in with versions that change
// nothing on the screen (LightingStandIn.cpp); the render core calls them where
// the frame needs them.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Math/CollKDTree.h"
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
struct RenderableSceneRef;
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

// The projected effect lights of a scene: each frame up to six of the scene's
// effect point lights gather the static world triangles and the transformed
// static models inside their spheres (through the scene collider's pass), and
// the receiver marker of each 3D viewport draws those again with an additive
// pass that lights them with a spherical falloff. Skinned and fading
// renderables take the light as one of their own hardware point lights.
class ProjectFXLight : public Node
{
public:
    static constexpr int kMaxLights = 6;
    static constexpr int kMaxPolys = 384;
    static constexpr int kMaxReceivers = 32;

    // One gathered triangle: world-space corners, each with its vertex normal
    // as three signed bytes with 6 fraction bits (and a pad byte).
    struct FXLightPoly
    {
        Math::Vector3 v0, v1, v2;
        int8_t n0[4], n1[4], n2[4];
    };

    // One projected light this frame, and the tree-walk client that gathers
    // what it falls on.
    struct FXLightCache
    {
        // A triangle of the geometry being queried: kept when it reaches the
        // light's sphere, world-space geometry as a triangle with its vertex
        // normals, transformed geometry by making the renderable a whole
        // receiver (which ends the query). False when the query is to stop.
        bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);
        // Appends a whole receiver unless it is the one added last; false when
        // the table is full.
        bool AddReceiver(Renderable3D& renderable);

        Math::Vector4 boundSphere; // the light's position and radius (w)
        BroadBound bound;          // the sphere's box
        const LightPointSpot* light = nullptr;
        uint16_t polyCount = 0;
        bool identityMat = false; // the geometry being queried is in world space
        uint8_t sceneIndex = 0;   // in the scene's light array: ordinary lights, then effect lights
        uint16_t lightMask = 0;
        uint16_t entCount = 0;
        Renderable3D* entLast = nullptr;
        Renderable3D* receiver[kMaxReceivers] = {};
        // The display list and normal array of the geometry being queried: one
        // entry of wiiDisplayListStride bytes per corner, whose bytes 2 and 3 are
        // the big-endian normal index; normals of wiiNormType (GXCompType) with
        // wiiNormFrac fraction bits, wiiNormStride bytes apart. Both bounded.
        const uint8_t* wiiDisplayList = nullptr;
        uint32_t wiiDisplayListBytes = 0;
        const uint8_t* wiiNorm = nullptr;
        uint32_t wiiNormBytes = 0;
        int16_t wiiDisplayListStride = 0, wiiNormStride = 0;
        uint8_t wiiNormType = 0, wiiNormFrac = 0;
        FXLightPoly poly[kMaxPolys];
    };

    ProjectFXLight() : Node(T_ProjectFXLight) {}

    // The scene whose effect lights are projected; the light-circle texture.
    void Create(Scene* scene);
    // Chooses this frame's lights: the first six of the scene's effect lights.
    void PreProcess();
    // Offers one renderable of the scene to the frame's lights (`viewportMask`:
    // the visibility masks of the viewports drawing).
    void CacheCollide(RenderableSceneRef& ref, unsigned viewportMask);
    virtual void DrawReceivers(Viewport* viewport);

    FXLightCache caches[kMaxLights];
    BroadBound cacheAllBound = {}; // the union of the active caches' boxes
    uint32_t cacheCount = 0;
    Scene* parentScene = nullptr;

    static ProjectFXLight* g_current; // of the scene whose batch is drawn
    // The lit colour of a face is material x (offset/255 + scale x (n . l)).
    static constexpr float g_wiiBackfaceScale = 2.0f;
    static constexpr uint8_t g_wiiBackfaceOffset = 192;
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
    static constexpr int kMapSize = 256; // texels a side, RGB565
    static constexpr int kMapBytes = kMapSize * kMapSize * 2;
    static constexpr int kBorderSize = 128; // the border look-up, 4-bit intensity

    // The grid of count x count cells over the sphere-map disc, recorded once,
    // and the border look-up texture. A grid that cannot be recorded is
    // reported and no map is drawn.
    static void Init(unsigned short count);
    // Redraws every registered map for the viewport's camera.
    static void Update(Viewport* viewport);
    // Takes the first empty slot (none: nothing happens) and points the
    // texture's map image at the slot's area.
    static void Register(Texture* texture);
    // Empties the slot holding the texture.
    static void Unregister(Texture* texture);
    // Frees the grid (render shut-down).
    static void Shutdown();

    static Texture* texList[kSlots];
    static uint8_t* displayList;
    static uint32_t displayListSize;
};

// The sphere normal of the sphere-map disc point (x, y): the point taken to
// length 0.99 when it lies further out, z from the unit length.
void SphereMapPosToNormal(float& nx, float& ny, float& nz, float x, float y);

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
