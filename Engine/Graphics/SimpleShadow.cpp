// Simple (blob) shadows: the cache's set-up, its frame update with the
// rationed ground searches, the slide along the known ground triangle, the
// quad's corners and the multiplying draw.
#include "Engine/Graphics/SimpleShadow.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/ReceiverCollision.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/GX/GX.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

// Keeps each shadow's state in its ShadowSimpleCache and carries it from ground search to drawn
// quad. UpdateSimpleShadow gives a new cache a full search through SceneCollide; afterwards it
// slides the shadow with NudgeIt and lets it compete by priority for a collision slot. Slot
// holders are searched between PrepareCollisionSlots and FinishCollisionSlots, while the rest go
// straight to Queue, which calls CalcCorners and adds the cache to the draw queue. Draw reads that
// queue without emptying it, so it can run for several viewports until ClearDrawQueue. The queues
// hold plain pointers, so a cache that goes away has to pass through Forget first.
ShadowSimpleCache* const ShadowSimpleCache::kNotListed = reinterpret_cast<ShadowSimpleCache*>(~uintptr_t(0));
// Overwritten by each SimpleShadow_CacheInit that obtains a texture handle, so it names the
// texture of the latest such cache.
World::EntityHandleBase* SimpleShadow::defaultShadowTexture = nullptr;

namespace {

// UpdateSimpleShadow and PrepareSearch both take the ray's top from this formula, so a caster
// whose bound has not changed yields exactly equal floats and its plain != test reads it as still.
Math::Vector CentreOf(const BroadBound& bound)
{
    return Math::Vector(0.5f * (bound.lower.x() + bound.upper.x()), 0.5f * (bound.lower.y() + bound.upper.y()),
                        0.5f * (bound.lower.z() + bound.upper.z()));
}

// v turned by the 3x3 part of m (row vector times the logical axes).
Math::Vector Rotate(const Math::Vector& v, const Math::Matrix43& m)
{
    Math::Vector out;
    for (int i = 0; i < 3; ++i)
        out.data[i] = v.x() * m.v[i].data[0] + v.y() * m.v[i].data[1] + v.z() * m.v[i].data[2];
    // The loop fills x, y and z only. The result is a direction and takes no translation from m.
    out.w() = 0.0f;
    return out;
}

// The unit vector of v, or zero when v is too short to have a direction.
Math::Vector UnitOrZero(const Math::Vector& v)
{
    // The limit is on the squared length, so vectors shorter than 1e-5 become zero rather than
    // being blown up by the division.
    const float lengthSqr = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (lengthSqr < 1e-10f)
        return Math::Vector(0, 0, 0);
    const float inv = 1.0f / std::sqrt(lengthSqr);
    return Math::Vector(v.x() * inv, v.y() * inv, v.z() * inv);
}

} // namespace

// --- The cache ----------------------------------------------------------------------------

void SimpleShadow_CacheInit(ShadowSimpleCache* cache, World::ModelInstanceArticle* article, uint64_t textureUid,
                            const ShadowSimpleParams* params)
{
    // Has to come first: whatever is not assigned below, such as the priority, castOnEnt and the
    // ray, starts from this zero.
    std::memset(static_cast<void*>(cache), 0, sizeof *cache);
    cache->shadowLerp = 1.0f;
    cache->shadowHeight = ShadowSimpleCache::kNoGround;
    // kFirstSearch makes the first UpdateSimpleShadow do a full search at once instead of waiting
    // for a slot.
    cache->flags = ShadowSimpleCache::kFirstSearch | (params->rotate ? ShadowSimpleCache::kRotate : 0);
    // The quad is built outwards from its centre, so half sizes are kept: a texture length of 3
    // reaches 1.5 to each side.
    cache->length = 0.5f * params->textureLength;
    cache->width = 0.5f * params->textureWidth;
    cache->offsetX = params->textureOffsetX;
    cache->offsetZ = params->textureOffsetZ;
    cache->shadowColor = params->shadowColor;
    // The handle may be null. The cache stays usable, and Draw then turns to its fallback texture.
    cache->textureHandle =
        World::ActivateUid(textureUid, World::RTTID_TEXTURE, nullptr, "the simple shadow's texture");
    if (cache->textureHandle)
        SimpleShadow::defaultShadowTexture = cache->textureHandle;
    // Points into the article, so the article has to outlive the cache.
    cache->castOnPtr = &article->simpleShadowCastOn;
    cache->frameListNext = ShadowSimpleCache::kNotListed;
    cache->firstRenderable = nullptr;
}

