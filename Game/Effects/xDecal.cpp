// The decal store: emission onto the level geometry and onto models, the
// per-frame ageing, flip-book and curve, and the drawing order.
#include "Game/Effects/xDecal.h"

#include "Core/x/xEnt.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Effects/xDecalClip.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Math/CollKDTree.h"
#include "Game/Entities/xBSP.h"
#include "Game/Players/zPlayer.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace xDecal {

namespace {

// Turns a recipe and a placing matrix into a clipped patch of triangles, keeps it in a fixed array
// and hands it to a draw target until it expires. Emission gathers triangles, moves them into
// decal space, clips them, then takes a geometry block from the free list and a slot from the
// array. Both belong to one file-static store that scene_enter sets up, so nothing can be emitted
// before it has run. An update ages and refreshes the decals, draws them, then drops the one-frame
// ones. Removal fills the hole with the last decal, so a decal's address can change.
constexpr int kScratchBytes = 16 * 1024;
// This limit sizes the rest: 40 triangles give 120 corners, and the clipper's room comes to 9 *
// 120 / 8 + 110 = 245 vertices, the length of Build's stack arrays. Raising it also takes more of
// the scratch block, which must hold the corners and one outcode byte for each.
constexpr int kMaxGatherTriangles = 40;
constexpr int kGatherCorners = 3 * kMaxGatherTriangles;
// The most vertices the level-geometry clipper may be given room for.
constexpr int kEnvCapacity = 9 * kGatherCorners / 8 + 110;
// A model's vertices each take an outcode byte of the scratch block.
constexpr int kMaxModelVerts = 5120;
constexpr int kMaxPlayerSlots = 4;

// Live decals fill slots 0 to decals_used - 1 without gaps. immediate_used counts the blocks that
// are off the free list. A null decals pointer means there is no store, and emission, drawing and
// reset then do nothing.
struct Store
{
    decal_instance* decals = nullptr;
    decal_instance** render_list = nullptr;
    immediate_mode_data* immediate_buffer = nullptr;
    immediate_mode_data* immediate_free = nullptr;
    int immediate_used = 0;
    int decals_used = 0;
    bool decals_sorted = true;
};

Store s;
// Kept outside the store, so a target that was set stays in force when scene_enter or scene_exit
// clears the rest.
xDecalTarget* s_target = nullptr;

} // namespace

// The game's target (xDecalDraw).
xDecalTarget* GameTarget();

