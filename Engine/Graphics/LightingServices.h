// What the render core calls of the lighting, shadow and screen-effect
// services: light sectors, projected shadows and effect lights, the scene's
// shadow collider, screen post-processing and the dynamic environment map.
// Until those services are built, the host stands in with versions that change
// nothing on the screen (LightingStandIn.cpp); the render core calls them where
// the frame needs them.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/SimpleShadow.h"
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
class Scene;
class Texture;
struct RenderableSceneRef;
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

// The projected-shadow view of a scene. Built: its blob shadows (the casters
// that always cast one, and those that get no atlas tile and may fall back),
// their two ground searches a frame and their drawing at the end of the decals.
// The projected shadows' atlas tiles and receiver caches are not built yet: no
// caster gets a tile and no cache is refreshed.
class ProjectShadowView : public View
{
public:
    static constexpr int kMaxCaches = 12;
    static constexpr int kMaxPolys = 256;
    static constexpr int kMaxReceivers = 32;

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

    // The receivers under one caster group: static triangles (world space)
    // with their heights, and whole renderables. Its Triangle is the client of
    // the ray variant of the receiver query: up-facing triangles inside the
    // receive box, with the five vertical rays' highest hits below its top.
    struct ShadowCache
    {
        struct ShadowPoly
        {
            Math::Vector3 v[3];
        };
        bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);
        // Clears what a refresh gathers.
        void ResetReceivers();

        uint16_t polyCount = 0;
        float polyRayDepth[5] = {}; // 0 centre, 1 +x, 2 -x, 3 +z, 4 -z; -1e38 none
        BroadBound bound = {};      // the receive volume
        Math::Vector boundCenter, boundHalf, boundQuarter;
        Math::Vector4 capsuleStart; // top centre; radius in w
        Math::Vector capsuleEnd;
        ShadowPoly poly[kMaxPolys];
        float polyDepth[kMaxPolys];
        uint16_t entCount = 0, entLast = 0;
        Renderable3D* receiver[kMaxReceivers] = {};
        float receiverDepth[kMaxReceivers] = {};
    };
    // The same cache queried without rays: whatever it meets inside the
    // receive box makes the renderable a whole receiver.
    struct ShadowCache_CapsuleNoRay : ShadowCache
    {
        bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);
    };

    ProjectShadowView() : View(T_ProjectShadowView) {}
    void Create(Scene* scene);
    void RenderAttach() override;
    void RenderDetach() override;

    // The frame's caster choice (from the scene's batch gathering): the blob
    // shadows to update this frame go on simpleCacheList.
    void GatherCasters();
    // Updates every blob shadow listed this frame and empties the list.
    void FlushQueueSimple();
    // Before the collider's pass: the refreshed caches' bounds, the blob
    // shadows' collision slots.
    void PreProcess();
    // One scene reference against every refreshed cache.
    void CacheCollide(RenderableSceneRef& ref, unsigned viewportMask);
    // After the pass: the blob shadows searched are finished and queued.
    void PostProcess();
    virtual void DrawReceivers(Viewport* viewport);
    // A caster leaves the scene: its blob shadow is taken off this frame's
    // list and the shadows' queues.
    void ForgetCaster(ShadowSimpleCache* cache);

    Scene* parentScene = nullptr;
    SimpleShadow mySimpleShadows;
    unsigned frameMask = 0; // the collider's viewports drawn this frame (visibility bits)
    BroadBound cacheAllBound = {};
    uint32_t cacheCount = 0; // caches refreshed this frame
    // This frame's blob shadows to update, linked through frameListNext (each
    // with the renderable that listed it, firstRenderable); the last links to
    // null.
    ShadowSimpleCache* simpleCacheList = nullptr;

    static ProjectShadowView* g_current; // of the scene whose batch is drawn
};

// The projected effect lights of a scene: up to six of the scene's effect
// point lights a frame, each lighting the static triangles and the whole
// receivers that the render-scene collider finds inside its sphere. Their
// receivers are drawn at the end of the decals.
class ProjectFXLight : public Node
{
public:
    static constexpr int kMaxCaches = 6;
    static constexpr int kMaxPolys = 384;
    static constexpr int kMaxReceivers = 32;