// Expects a ray and shadowLerp already set by PrepareSearch. Results stay in the cache, so calls
// for many references narrow down to one ground.
void ShadowSimpleCache::Collide(RenderableSceneRef& ref, unsigned viewportMask)
{
    const uint32_t flags = ref.flags;
    // The reference must be updated, visible in at least one viewport of the mask, flagged for
    // distance sorting and not alpha. The node type test guards the cast just below.
    if (!(flags & RenderableSceneRef::kUpdated) || !(flags & viewportMask & RenderableSceneRef::kVisibleBits) ||
        !(flags & RenderableSceneRef::kDistanceSort) || (flags & RenderableSceneRef::kAlpha) ||
        ref.rend->GetNodeType() != Node::T_Renderable3D)
        return;
    Renderable3D& renderable = *static_cast<Renderable3D*>(ref.rend);
    // All renderables of a model share one cache, so comparing cache pointers keeps a shadow from
    // landing on any part of its own caster.
    if (!(renderable.projectShadowFlags & 0x30) || !(renderable.viewAttrib.spaceFilter & 1) ||
        renderable.simpleShadowCachePtr == this)
        return;
    const Math::CollKDTree* tree = StaticCollTree(renderable);
    if (!tree)
        return;
    // With an identity matrix the geometry's space is world space, and the ray can be used as it
    // stands without inverting anything.
    const bool world = (flags & RenderableSceneRef::kIdentity) != 0;
    if (world)
    {
        const BroadBound box = SegmentBox(ray.upper, ray.lower);
        GroundQuery query{*this, ray.upper, ray.lower};
        Math::CollKDTree_CollideBox(*tree, box.lower, box.upper, query, renderable);
    }
    else
    {
        // Taken into the renderable's space the vertical ray may lean, so the tree is walked along
        // a line instead of with a box. Fractions along a segment survive the transform, which
        // keeps shadowLerp comparable between renderables in different spaces.
        Math::Matrix43 toLocal;
        Math::Invert(toLocal, renderable.GetWorldMatrix(), Math::HintInvertible);
        GroundQuery query{*this, {}, {}};
        Math::Mul(query.top, ray.upper, toLocal);
        Math::Mul(query.bottom, ray.lower, toLocal);
        const Math::CollKDTree::LineGradient gradient = Math::CollKDTree::LineGradient::Of(query.top, query.bottom);
        Math::CollKDTree_CollideLine(*tree, query.top, query.bottom, gradient, query, renderable);
    }
    // PrepareSearch cut the link, so finding this renderable in it means the walk just done chose
    // it as ground. A later, nearer ground sets castOnEnt again in its own call.
    if (castOnPtr->rend == &renderable)
        castOnEnt = world ? 0 : 1;
}

// --- The frame update ---------------------------------------------------------------------

void SimpleShadow::Queue(ShadowSimpleCache* cache, const Renderable3D* caster)
{
    // CalcCorners stands first, so the corners are brought up to date even when the queue is full.
    // Shadows past kMaxDraw are left undrawn for the frame.
    if (CalcCorners(cache, &caster->GetWorldMatrix()) && nextDrawIdx < kMaxDraw)
        sDrawQueue[nextDrawIdx++] = cache;
}