namespace {

float Rand()
{
    return xrand_GenRandFloat();
}

// Pops the head of the free list, or gives null when it is empty. Only the link and the two sizes
// are reset; old vertices stay until they are overwritten. Until Create ties the block to a decal,
// the caller must push it back on failure.
immediate_mode_data* TakeBlock()
{
    immediate_mode_data* block = s.immediate_free;
    if (!block)
        return nullptr;
    s.immediate_free = block->next;
    block->next = nullptr;
    block->vert_size = block->index_size = 0;
    ++s.immediate_used;
    return block;
}

// Gives back what the decal holds but leaves its slot counted as live: the caller follows with
// Free or clears the slot itself. Nulling the block pointer keeps a second call from putting the
// same block on the list twice.
void Destroy(decal_instance& d)
{
    d.modelRef.decRef();
    if (d.immediate)
    {
        d.immediate->next = s.immediate_free;
        s.immediate_free = d.immediate;
        --s.immediate_used;
    }
    d.immediate = nullptr;
}

// The last live decal moves into slot i.
void Free(int i)
{
    // With 5 live decals, freeing slot 1 copies slot 4 into it and leaves 4 live. A loop that
    // frees slot i must therefore look at i again before moving on.
    const int last = s.decals_used - 1;
    if (i != last)
        s.decals[i] = s.decals[last];
    s.decals[last].modelRef.decRef();
    s.decals[last] = decal_instance{};
    --s.decals_used;
    // The drawing list holds slot addresses, so it is stale after a removal even when no decal
    // moved.
    s.decals_sorted = false;
}

uint32_t FrameCount(const emit_context& ec)
{
    // A flip-book with one of its sizes 0 counts that size as 1.
    return std::max(ec.animRows, 1u) * std::max(ec.animCols, 1u);
}

bool HasFlipBook(const emit_context& ec)
{
    return ec.animRows > 1 || ec.animCols > 1;
}

int Round255(float v)
{
    // Adding a half before the cast rounds values from 0 up to the nearest step: 0.5 gives 127.5 +
    // 0.5 = 128. Results outside 0 to 255 are left for the callers to clamp.
    return static_cast<int>(255.0f * v + 0.5f);
}

uint8_t Byte(float v)
{
    return static_cast<uint8_t>(std::clamp(Round255(v), 0, 255));
}

// Recomputes the texture transform, colour and hidden flag from animation_age rather than stepping
// them, so the frame length does not change the result, apart from the frame held after animTime.
// ec refers to the decal's own copy of the recipe, so flag changes made here stay with this decal.
void Refresh(decal_instance& d)
{
    const emit_context& ec = d.ec;
    if (HasFlipBook(ec))
    {
        const uint32_t cols = std::max(ec.animCols, 1u), rows = std::max(ec.animRows, 1u);
        uint32_t frame;
        // Past animTime the last computed frame is held. If one long step jumps over the limit,
        // that is the frame of the previous refresh, not the one due exactly at animTime.
        if (ec.animTime != 0.0f && d.animation_age >= ec.animTime)
            frame = static_cast<uint32_t>(d.lastFrame);
        else
        {
            const float step = ec.fps * d.animation_age;
            // Casting a float that does not fit an int is undefined, so a step that is not finite
            // or reaches 2.0e9 counts as no advance.
            const int advance = std::isfinite(step) && std::fabs(step) < 2.0e9f ? static_cast<int>(step) : 0;
            frame = static_cast<uint32_t>(d.startFrame + advance) % FrameCount(ec);
            d.lastFrame = static_cast<int>(frame);
        }
        const uint32_t col = frame % cols, row = frame / cols;
        // pos is the cell's right edge in u and its lower edge in v before write_vertex flips v.
        // With 4 columns and 2 rows, frame 5 is column 1, row 1, giving pos (0.5, 0); with right.x
        // = -0.25 the cell spans tu 0.25 to 0.5 and, after the flip, tv 0.5 to 1.
        d.uvmat.pos = {static_cast<float>(col + 1) / static_cast<float>(cols),
                       1.0f - static_cast<float>(row + 1) / static_cast<float>(rows)};
    }
    if (ec.curve && ec.curve->_nodes)
    {
        float v[6] = {};
        ec.curve->eval_linear(d.time_start + d.time_scale * d.animation_age, v);
        // Cleared before the tests below, so a decal hidden by zero alpha or scale comes back as
        // soon as the curve rises again. Either test can hide it, and neither undoes the other.
        d.ec.flags &= ~FLAG_HIDDEN;
        if (ec.flags & FLAG_CURVE_COLOR)
        {
            const int alpha = Round255(v[3]);
            d.color.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
            // Alpha is tested after rounding, so a value below about 0.002 already hides the
            // decal. The colour bytes keep their old values meanwhile.
            if (d.color.a == 0)
                d.ec.flags |= FLAG_HIDDEN;
            else
            {
                d.color.r = Byte(v[0]);
                d.color.g = Byte(v[1]);
                d.color.b = Byte(v[2]);
            }
        }
        if (ec.flags & FLAG_CURVE_SCALE)
        {
            // A scale near zero hides the decal, which also keeps the divisions finite. Otherwise
            // the texture is scaled about its centre while the geometry stays as it is: a scale of
            // 2 maps 0..1 to 0.25..0.75, so the picture looks twice as large. This replaces the
            // whole transform, including a flip-book's cell.
            const float sx = v[4], sy = v[5];
            if (std::fabs(sx) <= 0.00001f || std::fabs(sy) <= 0.00001f)
                d.ec.flags |= FLAG_HIDDEN;
            else
                d.uvmat = {{1.0f / sx, 0.0f}, {0.0f, 1.0f / sy}, {(1.0f - 1.0f / sx) / 2.0f, (1.0f - 1.0f / sy) / 2.0f}};
        }
    }
}

// Takes the next slot and fills it from the recipe. On success the block belongs to the decal; on
// null it is still the caller's. The pointer returned names a slot, so it holds only until a
// removal moves or clears that decal.
decal_instance* Create(const emit_context& ec, const xMat4x3* driver, immediate_mode_data* block)
{
    if (!s.decals || s.decals_used >= kMaxDecals)
        return nullptr;
    decal_instance& d = s.decals[s.decals_used++];
    s.decals_sorted = false;
    d = decal_instance{};
    d.ec = ec;
    d.driver = driver;
    d.immediate = block;
    if (HasFlipBook(ec))
    {
        d.ec.flags |= FLAG_ANIMATED;
        d.startFrame = (ec.flags & FLAG_RANDOM_START) ? static_cast<int>(xrand_GenRandInt32() % FrameCount(ec)) : 0;
    }
    d.uvmat.pos = {0.0f, 0.0f};
    // With columns given, u runs leftwards from the right edge that Refresh stores in pos, hence
    // the minus sign.
    d.uvmat.right = ec.animCols ? xVec2{-1.0f / static_cast<float>(ec.animCols), 0.0f} : xVec2{1.0f, 0.0f};
    d.uvmat.up = ec.animRows ? xVec2{0.0f, 1.0f / static_cast<float>(ec.animRows)} : xVec2{0.0f, 1.0f};
    if (ec.curve && ec.curve->_nodes)
    {
        d.ec.flags |= FLAG_ANIMATED;
        const float first = ec.curve->curve[0];
        // A node is its time followed by its values, so with 6 values the last of 3 nodes starts
        // at index 2 * 7 = 14. The life is then stretched over the curve: times 0 to 1 and a life
        // of 4 give a scale of 0.25, so age 2 reads the curve at 0.5. A life of 0 stays at the
        // first node.
        const float last = ec.curve->curve[(ec.curve->_nodes - 1) * (ec.curve->_values + 1)];
        d.time_start = first;
        d.time_scale = ec.life != 0.0f ? (last - first) / ec.life : 0.0f;
    }
    // Needed before the first update as well: if that step already passes animTime, Refresh holds
    // lastFrame, which would still be 0 instead of the chosen start frame.
    if (d.ec.flags & FLAG_ANIMATED)
        Refresh(d);
    return &d;
}

// The box in decal space.
xBox Box(const emit_context& ec, xVec2& size)
{
    // The size is drawn anew on each call, so a caller must use the same result for both the box
    // and the texture mapping. Depth runs from the projection origin at z = 0 forward to max_dist.
    ec.GetSize(size);
    return {{size.x / 2.0f, size.y / 2.0f, ec.max_dist}, {-size.x / 2.0f, -size.y / 2.0f, 0.0f}};
}

// The state of one gathering. v and outcode are write cursors that move together, three entries
// per accepted triangle, so the corner count is v minus the start of the buffer.
struct intersect_env_params
{
    xVec3* v;
    xVec3* endv;
    uint8_t* outcode;
    xBox box;
    xMat4x3 imat;
    xMat4x3 mat;
};

xVec3 Vec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// Takes world triangles in order into decal space, dropping those that face
// away or lie beyond one face of the box; false once the corner buffer is full.
bool Accept(intersect_env_params& p, const xVec3* world, int triangles)
{
    for (int t = 0; t < triangles; ++t)
    {
        // endv lies two short of the buffer's end, so a whole triangle still fits: at 117 corners
        // the last three go in, and at 120 the gathering stops. Triangles accepted before that are
        // kept.
        if (p.v >= p.endv)
            return false;
        xVec3 c[3];
        for (int i = 0; i < 3; ++i)
            xMat4x3Toworld(&c[i], &p.imat, &world[3 * t + i]);
        if (faces_away(c[0], c[1], c[2]))
            continue;
        // A bit common to all three outcodes means the triangle lies wholly beyond that face. One
        // that merely passes a corner of the box gets through here and is clipped to nothing
        // later.
        const uint8_t o[3] = {outcode(c[0], p.box), outcode(c[1], p.box), outcode(c[2], p.box)};
        if (o[0] & o[1] & o[2])
            continue;
        for (int i = 0; i < 3; ++i)
        {
            p.v[i] = c[i];
            p.outcode[i] = o[i];
        }
        p.v += 3;
        p.outcode += 3;
    }
    return true;
}

// Gathers the level-geometry triangles the box touches: a box body at the
// box, tested against the first body of every level-geometry section.
void IntersectEnv(intersect_env_params& p)
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return;
    HavokPrimObj probe;
    probe.Create(HK_SHAPE_BOX);
    if (!probe.pRigidBody)
        return;
    // The box reaches forward from the projection origin, so its middle is max_dist / 2 along the
    // axis. The body is centred there and turned with the placing matrix.
    const xVec3 centreLocal = (p.box.lower + p.box.upper) * 0.5f;
    xVec3 centre;
    xMat4x3Toworld(&centre, &p.mat, &centreLocal);
    const xVec3 half = (p.box.upper - p.box.lower) * 0.5f;
    probe.SetBox(hkVector4(centre.x, centre.y, centre.z), hkVector4(half.x, half.y, half.z));
    xQuat q;
    xQuatFromMat(&q, &p.mat);
    xQuatNormalize(&q, &q);
    probe.pRigidBody->setPositionAndRotation(hkVector4(centre.x, centre.y, centre.z),
                                             hkQuaternion(q.v.x, q.v.y, q.v.z, q.s));
    bool full = false;
    scene->ForEach<xBSP>(xBSP::kType, [&](xBSP* bsp) {
        // Once the buffer is full the remaining sections are still visited, but a null body makes
        // them return before the collision test.
        const hkpRigidBody* body = full ? nullptr : bsp->physicsObject.GetRigidBody(0);
        hkArray<CollectedTriangle> triangles;
        if (!body || !xHavok_TestStaticCollision(probe.pRigidBody->getCollidable(), body, triangles))
            return;
        for (const CollectedTriangle& t : triangles)
        {
            const xVec3 world[3] = {Vec(t.verts[0]), Vec(t.verts[1]), Vec(t.verts[2])};
            if (!Accept(p, world, 1))
            {
                full = true;
                return;
            }
        }
    });
}

