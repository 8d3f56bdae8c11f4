// Update culling.
#include "Core/x/xUpdateCull.h"

#include "Core/x/xBase.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Decides which entities are awake by keeping them at the front of one array, with the sleeping
// ones behind entActive. Each entity has one entry per group membership, or a single entry when it
// is in no group, and a cursor walks those entries, testing a share of them per update. One
// passing member wakes its whole group; a group sleeps only after a full pass without one. Waking
// and sleeping swap entities across the boundary, so an entity's position changes and its entries
// must follow.
constexpr uint32_t kUpdateCullMaxIndex = 0xFFFF; // entity positions and entries are 16-bit

// Such entities are left out of the manager altogether. The flag is consulted only during
// construction, so changing it later has no effect here.
bool xUpdateCullAlwaysUpdates(void* ent)
{
    return (static_cast<xBase*>(ent)->baseFlags & XBASE_ALWAYS_UPDATE) != 0;
}

// A block of count T from the global heap for the manager's construction.
template <class T>
T* xUpdateCullScratch(uint32_t count)
{
    // Null therefore means either nothing requested or no memory; xUpdateCull_Init tells them
    // apart by entCount.
    if (count == 0)
        return nullptr;
    void* p = Memory::AllocGlobalHeap(count * sizeof(T), Memory::GlobalHeap, 16, eMemMgrTag_UpdateCullMgr, false);
    if (p)
        std::memset(p, 0, count * sizeof(T));
    return static_cast<T*>(p);
}

// The entity has an entry in an active group other than the entry's own.
bool xUpdateCullInOtherActiveGroup(const xUpdateCullMgr* m, const xUpdateCullEnt* e)
{
    // The walk ends at null for an entity with a single entry, or back at e for a ring.
    for (const xUpdateCullEnt* other = e->nextInGroup; other && other != e; other = other->nextInGroup)
    {
        if (other->groupIndex >= 0 && other->groupIndex != e->groupIndex && m->grpList[other->groupIndex].active)
            return true;
    }
    return false;
}

} // namespace

// The test each entry starts with: until xUpdateCull_SetCB replaces it, the entity passes and so
// keeps itself and its groups awake.
uint32_t xUpdateCull_AlwaysTrueCB(void*, void*)
{
    return 1;
}

