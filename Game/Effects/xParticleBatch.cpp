// The particle batcher: blocks, systems, emission, and the frame's pass.
#include "Game/Effects/xParticleBatch.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/World/EntityManager.h"
#include "Platform/GX/GX.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The batcher's own state and helpers (named: the folder builds as one unit).
namespace xParticleBatchLocal {

// Stores particles in fixed-size blocks cut from one scene buffer, each block sitting either in
// the free list or in one system's chain. Emission reserves room in a block and returns its
// address for the caller to fill. The frame's pass runs the update callback over each block,
// gathers render records in a shared scratch buffer, and has the geometry callback turn them into
// quads once per view. The state is static and shared by all calls; xParticleBatchSceneEnter must
// come before systems are added, since without the buffer they are refused.
struct block_info
{
    // A fixed slot of s_blockBuffer, assigned by xParticleBatchReset; blocks change lists, their
    // memory stays put.
    uint8_t* mem;
    // Counted in particles, not bytes; the live ones fill the front of the block without gaps.
    int used;
    block_info* next;
};

struct internal_system
{
    xParticleBatchSystem sys;
    Graphics::Texture* overrideTexture;
    block_info* block_list;
    int blocks_used;
    // The sum of `used` along block_list. The pass sizes its render records by it, so every grant
    // and every death must be booked here.
    int units_used;
    int units_per_block;
    // The block Emit grants from next; null makes Emit search. It must be cleared whenever blocks
    // may go back to the free list, or grants would land in memory another system can own.
    block_info* best_block;
    internal_system* next; // in its bucket
};

// Entries are kept in ascending key order, and an entry without systems is removed.
struct bucket
{
    int key;
    internal_system* head;
};

uint8_t* s_blockBuffer = nullptr;
block_info s_blocks[kParticleBatchBlocks];
// Linked through the same `next` field as a system's chain, so a block can be in only one list at
// a time.
block_info* s_headFree = nullptr;
int s_freeCount = 0;
internal_system s_systems[kParticleBatchMaxSystems];
int s_systemCount = 0;
bucket s_buckets[kParticleBatchMaxSystems];
int s_bucketCount = 0;
int s_lastQuads[kParticleBatchMaxViews] = {};
int s_lastParticles = 0;
xParticleBatchTarget* s_target = nullptr;
std::vector<uint8_t> s_scratch; // the frame's render records

// The id is the index into s_systems. The -1 of a failed xParticleBatchAddSystem gives null here,
// which turns later calls with that id into no-ops.
internal_system* SystemAt(int id)
{
    return id >= 0 && id < s_systemCount ? &s_systems[id] : nullptr;
}

// Neither unlinks the block from the system's chain nor corrects units_used: both are up to the
// caller.
void free_block(internal_system& s, block_info* b)
{
    b->used = 0;
    b->next = s_headFree;
    s_headFree = b;
    ++s_freeCount;
    --s.blocks_used;
}

// Every block of the system back to the free list.
void FreeAllBlocks(internal_system& s)
{
    for (block_info* b = s.block_list; b;)
    {
        // free_block reuses b->next for the free list, so the chain's link must be read first.
        block_info* next = b->next;
        free_block(s, b);
        b = next;
    }
    s.block_list = nullptr;
    s.blocks_used = 0;
    s.units_used = 0;
    s.best_block = nullptr;
}

// Joins the bucket of key 0 (the only key used) at the head of its chain.
void JoinBucket(internal_system& s)
{
    constexpr int key = 0;
    int i = 0;
    while (i < s_bucketCount && s_buckets[i].key < key)
        ++i;
    if (i == s_bucketCount || s_buckets[i].key != key)
    {
        // Opens a gap that keeps the keys sorted; when the key belongs at the end, zero bytes
        // move.
        std::memmove(&s_buckets[i + 1], &s_buckets[i], sizeof(bucket) * static_cast<size_t>(s_bucketCount - i));
        s_buckets[i] = {key, nullptr};
        ++s_bucketCount;
    }
    s.next = s_buckets[i].head;
    s_buckets[i].head = &s;
}

// Walks the links rather than the nodes, so the head of the chain needs no special case. The
// system must be taken out before JoinBucket runs on it again, or the old chain would still lead
// into it.
void LeaveBucket(internal_system& s)
{
    for (int i = 0; i < s_bucketCount; ++i)
    {
        for (internal_system** link = &s_buckets[i].head; *link; link = &(*link)->next)
        {
            if (*link != &s)
                continue;
            *link = s.next;
            s.next = nullptr;
            if (!s_buckets[i].head)
            {
                std::memmove(&s_buckets[i], &s_buckets[i + 1], sizeof(bucket) * static_cast<size_t>(s_bucketCount - i - 1));
                --s_bucketCount;
            }
            return;
        }
    }
}

// The description, with the fallback prototype when it names none.
void Describe(internal_system& s, const xParticleBatchSystem& system)
{
    s.sys = system;
    // Rounds down: a stride of 100 gives 896 / 100 = 8 particles and leaves 96 bytes unused. A
    // stride of 0 or above 896 gives 0, and then Emit and Request grant nothing.
    s.units_per_block = system.stride > 0 ? kParticleBatchBlockSize / system.stride : 0;
    if (!s.sys.entity)
    {
        const World::EntityManager* manager = World::GetEntityManager();
        const uint64_t uid = xUIDMgrFindUID(xStrHash("TestParticleRef"));
        const World::EntityHandleBase* handle = manager && uid ? manager->FindHandle(uid) : nullptr;
        // Stays null when the prototype is not found or has another type; Emit then refuses
        // particles for this system.
        s.sys.entity = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
    }
}

// Empty blocks back to the free list; then the two emptiest blocks merged when
// they fit in one (at most one merge a call).
void refresh_blocks(internal_system& s)
{
    // The remembered block may be freed or merged away below, so the next Emit has to search
    // again.
    s.best_block = nullptr;
    // The link moves on only past a block that stays; after a removal it already points at the
    // next one.
    for (block_info** link = &s.block_list; *link;)
    {
        block_info* b = *link;
        if (b->used == 0)
        {
            *link = b->next;
            free_block(s, b);
        }
        else
        {
            link = &b->next;
        }
    }
    if (s.blocks_used < 2)
        return;
    // With 8 per block and a chain holding 2, 7 and 3, `fewest` ends on the 2 and `second` on the
    // 3. They fit together and leave blocks of 7 and 5. At least two blocks remain at this point,
    // so both pointers get set.
    block_info* fewest = nullptr;
    block_info* second = nullptr;
    for (block_info* b = s.block_list; b; b = b->next)
    {
        if (!fewest || b->used < fewest->used)
        {
            second = fewest;
            fewest = b;
        }
        else if (!second || b->used < second->used)
        {
            second = b;
        }
    }
    if (second->used + fewest->used > s.units_per_block)
        return;
    const size_t stride = static_cast<size_t>(s.sys.stride);
    // Appends the particles of one block behind those of the other; units_used stays as it is
    // because the total does not change.
    std::memcpy(second->mem + static_cast<size_t>(second->used) * stride, fewest->mem,
                static_cast<size_t>(fewest->used) * stride);
    second->used += fewest->used;
    // The block must leave the chain before free_block redirects its `next`.
    for (block_info** link = &s.block_list; *link; link = &(*link)->next)
    {
        if (*link == fewest)
        {
            *link = fewest->next;
            break;
        }
    }
    free_block(s, fewest);
}

// The update callback over the blocks the system has now; particles emitted
// into it meanwhile wait for the next frame. Returns the records written.
int UpdateBlocks(internal_system& s, float dt, uint8_t* records, int capacity, float* lower, float* upper,
                 bool& shrank)
{
    // A copy of the chain, taken before the first callback runs: Emit puts new blocks at the head
    // and raises `used` of existing ones.
    struct Walk
    {
        block_info* block;
        int count;
    } walk[kParticleBatchBlocks];
    int n = 0;
    for (block_info* b = s.block_list; b && n < kParticleBatchBlocks; b = b->next)
    {
        if (b->used > 0)
            walk[n++] = {b, b->used};
    }
    const size_t stride = static_cast<size_t>(s.sys.stride);
    int written = 0;
    for (int i = 0; i < n; ++i)
    {
        block_info* b = walk[i].block;
        const int given = walk[i].count;
        int visible = 0;
        int kept = s.sys.update(visible, records, capacity, written, b->mem, given, dt, s.sys.context, lower, upper);
        // Holds the callback's counts to what it was given: no more survivors than particles
        // handed in, no more records than there is room left.
        kept = std::clamp(kept, 0, given);
        visible = std::clamp(visible, 0, capacity - written);
        // Particles granted in this block during the walk sit behind the ones
        // it was given: they close up behind the survivors.
        const int added = b->used - given;
        // With 5 given, 3 kept and 3 added, particles 5 to 7 move to 3 to 5 and `used` becomes 6.
        // Source and destination overlap there, hence memmove.
        if (added > 0 && kept < given)
            std::memmove(b->mem + static_cast<size_t>(kept) * stride, b->mem + static_cast<size_t>(given) * stride,
                         static_cast<size_t>(added) * stride);
        b->used = kept + std::max(added, 0);
        // Emit has already counted the added particles, so only the deaths are subtracted.
        s.units_used -= given - kept;
        shrank |= kept < given;
        written += visible;
    }
    return written;
}

// The pointer holds only until a larger request, and the next system's records overwrite the same
// bytes. Records must be drawn before Scratch is used again.
uint8_t* Scratch(size_t bytes)
{
    if (s_scratch.size() < bytes)
        s_scratch.resize(bytes);
    return s_scratch.data();
}

// Writes the sorted groups' indices, farthest first.
void WriteSortedIndices(const ParticleSorter& sorter, be<uint16_t>* indices, int quads)
{
    ParticleSorter::SortGroup* groups = sorter.indexGroups;
    std::stable_sort(groups, groups + quads, [](const ParticleSorter::SortGroup& a, const ParticleSorter::SortGroup& b) {
        // For non-negative floats the order of the bits is the order of the values: 2.0 is
        // 0x40000000 and 1.0 is 0x3F800000, so 2.0 comes first. Negative distances have the sign
        // bit set and sort behind all of these. Quads of equal distance keep their order, as the
        // sort is stable.
        int32_t ia, ib;
        std::memcpy(&ia, &a.distF, 4);
        std::memcpy(&ib, &b.distF, 4);
        return ia > ib;
    });
    // A group stands for a whole quad: index 8 becomes the indices 8, 9, 10 and 11.
    for (int k = 0; k < quads; ++k)
    {
        for (int j = 0; j < 4; ++j)
            indices[4 * k + j] = static_cast<uint16_t>(groups[k].index + j);
    }
}

// The same records go through the geometry callback once for each view, because the quads depend
// on that view's camera.
void DrawSystem(internal_system& s, xParticleBatchTarget& target, const xParticleBatchTarget::View* views,
                int viewCount, uint8_t* records, int quads, const float* lower, const float* upper)
{
    for (int v = 0; v < viewCount; ++v)
    {
        xParticleBatchTarget::Draw draw{s.sys.entity, s.overrideTexture, v, quads, {lower[0], lower[1], lower[2]},
                                        {upper[0], upper[1], upper[2]}};
        void* vertices = nullptr;
        be<uint16_t>* indices = nullptr;
        if (!target.Open(draw, &vertices, &indices) || !vertices || !indices)
            continue;
        ParticleGeometry geom;
        geom.indices = indices;
        geom.total = quads;
        ParticleSorter sorter;
        if (s.sys.sorted)
        {
            // On null, geom.sorter stays null too, and the system is drawn in the order of its
            // records.
            void* groups = target.SortMemory(sizeof(ParticleSorter::SortGroup) * static_cast<size_t>(quads));
            if (groups)
            {
                const Math::Matrix43& cam = views[v].camera;
                const Math::Vector axis = cam.GetRowInternal(2);
                const Math::Vector pos = cam.GetPos();
                sorter.num = quads;
                // The offset is the camera position projected on the view axis. With axis (0, 0,
                // 1) and the camera at z = 10 it is 10, so a point at z = 25 lies 15 along the
                // axis.
                sorter.viewPlane = {axis.data[0], axis.data[1], axis.data[2],
                                    pos.data[0] * axis.data[0] + pos.data[1] * axis.data[1] +
                                        pos.data[2] * axis.data[2]};
                sorter.indexGroups = static_cast<ParticleSorter::SortGroup*>(groups);
                geom.sorter = &sorter;
            }
        }
        // What the callback writes through the pipe lands in the opened vertex memory until the
        // pipe is restored, so setupgeo has to run between the two calls.
        geom.pipe = GXRedirectWriteGatherPipe(vertices);
        s.sys.setupgeo(records, quads, geom, s.sys.context, views[v].camera);
        // The callback reports its quads in geom.count; the limit keeps the sort and the index
        // writes inside the memory reserved for `quads`.
        if (geom.sorter)
            WriteSortedIndices(sorter, indices, std::min(geom.count, quads));
        GXRestoreWriteGatherPipe();
        const int written = std::min(geom.count, quads);
        s_lastQuads[v] += written;
        if (written > 0)
            target.Close(draw, written);
    }
}

} // namespace xParticleBatchLocal