// The decal of the gathered corners, or null.
decal_instance* Build(const emit_context& ec, const intersect_env_params& p, const xVec2& size, const xVec3* corners,
                      const uint8_t* outcodes, const xMat4x3* driver)
{
    const int k = static_cast<int>(p.v - corners);
    if (k <= 0)
        return nullptr;
    xVec3 verts[kEnvCapacity], norms[kEnvCapacity];
    xVec2 uvs[kEnvCapacity];
    clip_decal_params c;
    c.corners = corners;
    c.count = k;
    c.outcodes = outcodes;
    c.box = p.box;
    c.size = size;
    c.uv[0] = ec.uv[0];
    c.uv[1] = ec.uv[1];
    c.verts = verts;
    c.uvs = uvs;
    c.norms = norms;
    c.capacity = 9 * k / 8 + 110;
    // Clipping comes before a block is taken, so a miss needs no undoing. A result above 48
    // vertices, or 16 triangles, drops the whole decal rather than cutting it short.
    const int n = clip_decal(c);
    if (n < 1 || n > kMaxVerts)
        return nullptr;
    immediate_mode_data* block = TakeBlock();
    if (!block)
        return nullptr;
    decal_instance* decal = Create(ec, driver, block);
    if (!decal)
    {
        block->next = s.immediate_free;
        s.immediate_free = block;
        --s.immediate_used;
        return nullptr;
    }
    block->vert_size = block->index_size = n;
    for (int i = 0; i < n; ++i)
    {
        block->uv[i] = uvs[i];
        // The clipper writes three separate vertices per triangle, so the index list simply counts
        // up.
        block->index[i] = static_cast<uint16_t>(i);
        xVec3 w, nw;
        xMat4x3Toworld(&w, &p.mat, &verts[i]);
        xMat3x3RMulVec(&nw, &p.mat, &norms[i]);
        block->norm[i] = nw;
        // The small lift along the normal keeps the patch from lying in the same plane as the
        // surface, where the two would compete in the depth test.
        block->vert[i] = w + nw * 0.01f;
    }
    return decal;
}