    // One gathered triangle: world-space corners, each with its normal (three
    // signed bytes with 6 fraction bits, and a pad byte).
    struct FXLightPoly
    {
        Math::Vector3 v0, v1, v2;
        int8_t n0[4], n1[4], n2[4];
    };

    // One projected light this frame. Its Triangle is the client of the box
    // query over one static geometry: world-space geometry (identityMat)
    // gives triangles with their normals read from the geometry's display
    // list; transformed geometry makes the renderable a whole receiver.
    struct FXLightCache
    {
        bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);
        // Points the cache at the display list and normal array of the static
        // geometry about to be queried (none: its triangles get no normals).
        // The normals are of `normalType` (GXCompType: f32, or 8- or 16-bit
        // with `normalFrac` fraction bits), kept as signed bytes with 6.
        void SetGeometry(const uint8_t* displayList, uint32_t displayListBytes, int16_t displayListStride,
                         const uint8_t* normals, uint32_t normalCount, int16_t normalStride, uint8_t normalType,
                         uint8_t normalFrac);

        Math::Vector4 boundSphere; // position; radius in w
        BroadBound bound = {};
        const LightPointSpot* light = nullptr;
        uint16_t polyCount = 0;
        bool identityMat = false;
        uint8_t sceneIndex = 0;
        uint16_t lightMask = 0;
        FXLightPoly poly[kMaxPolys];
        uint16_t entCount = 0, entLast = 0;
        Renderable3D* receiver[kMaxReceivers] = {};
        // The geometry being queried (SetGeometry); a normal index at or past
        // wiiNormCount reads as no normal.
        const uint8_t* wiiDisplayList = nullptr;
        const uint8_t* wiiNorm = nullptr;
        uint32_t wiiDisplayListBytes = 0, wiiNormCount = 0;
        int16_t wiiDisplayListStride = 0, wiiNormStride = 0;
        uint8_t wiiNormType = 0, wiiNormFrac = 0;
    };

    ProjectFXLight() : Node(T_ProjectFXLight) {}
    // The scene whose effect lights are projected; the light-circle texture.
    void Create(Scene* scene);
    // Chooses the frame's lights (their caches emptied).
    void PreProcess();
    // One scene reference against every active cache.
    void CacheCollide(RenderableSceneRef& ref, unsigned viewportMask);
    virtual void DrawReceivers(Viewport* viewport);

    FXLightCache caches[kMaxCaches];
    BroadBound cacheAllBound = {};
    uint32_t cacheCount = 0;
    Scene* parentScene = nullptr;

    static ProjectFXLight* g_current; // of the scene whose batch is drawn
    // The lit colour of a face is material x (offset/255 + scale x (n . l)).
    static constexpr float g_wiiBackfaceScale = 2.0f;
    static constexpr uint8_t g_wiiBackfaceOffset = 192;
};

// Binds a scene to its shadow view and effect lights. Once a frame, after the
// scene's batches are gathered and before any is drawn, Collide walks every
// renderable of the scene once for the three clients: the projected-shadow
// caches, the two blob shadows searching for ground and the effect lights.
class RenderSceneCollider : public Node
{
public:
    RenderSceneCollider() : Node(T_RenderSceneCollider) {}
    // Keeps the three and registers the collider with the scene.
    void Create(Scene* scene, ProjectShadowView* shadowView, ProjectFXLight* fxLight);
    virtual void Collide();
    // Adds a viewport whose view the collider serves, unless it is listed
    // already; the list holds four (the split-screen viewports).
    void AddViewport(Viewport* viewport);
    // The OR of the visibility masks of the listed viewports that are drawn.
    unsigned RenderingMask() const;

    Scene* parentScene = nullptr;
    ProjectShadowView* psview = nullptr;
    ProjectFXLight* pfxLight = nullptr;
    uint32_t viewportCount = 0;
    Viewport* viewportList[4] = {};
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

// One line at render start-up naming the services the host stands in for.
void ReportLightingStandIns();

} // namespace Graphics