// Works in two passes, first counting entries and groups, then filling one block sized from those
// counts. Both passes walk groups and items alike and must keep matching, or the second would
// write past the block. Returns null when the counts exceed 16 bits or memory runs out.
xUpdateCullMgr* xUpdateCull_Init(void** ents, uint32_t entCount, xGroup** groups, uint32_t groupCount)
{
    // The entities that can sleep, and which of them are in a group.
    void** kept = xUpdateCullScratch<void*>(entCount);
    bool* grouped = xUpdateCullScratch<bool>(entCount);
    uint32_t n = 0;
    for (uint32_t i = 0; i < entCount && kept && grouped; ++i)
    {
        if (ents[i] && !xUpdateCullAlwaysUpdates(ents[i]))
            kept[n++] = ents[i];
    }

    // With three entities, group A holding 0 and 1 and group B holding 1, there are 3 memberships
    // and 2 groups; entity 2 adds an entry of its own, making 4.
    uint32_t memberships = 0;
    uint32_t cullGroups = 0;
    for (uint32_t g = 0; g < groupCount && kept && grouped; ++g)
    {
        const uint32_t before = memberships;
        for (uint32_t item = 0; groups[g] && item < groups[g]->GetNumItems(); ++item)
        {
            const xBase* object = groups[g]->GetItem(item);
            for (uint32_t e = 0; e < n; ++e)
            {
                if (kept[e] == object)
                {
                    grouped[e] = true;
                    ++memberships;
                }
            }
        }
        // Groups without a sleepable member get no record, so cull group numbers can differ from
        // positions in groups.
        cullGroups += memberships > before;
    }
    uint32_t entries = memberships;
    for (uint32_t e = 0; e < n; ++e)
        entries += !grouped[e];

    xUpdateCullMgr* m = nullptr;
    if ((entCount > 0 && (!kept || !grouped)) || n > kUpdateCullMaxIndex || entries > kUpdateCullMaxIndex)
    {
        OSReport("xUpdateCull_Init: %u entities with %u entries cannot be culled\n", n, entries);
    }
    else
    {
        const size_t bytes = sizeof(xUpdateCullMgr) + n * (sizeof(void*) + sizeof(xUpdateCullEnt*)) +
                             entries * sizeof(xUpdateCullEnt) + cullGroups * sizeof(xUpdateCullGroup);
        auto* block = static_cast<uint8_t*>(
            xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(bytes), 0, eMemMgrTag_UpdateCullMgr));
        if (!block)
            OSReport("xUpdateCull_Init: no memory for %u entities\n", n);
        else
        {
            // No constructor runs. The cursor and the wake and sleep callbacks are not set here,
            // and m->mgr is read before it is written, so the block has to arrive zeroed.
            m = reinterpret_cast<xUpdateCullMgr*>(block);
            block += sizeof(xUpdateCullMgr);
            m->ent = reinterpret_cast<void**>(block);
            block += n * sizeof(void*);
            m->mgr = reinterpret_cast<xUpdateCullEnt**>(block);
            block += n * sizeof(xUpdateCullEnt*);
            m->mgrList = reinterpret_cast<xUpdateCullEnt*>(block);
            block += entries * sizeof(xUpdateCullEnt);
            m->grpList = reinterpret_cast<xUpdateCullGroup*>(block);
            // Everyone starts awake, in step with the groups, which are created active.
            m->entCount = m->entActive = n;
            m->mgrCount = entries;
            m->grpCount = cullGroups;
            std::copy(kept, kept + n, m->ent);

            // Entries group by group, in item order; an entity's entries form a ring.
            uint32_t next = 0;
            uint32_t cullGroup = 0;
            for (uint32_t g = 0; g < groupCount; ++g)
            {
                const uint32_t first = next;
                for (uint32_t item = 0; groups[g] && item < groups[g]->GetNumItems(); ++item)
                {
                    const xBase* object = groups[g]->GetItem(item);
                    for (uint32_t e = 0; e < n; ++e)
                    {
                        if (m->ent[e] != object)
                            continue;
                        xUpdateCullEnt& entry = m->mgrList[next++];
                        entry = {static_cast<uint16_t>(e), static_cast<int16_t>(cullGroup), xUpdateCull_AlwaysTrueCB,
                                 nullptr, nullptr};
                        // Inserts after the latest entry: a alone has a null link, adding b gives
                        // a -> b -> a, and adding c gives a -> b -> c -> a. Walks over the entries
                        // must therefore accept both null and the starting entry as the end.
                        if (xUpdateCullEnt* ring = m->mgr[e])
                        {
                            entry.nextInGroup = ring->nextInGroup ? ring->nextInGroup : ring;
                            ring->nextInGroup = &entry;
                        }
                        m->mgr[e] = &entry;
                    }
                }
                // A group's entries are consecutive, so a first and last index describe it. The
                // condition mirrors the count above, which keeps cullGroup within the records
                // allocated.
                if (next > first)
                    m->grpList[cullGroup++] = {1, static_cast<uint16_t>(first), static_cast<uint16_t>(next - 1),
                                               groups[g]};
            }
            for (uint32_t e = 0; e < n; ++e)
            {
                if (grouped[e])
                    continue;
                // Index -1 marks an entry that is judged alone; these follow all the grouped ones.
                xUpdateCullEnt& entry = m->mgrList[next++];
                entry = {static_cast<uint16_t>(e), -1, xUpdateCull_AlwaysTrueCB, nullptr, nullptr};
                m->mgr[e] = &entry;
            }
        }
    }
    Memory::FreeGlobalHeap(kept, Memory::GlobalHeap);
    Memory::FreeGlobalHeap(grouped, Memory::GlobalHeap);
    return m;
}

// Exchanges two positions in both parallel arrays, then rewrites the index in each entry of both
// entities. Missing one entry of a ring would make its later test run on the wrong entity.
void xUpdateCull_Swap(xUpdateCullMgr* m, uint32_t a, uint32_t b)
{
    std::swap(m->ent[a], m->ent[b]);
    std::swap(m->mgr[a], m->mgr[b]);
    for (const uint32_t position : {a, b})
    {
        xUpdateCullEnt* first = m->mgr[position];
        xUpdateCullEnt* e = first;
        do
        {
            e->index = static_cast<uint16_t>(position);
            e = e->nextInGroup;
        } while (e && e != first);
    }
}

// Moves the entity to the first sleeping position and extends the awake range over it. With
// entActive 3 and the entity at 5, positions 5 and 3 swap and entActive becomes 4. The callback
// runs before the count changes, and not at all for an entity already awake.
void xUpdateCull_MakeActive(xUpdateCullMgr* m, xUpdateCullEnt* e)
{
    if (e->index < m->entActive)
        return;
    if (e->index != m->entActive)
        xUpdateCull_Swap(m, e->index, m->entActive);
    if (m->activateCB)
        m->activateCB(m->ent[m->entActive]);
    ++m->entActive;
}