// An environment decal from triangles `gather` hands in (from the level
// geometry, or given).
template <class Gather>
decal_instance* EmitGathered(const emit_context& ec, const xMat4x3& mat, const xMat4x3* driver, Gather gather)
{
    if (!s.decals || s.decals_used >= kMaxDecals)
        return nullptr;
    // Past this point each path reaches the pop below, so the gather function must not leave by an
    // exception.
    void* scratch = xMemScratchPush(kScratchBytes, 16);
    if (!scratch)
        return nullptr;
    // The scratch block: the gathered corners and their outcodes.
    auto* corners = static_cast<xVec3*>(scratch);
    auto* outcodes = reinterpret_cast<uint8_t*>(corners + kGatherCorners);
    intersect_env_params p{};
    p.v = corners;
    p.endv = corners + kGatherCorners - 2;
    p.outcode = outcodes;
    p.mat = mat;
    // This inverse is only right for a matrix with unit, perpendicular axes, so mat must carry no
    // scale.
    xMat4x3OrthoInv(&p.imat, &mat);
    xVec2 size;
    p.box = Box(ec, size);
    gather(p);
    decal_instance* decal = Build(ec, p, size, corners, outcodes, driver);
    xMemScratchPop(scratch, kScratchBytes);
    return decal;
}