using namespace xParticleBatchLocal;

// Takes 64 * 896 = 57344 bytes on a 16-byte boundary. The systems are cleared before
// xParticleBatchReset, which then only has the free list to build.
void xParticleBatchSceneEnter()
{
    s_blockBuffer = static_cast<uint8_t*>(xMemAlloc(
        Memory::GlobalHeap, kParticleBatchBlocks * kParticleBatchBlockSize, 16, eMemMgrTag_Particle));
    std::memset(static_cast<void*>(s_systems), 0, sizeof(s_systems));
    s_systemCount = 0;
    s_bucketCount = 0;
    std::fill(std::begin(s_lastQuads), std::end(s_lastQuads), 0);
    s_lastParticles = 0;
    xParticleBatchReset();
}

// Forgets the buffer without freeing it. With the count at 0 earlier ids become unknown, and no
// system can be added until the next xParticleBatchSceneEnter.
void xParticleBatchSceneExit()
{
    s_blockBuffer = nullptr;
    s_systemCount = 0;
    s_bucketCount = 0;
    s_headFree = nullptr;
    s_freeCount = 0;
    // Assigning a new vector gives up the storage, which clear() would keep.
    s_scratch = std::vector<uint8_t>();
}

// Drops all particles but keeps the registered systems, so their ids stay valid.
void xParticleBatchReset()
{
    for (int i = 0; i < s_systemCount; ++i)
    {
        internal_system& s = s_systems[i];
        s.block_list = nullptr;
        s.blocks_used = 0;
        s.units_used = 0;
        s.best_block = nullptr;
    }
    s_headFree = nullptr;
    s_freeCount = 0;
    if (!s_blockBuffer)
        return;
    // Runs backwards so that the free list starts with block 0.
    for (int i = kParticleBatchBlocks - 1; i >= 0; --i)
    {
        s_blocks[i] = {s_blockBuffer + static_cast<size_t>(i) * kParticleBatchBlockSize, 0, s_headFree};
        s_headFree = &s_blocks[i];
    }
    s_freeCount = kParticleBatchBlocks;
}

