// Preparation and look-ups of the type tables.
#include "Engine/Util/RTTID.h"

#include "Core/x/xStrHash.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"

#include <algorithm>
#include <cstring>

namespace Util {

// These tables are zero-filled until RTTID_TableInit has run; until then RTTID_FindKey returns
// index 0 for whatever key it is given.
RTTID_Hash g_rttidHash[RTTID_TYPE_COUNT];
uint32_t g_rttidParentTable[RTTID_TYPE_COUNT];
RTTID_Data g_rttidDataTable[RTTID_TYPE_COUNT];
RTTID_Create g_rttidCreateTable[RTTID_CREATE_COUNT];
RTTID_TypeSet g_rttidSubTypes[RTTID_TYPE_COUNT];

namespace {

bool s_initialised = false;
// Set to null before dynamic initialisation starts, so registrations in other source files can
// link themselves in whatever order their constructors run.
RTTID_CreateRegistration* s_creates = nullptr;

} // namespace

RTTID_CreateRegistration::RTTID_CreateRegistration(const char* name, RTTID_CreateFn fn)
    : tidName(name), create(fn), next(s_creates)
{
    // The list keeps the object's own address, newest first, so a registration has to stay alive
    // until RTTID_TableInit has walked the list.
    s_creates = this;
}

int RTTID_FindName(const char* tidName)
{
    for (const RTTID_TypeRow& row : g_rttidTypeRows)
    {
        if (std::strcmp(row.tidName, tidName) == 0)
            return static_cast<int>(row.tid);
    }
    return -1;
}

void RTTID_TableInit()
{
    if (s_initialised)
        return;
    s_initialised = true;

    for (uint32_t i = 0; i < RTTID_TYPE_COUNT; ++i)
    {
        const RTTID_TypeRow& row = g_rttidTypeRows[i];
        const uint32_t key = row.schemaName ? xStrHash(row.schemaName) : 0;
        // The row's position serves as the type index in these tables, while RTTID_FindName
        // returns row.tid; the two agree only if row i carries tid i.
        g_rttidHash[i] = {key, i};
        g_rttidParentTable[i] = row.parent;
        const Schema::RecordType* record = row.hasFix ? Schema::FindRecordType(key) : nullptr;
        g_rttidDataTable[i] = {i, key, record, row.uiName, row.tidName, nullptr, nullptr, 0, nullptr};
    }
    std::sort(std::begin(g_rttidHash), std::end(g_rttidHash),
              [](const RTTID_Hash& a, const RTTID_Hash& b) { return a.wmlTypeID < b.wmlTypeID; });

    // Children in ascending index order: link from the last index down.
    for (uint32_t i = RTTID_TYPE_COUNT - 1; i >= 1; --i)
    {
        RTTID_Data& parent = g_rttidDataTable[g_rttidParentTable[i]];
        g_rttidDataTable[i].childNext = parent.children;
        parent.children = &g_rttidDataTable[i];
    }

    // Every type joins its own set and those of its ancestors below the root: as
    // IsType has it, only the root itself is of the root's type.
    for (uint32_t i = 0; i < RTTID_TYPE_COUNT; ++i)
    {
        // One bit per type: type 70 is bit 6 of word 1.
        const uint64_t bit = uint64_t(1) << (i % 64);
        for (uint32_t a = i;;)
        {
            g_rttidSubTypes[a].words[i / 64] |= bit;
            // Stopping below index 0 keeps derived types out of the root's set, so ForEachSubType
            // on the root visits just the root.
            if (a == 0 || g_rttidParentTable[a] == 0 || g_rttidParentTable[a] >= RTTID_TYPE_COUNT)
                break;
            a = g_rttidParentTable[a];
        }
    }

    for (RTTID_CreateRegistration* r = s_creates; r; r = r->next)
    {
        if (RTTID_FindName(r->tidName) < 0)
            OSReport("RTTID: a create function is registered for the unknown type '%s'\n", r->tidName);
    }
    for (uint32_t j = 0; j < RTTID_CREATE_COUNT; ++j)
    {
        const uint32_t tid = g_rttidCreateOrder[j];
        RTTID_CreateFn create = nullptr;
        for (RTTID_CreateRegistration* r = s_creates; r; r = r->next)
        {
            // There is no break, so with two registrations of one name the last match in the list
            // wins, which is the one constructed first.
            if (std::strcmp(r->tidName, g_rttidTypeRows[tid].tidName) == 0)
                create = r->create;
        }
        g_rttidCreateTable[j] = {tid, create};
        g_rttidDataTable[tid].createSort = j + 1;
        g_rttidDataTable[tid].createCB = create;
    }
}

uint32_t RTTID_FindKey(uint32_t key)
{
    // Binary search over the sorted keys, compared as unsigned numbers.
    const RTTID_Hash* lo = g_rttidHash;
    // The range is half-open: hi is never read, and lo == hi means that the key is absent.
    const RTTID_Hash* hi = g_rttidHash + RTTID_TYPE_COUNT;
    while (lo < hi)
    {
        const RTTID_Hash* probe = lo + (hi - lo) / 2;
        if (key < probe->wmlTypeID)
            hi = probe;
        else if (key > probe->wmlTypeID)
            lo = probe + 1;
        else
            return probe->tid;
    }
    return RTTID_ROOT;
}

// Walks from a up the parent table. Equality is tested first, so IsType(0, 0) is true, but
// reaching parent 0 ends the walk with false, so IsType(2, 0) is false.
bool IsType(uint32_t a, uint32_t b)
{
    for (;;)
    {
        if (a == b)
            return true;
        if (a >= RTTID_TYPE_COUNT)
            return false;
        a = g_rttidParentTable[a];
        if (a == 0)
            return false;
    }
}

} // namespace Util