// The placing matrix: a random roll about the projection axis first.
xMat4x3 Placing(const emit_context& ec, const xMat4x3& mat)
{
    // Only emit comes through here: direct calls to emit_env, emit_ent, emit_model or
    // emit_triangles ignore the random rotation flag.
    if (!(ec.flags & FLAG_RANDOM_ROTATION))
        return mat;
    xMat4x3 roll = {};
    xMat3x3Euler(&roll, 0.0f, 0.0f, 2.0f * 3.14159265f * Rand());
    xMat4x3 out = mat;
    xMat3x3Mul(&out, &roll, &mat);
    out.pos = mat.pos;
    return out;
}

// Puts decals that share an entity, and within it a driver, next to each other. The slot address
// settles ties, so two different decals never compare as equal.
bool LessForDrawing(const decal_instance* a, const decal_instance* b)
{
    if (a->ec.entity != b->ec.entity)
        return a->ec.entity < b->ec.entity;
    if (a->driver != b->driver)
        return a->driver < b->driver;
    return a < b;
}

} // namespace

void emit_context::GetSize(xVec2& out) const
{
    // With draws from 0 to 1, r runs from -1 to 1: size 2, variation 0.5 and a draw of 0.75 give r
    // = 0.5 and a width of 2.25. A locked variation reuses r for the height, so both sides grow or
    // shrink together.
    float r = 2.0f * Rand() - 1.0f;
    out.x = size.x + r * sizeVariation.x;
    if (!(flags & FLAG_LOCKED_VARIATION))
        r = 2.0f * Rand() - 1.0f;
    out.y = size.y + r * sizeVariation.y;
}

void set_target(xDecalTarget* target)
{
    s_target = target;
}

void scene_enter()
{
    // Clears the fields without releasing anything, so an earlier scene must have gone through
    // scene_exit first.
    s = Store{};
    void* decals = xMemAlloc(Memory::GlobalHeap, kMaxDecals * sizeof(decal_instance), 16, eMemMgrTag_Decal);
    void* list = xMemAlloc(Memory::GlobalHeap, kMaxDecals * sizeof(decal_instance*), 0, eMemMgrTag_Decal);
    void* blocks = xMemAlloc(Memory::GlobalHeap, kMaxDecals * sizeof(immediate_mode_data), 16, eMemMgrTag_Decal);
    // s.decals is set only once all three allocations have succeeded; otherwise it stays null and
    // the store is inactive for this scene.
    if (!decals || !list || !blocks)
        return;
    s.decals = new (decals) decal_instance[kMaxDecals];
    s.render_list = static_cast<decal_instance**>(list);
    std::fill_n(s.render_list, kMaxDecals, nullptr);
    s.immediate_buffer = new (blocks) immediate_mode_data[kMaxDecals];
    reset();
}