// Returns the new id, or -1 when the table is full or no scene buffer exists.
int xParticleBatchAddSystem(const xParticleBatchSystem& system)
{
    if (s_systemCount >= kParticleBatchMaxSystems || !s_blockBuffer)
        return -1;
    internal_system& s = s_systems[s_systemCount];
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    Describe(s, system);
    JoinBucket(s);
    return s_systemCount++;
}

void xParticleBatchReplaceSystem(int id, const xParticleBatchSystem& system)
{
    internal_system* s = SystemAt(id);
    if (!s)
        return;
    // Particles stored at one stride cannot be read at another. With the same stride they live on
    // under the new callbacks. The test must precede Describe, which overwrites the old stride.
    if (system.stride != s->sys.stride)
        FreeAllBlocks(*s);
    LeaveBucket(*s);
    Describe(*s, system);
    JoinBucket(*s);
}

void xParticleBatchSetTexture(int id, Graphics::Texture* texture)
{
    // Lies outside the description, so it survives xParticleBatchReplaceSystem.
    if (internal_system* s = SystemAt(id))
        s->overrideTexture = texture;
}

// Answers how many of `c` wanted particles the system should emit, thinning them out as memory
// runs short. It reserves nothing; Emit does that.
float xParticleBatchRequest(int id, float c, int m)
{
    const internal_system* s = SystemAt(id);
    if (!s || s->units_per_block <= 0)
        return 0.0f;
    // The blocks' worth of particles the system would hold after the emission.
    const float f = (static_cast<float>(s->units_used) + c) / static_cast<float>(s->units_per_block);
    if (m != 0)
    {
        // The share of the system's own limit of m blocks that would stay free. With 8 per block,
        // m = 2, 8 in use and c = 4, f is 1.5 and g is 0.25, so 4 * 0.25 / 0.75 = 1.33 are
        // allowed. With 14 in use g is negative and the 2 remaining places are returned.
        const float g = 1.0f - f / static_cast<float>(m);
        if (g < 0.75f)
            return g < 0.0f ? static_cast<float>(m * s->units_per_block - s->units_used) : c * g / 0.75f;
    }
    if (c < 1.0f || f <= 0.75f || s_freeCount == 0)
        return c;
    // The same thinning for the shared pool, once under a fifth of it is free: with 8 of 64 blocks
    // free r is 0.125, and c = 4 becomes 2.5.
    const float r = static_cast<float>(s_freeCount) / static_cast<float>(kParticleBatchBlocks);
    return r >= 0.2f ? c : std::min(c, c * r / 0.2f);
}