// The draw queue is closed up in order. The slots are blanked in place, which is enough because
// UpdateSimpleShadow takes an empty slot wherever it meets one.
void SimpleShadow::Forget(const ShadowSimpleCache* cache)
{
    int kept = 0;
    for (int i = 0; i < nextDrawIdx; ++i)
        if (sDrawQueue[i] != cache)
            sDrawQueue[kept++] = sDrawQueue[i];
    nextDrawIdx = kept;
    for (ShadowSimpleCollisionQueue* slots : {sCollQueue, lastSearched})
        for (int i = 0; i < kCollisionSlots; ++i)
            if (slots[i].cache == cache)
                slots[i] = {};
}

// Apart from the return without a cache, a call ends in one of three ways: a first search that is
// queued at once, a place in a collision slot, or queueing at the slid position. A shadow in a
// slot is not queued here; FinishCollisionSlots does that after its search, or this method does if
// a stronger shadow pushes it out.
void SimpleShadow::UpdateSimpleShadow(Renderable3D* caster, Scene* scene, unsigned viewportMask)
{
    ShadowSimpleCache* cache = caster->simpleShadowCachePtr;
    if (!cache)
        return;
    const Math::Vector centre = CentreOf(caster->worldBound);
    if (cache->flags & ShadowSimpleCache::kFirstSearch)
    {
        cache->flags &= ~ShadowSimpleCache::kFirstSearch;
        // Marks the triangle as empty, so that NudgeIt has nothing to slide along if this search
        // meets no ground.
        cache->poly.vert[0].x() = ShadowSimpleCache::kNoGround;
        SceneCollide(caster, scene, viewportMask);
        Queue(cache, caster);
        return;
    }
    // The ground's renderable is gone, so the shadow must not go on being treated as lying on a
    // moving surface.
    if (!cache->castOnPtr->rend)
        cache->castOnEnt = 0;
    Math::Vector& top = cache->ray.upper;
    bool moved;
    if (cache->flags & ShadowSimpleCache::kTolerance)
    {
        // The owners that set the flag measure movement in x and y against the
        // square of their tolerance.
        const float dx = centre.x() - top.x(), dy = centre.y() - top.y();
        moved = std::sqrt(dx * dx + dy * dy) > cache->tol_movement * cache->tol_movement;
    }
    else
    {
        // Height is left out because the ray is vertical: a caster that only rises or sinks stays
        // over the same point of the ground.
        moved = centre.x() != top.x() || centre.z() != top.z();
    }
    // Must follow the comparison above, which needs the previous centre. CalcCorners also places
    // the quad by this x and z. The ray's lower end stays old until the next PrepareSearch.
    top = centre;
    if (cache->flags & ShadowSimpleCache::kTolerance)
    {
        if (moved || cache->castOnEnt)
            NudgeIt(cache, centre);
    }
    else if (cache->shadowHeight != ShadowSimpleCache::kNoGround && (moved || cache->castOnEnt))
    {
        // A still caster is nudged too when castOnEnt is set, since the surface under it may have
        // moved.
        NudgeIt(cache, centre);
    }
    // Waiting adds up until PrepareSearch resets it: a still shadow after 10 frames has 20 and
    // outranks one that has moved for 3 frames and has 18.
    cache->collPriority += moved ? kGainMoved : cache->castOnEnt ? kGainOnMover : kGainStill;

    // Insertion by falling priority. With slots at 30 and 12, a shadow of 20 replaces the 12; a
    // shadow of 40 also pushes out the 12, moves the 30 to the second slot and takes the first.
    // The comparison is strict, so on a tie the shadow already there keeps its slot.
    for (int slot = 0; slot < kCollisionSlots; ++slot)
    {
        ShadowSimpleCollisionQueue& entry = sCollQueue[slot];
        if (!entry.cache)
        {
            entry = {cache, cache->collPriority, caster};
            return;
        }
        if (entry.cache->collPriority < cache->collPriority)
        {
            // The last slot's shadow loses its search this frame and is drawn
            // where it slid to.
            ShadowSimpleCollisionQueue& last = sCollQueue[kCollisionSlots - 1];
            if (last.cache)
                Queue(last.cache, last.castRend);
            // Runs from the back so that no entry is overwritten before it is copied. The
            // pushed-out shadow must be queued before this, as its entry is lost here.
            for (int k = kCollisionSlots - 1; k > slot; --k)
                sCollQueue[k] = sCollQueue[k - 1];
            entry = {cache, cache->collPriority, caster};
            return;
        }
    }
    // No slot was won. The priority is kept and counts towards the next frame.
    Queue(cache, caster);
}