void reset()
{
    if (!s.decals)
        return;
    for (int i = 0; i < s.decals_used; ++i)
    {
        Destroy(s.decals[i]);
        s.decals[i] = decal_instance{};
    }
    // Relinks the whole buffer in address order, whatever order the blocks came back in. This is
    // also what builds the free list the first time, when scene_enter calls it.
    for (int i = 0; i < kMaxDecals; ++i)
        s.immediate_buffer[i].next = i + 1 < kMaxDecals ? &s.immediate_buffer[i + 1] : nullptr;
    s.immediate_free = &s.immediate_buffer[0];
    s.immediate_used = 0;
    s.decals_used = 0;
    s.decals_sorted = true;
}

void scene_exit()
{
    if (!s.decals)
        return;
    for (int i = 0; i < s.decals_used; ++i)
        Destroy(s.decals[i]);
    // The slots were made with placement new, so their destructors are run by hand, for unused
    // slots too.
    for (int i = 0; i < kMaxDecals; ++i)
        s.decals[i].~decal_instance();
    // The memory goes with the scene's.
    s = Store{};
}

void update(float dt)
{
    for (int i = 0; i < s.decals_used;)
    {
        decal_instance& d = s.decals[i];
        // A model decal goes when its reference is no longer set or when the reference now holds a
        // different model, since its vertices were cut from the old mesh.
        const bool modelGone = d.modelRef.mData && (!d.modelRef.IsSet() || (*d.modelRef).data != d.origModel);
        if (!modelGone)
        {
            d.age += dt * d.age_rate;
            d.animation_age += dt * d.age_rate;
        }
        // Ageing comes before drawing, so a decal whose life is shorter than its first step is
        // never drawn by update, even with the one-frame flag.
        if (modelGone || d.age > d.ec.life)
        {
            Destroy(d);
            Free(i);
            continue;
        }
        if (d.ec.flags & FLAG_ANIMATED)
            Refresh(d);
        ++i;
    }
    // One-frame decals are removed only after this call, which gives them their single drawing.
    render_all();
    for (int i = 0; i < s.decals_used;)
    {
        if (s.decals[i].ec.flags & FLAG_ONE_FRAME)
        {
            Destroy(s.decals[i]);
            Free(i);
            continue;
        }
        ++i;
    }
}

void render_all()
{
    if (!s.decals)
        return;
    // The list is rebuilt only after a decal was added or removed. In between, slots do not move,
    // so the stored addresses stay good.
    if (!s.decals_sorted)
    {
        for (int i = 0; i < s.decals_used; ++i)
            s.render_list[i] = &s.decals[i];
        std::sort(s.render_list, s.render_list + s.decals_used, LessForDrawing);
        s.decals_sorted = true;
    }
    xDecalTarget* target = s_target ? s_target : GameTarget();
    for (int i = 0; i < s.decals_used; ++i)
    {
        const decal_instance& d = *s.render_list[i];
        if ((d.ec.flags & FLAG_HIDDEN) || (d.driver_ent && !(d.driver_ent->flags & 0x1)) || !d.immediate ||
            !d.immediate->index_size)
            continue;
        target->Draw(d);
    }
}

decal_instance* emit(const emit_context& ec, const xMat4x3& mat, int where, const xMat4x3* driver)
{
    // The roll is drawn once and shared by the level and the players, while each decal draws its
    // own size. Player decals are not returned, so a call for players alone gives null even when
    // it made some.
    const xMat4x3 m = Placing(ec, mat);
    decal_instance* result = nullptr;
    if (where & WHERE_LEVEL)
        result = emit_env(ec, m, driver);
    if (where & WHERE_PLAYERS)
    {
        for (int i = 0; i < kMaxPlayerSlots; ++i)
        {
            zPlayer* player = zPlayerAt(i);
            if (player && !player->hidden)
                emit_ent(ec, m, player->ogModel, player);
        }
    }
    return result;
}

decal_instance* emit_env(const emit_context& ec, const xMat4x3& mat, const xMat4x3* driver)
{
    return EmitGathered(ec, mat, driver, [](intersect_env_params& p) { IntersectEnv(p); });
}