// Grants one contiguous run from a single block, so the result can be smaller than `n` and a
// caller wanting more must call again. The caller has to fill the granted particles, as nothing is
// written to them here. On a return of 0 `first` is left untouched.
int xParticleBatchEmit(int id, int n, uint8_t** first)
{
    internal_system* s = SystemAt(id);
    // A system that cannot be updated or drawn (no prototype, not even the
    // fallback) takes no particles: they would vanish uncounted.
    if (!s || n <= 0 || s->units_per_block <= 0 || !s->sys.update || !s->sys.entity)
        return 0;
    if (!s->best_block)
    {
        // Picks the fullest block that still has room, which keeps particles packed in few blocks;
        // a new one is taken only when none has room.
        for (block_info* b = s->block_list; b; b = b->next)
        {
            if (b->used < s->units_per_block && (!s->best_block || b->used > s->best_block->used))
                s->best_block = b;
        }
        if (!s->best_block)
        {
            block_info* b = s_headFree;
            if (!b)
                return 0;
            s_headFree = b->next;
            --s_freeCount;
            b->used = 0;
            b->next = s->block_list;
            s->block_list = b;
            ++s->blocks_used;
            s->best_block = b;
        }
    }
    block_info* b = s->best_block;
    if (first)
        *first = b->mem + static_cast<size_t>(b->used) * static_cast<size_t>(s->sys.stride);
    const int room = s->units_per_block - b->used;
    // Also taken when the grant fills the block exactly, so best_block never names a full one.
    // With 8 per block, 6 used and n = 5, the call returns 2.
    if (n >= room)
    {
        n = room;
        s->best_block = nullptr;
    }
    b->used += n;
    s->units_used += n;
    return n;
}