namespace {

// The ground search's start for one shadow: no ground, the ray from the
// centre of the caster's bound down by its cast depth.
void PrepareSearch(ShadowSimpleCache& cache, const Renderable3D& caster)
{
    // Cutting the old link comes first, so a search that meets nothing leaves no ground and
    // CalcCorners returns false.
    cache.castOnPtr->Unlink();
    cache.castOnEnt = 0;
    // Reset whether or not ground is then found, so a shadow just searched goes behind those still
    // waiting.
    cache.collPriority = 0;
    cache.shadowHeight = -1e38f;
    // The bottom end of the ray, which FinishSearch reads as no hit.
    cache.shadowLerp = 1.0f;
    cache.ray.upper = CentreOf(caster.worldBound);
    cache.ray.lower = cache.ray.upper;
    cache.ray.lower.y() -= caster.shadowCastDepth;
}

// The ground's height from the nearest hit, when the ray met any.
void FinishSearch(ShadowSimpleCache& cache)
{
    // With the top at 10, a cast depth of 4 and a hit at 0.25, the height is 10 + 0.25 x (6 - 10)
    // = 9.
    if (cache.shadowLerp != 1.0f)
        cache.shadowHeight = cache.ray.upper.y() + cache.shadowLerp * (cache.ray.lower.y() - cache.ray.upper.y());
}

} // namespace

// Does prepare, test and finish in one go, outside the two-slot limit. The caster must have a
// cache. Each reference is first tested by its box against the ray's box, which spares Collide the
// geometry nowhere near the ray.
void SimpleShadow::SceneCollide(Renderable3D* caster, Scene* scene, unsigned viewportMask)
{
    ShadowSimpleCache* cache = caster->simpleShadowCachePtr;
    PrepareSearch(*cache, *caster);
    const BroadBound rayBox = SegmentBox(cache->ray.upper, cache->ray.lower);
    for (int list = 0; list < Scene::kListCount; ++list)
    {
        for (int i = 0; i < scene->rendCounts[list]; ++i)
        {
            RenderableSceneRef& ref = scene->rendLists[list][i];
            if (RefBoxOverlaps(ref, rayBox))
                cache->Collide(ref, viewportMask);
        }
    }
    FinishSearch(*cache);
}

// The first half of what SceneCollide does in one go. The tests against the scene belong between
// this and FinishCollisionSlots.
void SimpleShadow::PrepareCollisionSlots()
{
    for (ShadowSimpleCollisionQueue& slot : sCollQueue)
    {
        if (slot.cache)
            PrepareSearch(*slot.cache, *slot.castRend);
    }
}

void SimpleShadow::FinishCollisionSlots()
{
    // Copied before the loop below empties the slots.
    std::copy(sCollQueue, sCollQueue + kCollisionSlots, lastSearched);
    for (ShadowSimpleCollisionQueue& slot : sCollQueue)
    {
        if (slot.cache)
        {
            // The height must be known before Queue, because CalcCorners builds the quad on it.
            FinishSearch(*slot.cache);
            Queue(slot.cache, slot.castRend);
        }
        slot = {};
    }
}

// --- Ground and corners -------------------------------------------------------------------------