void emit_ent(const emit_context& ec, const xMat4x3& mat, World::xOGModelRef& model, xEnt* ent)
{
    if (model.data && (model.data->Flags & 0x1))
        emit_model(ec, mat, &model, &model.data->Mat, ent);
}

void emit_model(const emit_context& ec, const xMat4x3& mat, World::xOGModelRef* model, const xMat4x3* modelMat,
                xEnt* ent)
{
    if (!s.decals || s.decals_used >= kMaxDecals || !model || !model->data || !modelMat)
        return;
    const World::ModelPrototypeEntity* proto = model->data->GetPrototype();
    if (!proto || proto->proto.geomCount < 1)
        return;
    Graphics::Builder* builder = proto->proto.GetBuilder(0);
    if (!builder || builder->GetNodeType() != Graphics::Node::T_StaticBuilder)
        return;
    auto* sb = static_cast<Graphics::StaticBuilder*>(builder);
    const Math::CollKDTree* tree = sb->GetCollTree();
    const Graphics::StaticGeometry& geom = *sb->GetGeometry();
    if (!tree || geom.vertexBufferCount < 1 || !geom.vertexBuffers[0].handle)
        return;
    const auto* base = static_cast<const Math::Vector3*>(geom.vertexBuffers[0].handle);
    // The count is capped by what the buffer's byte size can hold, so later reads stay inside it.
    const int V = std::min(geom.GetVertexCount(), geom.vertexBuffers[0].size / static_cast<int>(sizeof(Math::Vector3)));
    const uint32_t T = tree->triangleCount.get();
    if (T == 0 || V <= 0 || V > kMaxModelVerts)
        return;
    // The triangles' corners as vertex numbers (a corner off a whole vertex drops its triangle).
    std::vector<uint16_t> indices;
    indices.reserve(3 * size_t{T});
    for (uint32_t t = 0; t < T; ++t)
    {
        const Math::CollKDTree::Triangle& tri = tree->triangleList.Get()[t];
        // Corners two and three are stored as offsets from the first, above the flag bits, in
        // units of a third of a vertex. With first = 10, offsets 6 and -3 name vertices 12 and 9;
        // an offset of 7 falls inside a vertex and drops the triangle.
        const ptrdiff_t first = reinterpret_cast<const Math::Vector3*>(tri.v0.Get()) - base;
        const int32_t offsets[3] = {0, tri.v1flags.get() >> Math::CollKDTree::kCornerShift,
                                    tri.v2flags.get() >> Math::CollKDTree::kCornerShift};
        uint16_t corner[3];
        bool whole = true;
        for (int k = 0; k < 3; ++k)
        {
            const ptrdiff_t v = first + offsets[k] / 3;
            whole = whole && offsets[k] % 3 == 0 && v >= 0 && v < V;
            corner[k] = whole ? static_cast<uint16_t>(v) : 0;
        }
        if (whole)
            indices.insert(indices.end(), corner, corner + 3);
    }
    const int triangles = static_cast<int>(indices.size() / 3);
    if (triangles == 0)
        return;
    // The model's vertices in decal space.
    xMat4x3 inverse, toDecal;
    xMat4x3OrthoInv(&inverse, &mat);
    // Goes from model space through the world to decal space in one step. Both sets are kept: the
    // decal-space points are for clipping, the local ones for the final positions.
    xMat4x3Mul(&toDecal, modelMat, &inverse);
    std::vector<xVec3> local(static_cast<size_t>(V)), inDecal(static_cast<size_t>(V));
    for (int i = 0; i < V; ++i)
    {
        const be<float>* f = reinterpret_cast<const be<float>*>(&base[i]);
        local[static_cast<size_t>(i)] = {f[0].get(), f[1].get(), f[2].get()};
        xMat4x3Toworld(&inDecal[static_cast<size_t>(i)], &toDecal, &local[static_cast<size_t>(i)]);
    }
    void* scratch = xMemScratchPush(kScratchBytes, 16);
    if (!scratch)
        return;
    auto* outcodes = static_cast<uint8_t*>(scratch);
    xVec2 size;
    const xBox box = Box(ec, size);
    for (int i = 0; i < V; ++i)
        outcodes[i] = outcode(inDecal[static_cast<size_t>(i)], box);
    const int triangleCapacity = 9 * triangles / 8 + 100;
    const int vertexCapacity = 9 * V / 8 + 110;
    std::vector<uint16_t> outIndices(3 * static_cast<size_t>(triangleCapacity)), remap(static_cast<size_t>(V));
    std::vector<combo_vertex> combos(static_cast<size_t>(vertexCapacity));
    std::vector<xVec2> uvs(static_cast<size_t>(vertexCapacity));
    clip_decal_indexed_params c;
    c.indices = indices.data();
    c.triangles = triangles;
    c.verts = inDecal.data();
    c.vertex_count = V;
    c.outcodes = outcodes;
    c.box = box;
    c.size = size;
    c.uv[0] = ec.uv[0];
    c.uv[1] = ec.uv[1];
    c.out_indices = outIndices.data();
    c.triangle_capacity = triangleCapacity;
    c.out_verts = combos.data();
    c.out_uvs = uvs.data();
    c.vertex_capacity = vertexCapacity;
    c.remap = remap.data();
    const int out = clip_decal_indexed(c);
    const int n = c.vertices_out;
    // Both limits are checked before a block is taken: up to 48 vertices and 128 triangles, or the
    // model gets no decal at all.
    immediate_mode_data* block =
        n >= 1 && n <= kMaxVerts && out >= 1 && out <= kMaxTriangles ? TakeBlock() : nullptr;
    decal_instance* decal = block ? Create(ec, modelMat, block) : nullptr;
    if (block && !decal)
    {
        block->next = s.immediate_free;
        s.immediate_free = block;
        --s.immediate_used;
    }
    if (decal)
    {
        decal->driver_ent = ent;
        decal->modelRef = model;
        // Remembered so that update can tell when the reference has been given another model.
        decal->origModel = model->data;
        block->vert_size = n;
        block->index_size = 3 * out;
        for (int i = 0; i < 3 * out; ++i)
            block->index[i] = outIndices[static_cast<size_t>(i)];
        const xVec3 push = mat.at * -0.01f;
        for (int i = 0; i < n; ++i)
        {
            block->uv[i] = uvs[static_cast<size_t>(i)];
            // Clipped vertices are stored as mixes of model vertices, so they can be rebuilt here
            // from the local positions instead of being transformed back.
            block->vert[i] = combo_position(combos[static_cast<size_t>(i)], local.data()) + push;
            block->norm[i] = mat.at * -1.0f;
        }
    }
    xMemScratchPop(scratch, kScratchBytes);
}