// Advances one system by `dt` without drawing it; the render records are written to the scratch
// buffer and dropped.
void xParticleBatchPreload(int id, float dt)
{
    internal_system* s = SystemAt(id);
    if (!s || s->units_used <= 0)
        return;
    if (!s->sys.update || !s->sys.entity)
    {
        // Zeroing `used` makes refresh_blocks return the whole chain to the free list.
        for (block_info* b = s->block_list; b; b = b->next)
            b->used = 0;
        s->units_used = 0;
        refresh_blocks(*s);
        return;
    }
    const int capacity = s->units_used;
    uint8_t* records = Scratch(static_cast<size_t>(s->sys.tempstride) * static_cast<size_t>(capacity));
    float lower[3] = {1e9f, 1e9f, 1e9f};
    float upper[3] = {-1e9f, -1e9f, -1e9f};
    bool shrank = false;
    UpdateBlocks(*s, dt, records, capacity, lower, upper, shrank);
    if (shrank)
        refresh_blocks(*s);
}

void xParticleBatchPreRender(xParticleBatchTarget& target)
{
    const float dt = target.FrameTime();
    xParticleBatchTarget::View views[kParticleBatchMaxViews];
    const int viewCount = std::clamp(target.Views(views, kParticleBatchMaxViews), 0, kParticleBatchMaxViews);
    std::fill(std::begin(s_lastQuads), std::end(s_lastQuads), 0);
    s_lastParticles = 0;
    int placed = 0;
    for (int bi = 0; bi < s_bucketCount; ++bi)
    {
        for (internal_system* s = s_buckets[bi].head; s; s = s->next)
        {
            if (s->units_used <= 0)
                continue;
            if (!s->sys.update || !s->sys.entity)
            {
                for (block_info* b = s->block_list; b; b = b->next)
                    b->used = 0;
                s->units_used = 0;
                refresh_blocks(*s);
                continue;
            }
            const int capacity = s->units_used;
            uint8_t* records = Scratch(static_cast<size_t>(std::max(s->sys.tempstride, 0)) *
                                       static_cast<size_t>(capacity));
            // Starts inside out, so that the first position merged in by minimum and maximum sets
            // both corners.
            float lower[3] = {1e9f, 1e9f, 1e9f};
            float upper[3] = {-1e9f, -1e9f, -1e9f};
            bool shrank = false;
            int quads = UpdateBlocks(*s, dt, records, capacity, lower, upper, shrank);
            s_lastParticles += s->units_used;
            // The quad limit counts every view. With 2800 placed, 4 views and 100 quads, 400 more
            // would pass 3000, so each view gets 200 / 4 = 50. Systems later in the chain are the
            // ones cut, though their particles are still updated.
            if (viewCount > 0 && placed + quads * viewCount > kParticleBatchMaxQuads)
                quads = (kParticleBatchMaxQuads - placed) / viewCount;
            placed += quads * viewCount;
            if (quads > 0 && s->sys.setupgeo)
                DrawSystem(*s, target, views, viewCount, records, quads, lower, upper);
            if (shrank)
                refresh_blocks(*s);
        }
    }
}