void SimpleShadow::NudgeIt(ShadowSimpleCache* cache, const Math::Vector& centre)
{
    Math::Vector v[3];
    if (const Renderable3D* ground = cache->castOnPtr->rend)
    {
        // The triangle is kept in its ground's space and placed by the ground's current matrix, so
        // a shadow on a moving surface is carried along.
        const Math::Matrix43& m = ground->GetWorldMatrix();
        for (int i = 0; i < 3; ++i)
            Math::Mul(v[i], cache->poly.vert[i], m);
        const Math::Vector n = UnitOrZero(Rotate(cache->poly.norm, m));
        // Keeps the divisor away from zero on near-vertical ground while preserving its sign,
        // which bounds the slopes.
        float ny = n.y();
        if (std::fabs(ny) < ReceiverTriangle::kMinUpY)
            ny = std::copysign(ReceiverTriangle::kMinUpY, ny);
        // Slopes of the plane through the triangle: a normal of (0.6, 0.8, 0) gives dydx = -0.75,
        // so 2 units along x lower the shadow by 1.5.
        cache->dydx = -n.x() / ny;
        cache->dydz = -n.z() / ny;
    }
    else
    {
        if (cache->poly.vert[0].x() == ShadowSimpleCache::kNoGround)
            return;
        // Without a linked ground the stored vertices are used as they are, with the slopes left
        // from earlier.
        std::copy(cache->poly.vert, cache->poly.vert + 3, v);
    }
    const ReceiverTriangle tri(v[0], v[1], v[2]);
    // Beyond the triangle's edge the plane is still followed, but the height is now a guess, so
    // the shadow jumps ahead in the wait for a search.
    if (tri.EdgeExcess(centre.x(), centre.z()) > ReceiverTriangle::kEdgeSlack)
        cache->collPriority += kGainOffTriangle;
    cache->shadowHeight = v[0].y() + cache->dydx * (centre.x() - v[0].x()) + cache->dydz * (centre.z() - v[0].z());
}

bool SimpleShadow::CalcCorners(ShadowSimpleCache* cache, const Math::Matrix43* casterMatrix)
{
    const Renderable3D* ground = cache->castOnPtr->rend;
    if (cache->shadowHeight == ShadowSimpleCache::kNoGround || !ground)
        return false;
    const Math::Vector n = UnitOrZero(Rotate(cache->poly.norm, ground->GetWorldMatrix()));
    // Below this limit, which includes a zero normal, the slopes are not divided and stay within
    // -1 to 1. A zero normal gives a flat quad.
    if (n.y() < ReceiverTriangle::kMinUpY)
    {
        cache->dydx = -n.x();
        cache->dydz = -n.z();
    }
    else
    {
        cache->dydx = -n.x() / n.y();
        cache->dydz = -n.z() / n.y();
    }
    const float w = cache->width, l = cache->length;
    Math::Vector halfX, halfZ;
    if (cache->flags & ShadowSimpleCache::kRotate)
    {
        // Only x and z of the caster's axes are used. The y parts are then taken from the ground's
        // slopes, so the quad turns with the caster yet lies in the ground plane.
        const Math::Vector axisX = casterMatrix->GetRowInternal(0), axisZ = casterMatrix->GetRowInternal(2);
        halfX = Math::Vector(w * axisX.x(), 0.0f, w * axisX.z());
        halfZ = Math::Vector(l * axisZ.x(), 0.0f, l * axisZ.z());
        halfX.y() = cache->dydx * halfX.x() + cache->dydz * halfX.z();
        halfZ.y() = cache->dydx * halfZ.x() + cache->dydz * halfZ.z();
    }
    else
    {
        halfX = Math::Vector(w, cache->dydx * w, 0.0f);
        halfZ = Math::Vector(0.0f, cache->dydz * l, l);
    }
    const Math::Vector centre(cache->ray.upper.x() + cache->offsetX, cache->shadowHeight,
                              cache->ray.upper.z() + cache->offsetZ);
    // Corners 0 to 3 are (+X, +Z), (-X, +Z), (+X, -Z) and (-X, -Z). That is not an order round the
    // edge, which is why Draw goes through kOrder.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < 3; ++i)
            cache->corner[k].data[i] = centre.data[i] + signs[k][0] * halfX.data[i] + signs[k][1] * halfZ.data[i];
        // Raised off the ground so that the quad passes the depth test against the surface it lies
        // on.
        cache->corner[k].y() += kLift;
        cache->corner[k].w() = 0.0f;
    }
    return true;
}