// The mirror image: with entActive 4 and the entity at 1, positions 1 and 3 swap and entActive
// becomes 3. The order among awake entities is not preserved.
void xUpdateCull_MakeInactive(xUpdateCullMgr* m, xUpdateCullEnt* e)
{
    if (e->index >= m->entActive)
        return;
    if (e->index != m->entActive - 1)
        xUpdateCull_Swap(m, e->index, m->entActive - 1);
    if (m->deactivateCB)
        m->deactivateCB(m->ent[m->entActive - 1]);
    --m->entActive;
}

void xUpdateCull_Update(xUpdateCullMgr* m, uint32_t percent)
{
    if (!m || m->mgrCount == 0)
        return;
    // Counted in entries, not entities, and at least 1 so that the cursor always advances: 1
    // percent of 10 entries rounds to 0 and becomes 1. The product is 64-bit so that it cannot
    // overflow.
    int64_t budget = std::max<int64_t>(1, static_cast<int64_t>(percent) * m->mgrCount / 100);
    while (budget > 0)
    {
        xUpdateCullEnt* e = &m->mgrList[m->mgrCurr];
        --budget;
        const bool pass = e->update_cull_cb(m->ent[e->index], e->cbdata) != 0;
        if (e->groupIndex < 0)
        {
            pass ? xUpdateCull_MakeActive(m, e) : xUpdateCull_MakeInactive(m, e);
            ++m->mgrCurr;
        }
        else
        {
            xUpdateCullGroup& group = m->grpList[e->groupIndex];
            if (pass)
            {
                // Members of an active group are already awake, since another group going to sleep
                // spares them, so only a sleeping group needs the loop.
                if (!group.active)
                {
                    group.active = 1;
                    for (uint32_t i = group.startIndex; i <= group.endIndex; ++i)
                        xUpdateCull_MakeActive(m, &m->mgrList[i]);
                }
                // The rest of the group needs no test in this pass.
                budget -= group.endIndex - m->mgrCurr;
                // The skipped entries are charged as if tested: in a group over entries 4 to 9, a
                // pass at 5 costs 5 in all and moves the cursor to 10.
                m->mgrCurr = group.endIndex + 1u;
            }
            else
            {
                // Reaching the last entry means no member passed in this pass.
                if (m->mgrCurr == group.endIndex && group.active)
                {
                    // The failures may be spread over several updates, because the cursor keeps
                    // its place between calls.
                    group.active = 0;
                    for (uint32_t i = group.startIndex; i <= group.endIndex; ++i)
                    {
                        // An entity shared with another active group stays awake; it can sleep
                        // once the last of its groups does.
                        if (!xUpdateCullInOtherActiveGroup(m, &m->mgrList[i]))
                            xUpdateCull_MakeInactive(m, &m->mgrList[i]);
                    }
                }
                ++m->mgrCurr;
            }
        }
        if (m->mgrCurr >= m->mgrCount)
            m->mgrCurr = 0;
    }
}

// Finds the entity by linear search and sets the test on all its entries, so each of its groups
// judges it alike. An entity the manager does not hold is ignored. The data pointer is stored as
// given and must stay valid while the test can run.
void xUpdateCull_SetCB(xUpdateCullMgr* m, void* ent, xUpdateCullTestCB cb, void* data)
{
    for (uint32_t i = 0; m && i < m->entCount; ++i)
    {
        if (m->ent[i] != ent)
            continue;
        xUpdateCullEnt* first = m->mgr[i];
        xUpdateCullEnt* e = first;
        do
        {
            e->update_cull_cb = cb;
            e->cbdata = data;
            e = e->nextInGroup;
        } while (e && e != first);
        return;
    }
}

void xUpdateCull_Reset(xUpdateCullMgr* m)
{
    if (!m)
        return;
    // The entity at entActive is the first sleeping one, so no swap is needed and each call raises
    // the count by one, which ends the loop. The wake callback runs for each of them.
    while (m->entActive < m->entCount)
        xUpdateCull_MakeActive(m, m->mgr[m->entActive]);
    // Groups wake with their members, so that a group out of range goes back
    // to sleep at its next pass.
    for (uint32_t g = 0; g < m->grpCount; ++g)
        m->grpList[g].active = 1;
}