decal_instance* emit_triangles(const emit_context& ec, const xMat4x3& mat, const xVec3* world, int triangles,
                               const xMat4x3* driver)
{
    // The result of Accept is not needed: when the buffer fills up, the decal is built from the
    // triangles taken so far.
    return EmitGathered(ec, mat, driver, [&](intersect_env_params& p) { Accept(p, world, triangles); });
}

int live_count()
{
    return s.decals_used;
}

const decal_instance* live(int i)
{
    return i >= 0 && i < s.decals_used ? &s.decals[i] : nullptr;
}

int free_blocks()
{
    return s.decals ? kMaxDecals - s.immediate_used : 0;
}

void write_vertex(const decal_instance& d, int i, Sext::DecalVertex& out)
{
    // The decal must have a block and i must be below its vert_size; neither is checked. With the
    // plain transform, uv (0.25, 0.25) comes out as tu 0.25 and tv 0.75.
    const immediate_mode_data& b = *d.immediate;
    const xVec3& p = b.vert[i];
    const xVec2& uv = b.uv[i];
    const uv_matrix& m = d.uvmat;
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    out.color = d.color.RGBA();
    out.tu = m.pos.x + m.right.x * uv.x + m.up.x * uv.y;
    out.tv = 1.0f - (m.pos.y + m.right.y * uv.x + m.up.y * uv.y);
    out.nx = b.norm[i].x;
    out.ny = b.norm[i].y;
    out.nz = b.norm[i].z;
    out.tx = 0.0f;
    out.ty = 1.0f;
    out.tz = 0.0f;
}

} // namespace xDecal