// --- Drawing --------------------------------------------------------------------------------

namespace {

// The texture coordinates the quad's corners index, stored as the pipe reads
// its arrays: big-endian floats.
struct FloatTexTable
{
    FloatTexTable()
    {
        const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c)
                st[k][c] = uv[k][c];
    }
    be<float> st[4][2];
};
const FloatTexTable gFloatTex;

// Null when there is no handle, its entity is absent or it is of another type. The type test has
// to precede the cast.
const Texture* ShadowTexture(const World::EntityHandleBase* handle)
{
    if (!handle || !handle->entity || !Util::IsType(handle->typeID, World::RTTID_TEXTURE))
        return nullptr;
    return static_cast<World::TextureResourceEntity*>(handle->entity)->GetTexture();
}

} // namespace

void SimpleShadow::Draw(Viewport* viewport, GXTexObj* fallback)
{
    if (nextDrawIdx == 0)
        return;
    // Pending states go out before the direct GX calls below, which bypass RenderState.
    RenderState::Flush();
    RenderState::SetStateImmediate(RS_SCISSOR, 0);
    // The rasterised colour is the ambient colour: one channel lit by no
    // light, white material (lit colour = material x ambient).
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    // Alpha from the texture's red.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_RED);
    // Frame buffer times the source colour.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ZERO, GX_BL_SRCCLR, GX_LO_CLEAR);
    // colour = (1 - t) + t x rasterised, with t the texel: white where the
    // texture is black, the shadow's colour where it is white.
    GXSetNumTevStages(1);
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    // A shadow red of 0.2 under a texel of 0.5 gives 0.5 + 0.5 x 0.2 = 0.6, so the frame buffer's
    // red is multiplied by 0.6.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ONE, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    // Tested against depth but not written, so the lifted quads do not hide what is drawn later.
    GXSetZMode(true, GX_LEQUAL, false);
    GXSetCullMode(GX_CULL_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetArray(GX_VA_TEX0, gFloatTex.st, sizeof gFloatTex.st[0], sizeof gFloatTex.st);
    // Corners are already in world space, so the camera matrix alone is loaded.
    GXLoadPosMtxImm(GXMtxOf(viewport->invCameraMat), GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);

    // Corner 2, 3, 1, 0 with texture corners (1, 1), (0, 1), (0, 0), (1, 0).
    static const int kOrder[4] = {2, 3, 1, 0};
    for (int i = 0; i < nextDrawIdx; ++i)
    {
        const ShadowSimpleCache& cache = *sDrawQueue[i];
        // A shadow with neither its own texture nor a fallback is skipped before any vertex is
        // sent.
        if (const Texture* texture = ShadowTexture(cache.textureHandle); texture && texture->numTextures > 0)
            texture->Load(0, GX_TEXMAP0);
        else if (fallback)
            GXLoadTexObj(fallback, GX_TEXMAP0);
        else
            continue;
        // 0x336699FF gives red 0x33, green 0x66 and blue 0x99; the lowest byte is not used.
        const uint32_t c = cache.shadowColor;
        GXSetChanAmbColor(GX_COLOR0A0, GXColor{uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), 255});
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (int k = 0; k < 4; ++k)
        {
            const Math::Vector& p = cache.corner[kOrder[k]];
            GXPosition3f32(p.x(), p.y(), p.z());
            // k indexes gFloatTex directly, while the position goes through kOrder.
            GXTexCoord1x8(uint8_t(k));
        }
        GXEnd();
    }

    // Puts back the swap table, blending and depth writing changed above. The cache is invalidated
    // last, since RenderState did not see these direct calls and its remembered values may no
    // longer hold.
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetDither(true);
    RenderState::InvalidateCache(true);
}

} // namespace Graphics