// Keeps the bare pointer, so the target must outlive its use here.
void xParticleBatchSetTarget(xParticleBatchTarget* target)
{
    s_target = target;
}

xParticleBatchTarget* xParticleBatchGameTarget();

void xParticleBatchPreRender()
{
    xParticleBatchTarget* target = s_target ? s_target : xParticleBatchGameTarget();
    if (target)
        xParticleBatchPreRender(*target);
}

xParticleBatchStats xParticleBatchGetStats()
{
    xParticleBatchStats stats{};
    stats.freeBlocks = s_freeCount;
    stats.systems = s_systemCount;
    std::copy(std::begin(s_lastQuads), std::end(s_lastQuads), stats.lastQuads);
    stats.lastParticles = s_lastParticles;
    return stats;
}

// The three outputs are written only when the id is known.
bool xParticleBatchSystemInfo(int id, int& blocks, int& units, int& unitsPerBlock)
{
    const internal_system* s = SystemAt(id);
    if (!s)
        return false;
    blocks = s->blocks_used;
    units = s->units_used;
    unitsPerBlock = s->units_per_block;
    return true;
}

int xParticleBatchBlockCounts(int id, int* out, int max)
{
    const internal_system* s = SystemAt(id);
    int n = 0;
    for (const block_info* b = s ? s->block_list : nullptr; b && n < max; b = b->next)
        out[n++] = b->used;
    return n;
}
