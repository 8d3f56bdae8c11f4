// Simple (blob) shadows: a tinted quad laid on the ground under a model. The
// ground is found by a vertical ray from the centre of the model's bound down
// by its cast depth through the collision trees of static geometry; at most
// two shadows a frame get a new search (by a priority that grows every frame),
// the others slide along the ground triangle they found last. The shadows are
// drawn first in the shadow-receiver pass of every 3D viewport, multiplying the
// frame buffer by their tinted texture.
#pragma once

#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/CollKDTree.h"
#include "Engine/Math/Matrix.h"

#include <cstdint>

struct GXTexObj;

namespace World {
class EntityHandleBase;
class ModelInstanceArticle;
} // namespace World

namespace Graphics {

class Renderable3D;
struct Renderable3DLink;
struct RenderableSceneRef;
class Scene;
class Viewport;

// The shape of a model's simple shadow, from its prototype's shadow settings.
struct ShadowSimpleParams
{
    float textureLength = 0, textureWidth = 0;
    float textureOffsetX = 0, textureOffsetZ = 0;
    uint32_t shadowColor = 0; // RGBA, red in the top byte
    bool rotate = false;
};

// A ground triangle under a simple shadow, in its ground renderable's space.
struct ShadowSimplePoly
{
    Math::Vector vert[3];
    Math::Vector norm; // unit
};

// The simple shadow of one model instance; all its renderables point at it.
struct ShadowSimpleCache
{
    // Bits of `flags`.
    static constexpr uint16_t kFirstSearch = 1; // the first full ground search is still to come
    static constexpr uint16_t kRotate = 2;      // the quad turns with the object
    static constexpr uint16_t kTolerance = 8;   // movement is measured against tol_movement
    // shadowHeight before any ground was found; the first x of an empty poly.
    static constexpr float kNoGround = 1e38f;

    // The ground search against one scene reference: static geometry with a
    // collision tree that receives shadows and is not the shadow's own model.
    void Collide(RenderableSceneRef& ref, unsigned viewportMask);

    // The ray's client of a collision-tree walk: keeps the nearest up-facing
    // triangle the ray (top to bottom, in the walked geometry's space) meets.
    struct GroundQuery
    {
        bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);

        ShadowSimpleCache& cache;
        Math::Vector top, bottom;
    };

    float width, length; // halves of the texture's width and length
    float offsetX, offsetZ;
    uint32_t shadowColor; // RGBA, red in the top byte
    uint16_t flags;
    uint16_t castOnEnt; // 1 while the ground belongs to a transformed renderable
    uint32_t collPriority;
    float tol_movement;
    float radiusOptional;
    Renderable3DLink* castOnPtr; // ties the shadow to the renderable it lies on
    ShadowSimplePoly poly;
    float shadowHeight; // kNoGround: no ground yet
    float shadowLerp;   // the nearest hit along the ray: 0 top, 1 bottom
    World::EntityHandleBase* textureHandle; // the shadow texture's entity, referenced
    float dydx, dydz;                       // the ground plane's slopes
    Math::Vector corner[4];                 // the quad, world space
    BroadBound ray;                         // upper: the ray's top end; lower: its bottom end
    ShadowSimpleCache* frameListNext;       // kNotListed when not on this frame's list
    Renderable3D* firstRenderable;

    static ShadowSimpleCache* const kNotListed;
};

// Clears the cache and fills it from `params`, with the texture of
// `textureUid` (found and referenced) and the article's simple-shadow link.
void SimpleShadow_CacheInit(ShadowSimpleCache* cache, World::ModelInstanceArticle* article, uint64_t textureUid,
                            const ShadowSimpleParams* params);

// The blob shadows of one projected-shadow view: this frame's two ground
// searches and the shadows to draw.
class SimpleShadow
{
public:
    static constexpr int kCollisionSlots = 2;
    static constexpr int kMaxDraw = 200;
    // Priority gained a frame: standing still, on a moving surface, moving,
    // and for sliding off the known ground triangle.
    static constexpr uint32_t kGainStill = 2, kGainOnMover = 3, kGainMoved = 6, kGainOffTriangle = 20;
    // Corners lie this far above the ground.
    static constexpr float kLift = 0.02f;

    struct ShadowSimpleCollisionQueue
    {
        ShadowSimpleCache* cache;
        uint32_t priority;
        Renderable3D* castRend;
    };

    // The frame update of the caster's shadow (its simpleShadowCachePtr).
    void UpdateSimpleShadow(Renderable3D* caster, Scene* scene, unsigned viewportMask);
    // A full ground search of the caster's shadow against the whole scene.
    void SceneCollide(Renderable3D* caster, Scene* scene, unsigned viewportMask);
    // The shadow's height at `centre` along its known ground triangle.
    static void NudgeIt(ShadowSimpleCache* cache, const Math::Vector& centre);
    // The quad's corners; false when there is nothing to draw.
    static bool CalcCorners(ShadowSimpleCache* cache, const Math::Matrix43* casterMatrix);
    // Draws this frame's shadows in the viewport (each with its own texture;
    // `fallback` for a shadow whose texture is not loaded).
    void Draw(Viewport* viewport, GXTexObj* fallback);

    // Forgets the frame's drawn shadows (at the start of the caster choice).
    void ClearDrawQueue() { nextDrawIdx = 0; }
    // Drops every reference to a cache whose caster leaves the scene: a
    // temporary model's cache goes with its frame, before the queues would be
    // read again.
    void Forget(const ShadowSimpleCache* cache);
    // The collision slots before the collider's pass: their rays set, their
    // ground forgotten.
    void PrepareCollisionSlots();
    // After the pass: heights, corners and drawing of the searched shadows;
    // the slots emptied.
    void FinishCollisionSlots();

    ShadowSimpleCollisionQueue sCollQueue[kCollisionSlots] = {};
    // What the slots held in the last pass (for the state dump).
    ShadowSimpleCollisionQueue lastSearched[kCollisionSlots] = {};
    ShadowSimpleCache* sDrawQueue[kMaxDraw] = {};
    int nextDrawIdx = 0;

    static World::EntityHandleBase* defaultShadowTexture;

private:
    void Queue(ShadowSimpleCache* cache, const Renderable3D* caster);
};

} // namespace Graphics
