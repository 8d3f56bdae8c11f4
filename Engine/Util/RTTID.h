// Type ids: the dense index (RTTID) of every stored type, its key (the hash of its
// schema name that blobs carry), the type tree, and each type's fix (its record's
// field list) and create function.
#pragma once

#include "Engine/Util/RTTIDTable.h"

#include <bit>
#include <cstdint>

namespace World {
class Entity;
class EntityHandleBase;
} // namespace World

namespace Schema {
struct RecordType;
}

namespace Util {

constexpr uint32_t g_rttidMaxType = RTTID_TYPE_COUNT;
constexpr uint32_t g_rttidCreateCount = RTTID_CREATE_COUNT;

constexpr uint32_t RTTID_ROOT = 0;
constexpr uint32_t RTTID_UNKNOWN = 1;
constexpr uint32_t RTTID_ENTITY = 2;
constexpr uint32_t RTTID_XOGENTITY = 3;
constexpr uint32_t RTTID_BASIC3D = 41;

// Makes the live entity of a blob; null when the type makes none.
using RTTID_CreateFn = World::Entity* (*)(World::EntityHandleBase* handle, void* record);

struct RTTID_Hash
{
    uint32_t wmlTypeID;
    uint32_t tid;
};

struct RTTID_Data
{
    uint32_t tid;
    uint32_t wmlType;
    const Schema::RecordType* fixCB; // the record whose field list fixes the type's blobs; null: left as stored
    const char* uiName;
    const char* tidName;
    RTTID_Data* children;  // first child type
    RTTID_Data* childNext; // next sibling under the same parent
    uint32_t createSort;   // 1-based position in the creation order; 0 without create function
    RTTID_CreateFn createCB;
};

struct RTTID_Create
{
    uint32_t tid;
    RTTID_CreateFn createCB;
};

extern RTTID_Hash g_rttidHash[RTTID_TYPE_COUNT];          // sorted by key after init
extern uint32_t g_rttidParentTable[RTTID_TYPE_COUNT];
extern RTTID_Data g_rttidDataTable[RTTID_TYPE_COUNT];
extern RTTID_Create g_rttidCreateTable[RTTID_CREATE_COUNT];

// Prepares the tables; runs once before any blob loads (later calls do nothing).
void RTTID_TableInit();

// The type index of a key; 0 (ROOT) for a key no type has.
uint32_t RTTID_FindKey(uint32_t key);

// True when type a is b or derives from it.
bool IsType(uint32_t a, uint32_t b);

// A set of type indices, one bit each.
struct RTTID_TypeSet
{
    static constexpr uint32_t kWords = (RTTID_TYPE_COUNT + 63) / 64;
    uint64_t words[kWords];
};
// Each type and every type derived from it, made by RTTID_TableInit from the
// parent table (empty before it).
extern RTTID_TypeSet g_rttidSubTypes[RTTID_TYPE_COUNT];

// Calls f(t) for type and every type derived from it, in ascending index order:
// only those types are looked at.
template <class F>
void ForEachSubType(uint32_t type, F&& f)
{
    if (type >= RTTID_TYPE_COUNT)
        return;
    const RTTID_TypeSet& set = g_rttidSubTypes[type];
    for (uint32_t w = 0; w < RTTID_TypeSet::kWords; ++w)
    {
        for (uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1)
            f(w * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
    }
}

// The type index of a type name, or -1.
int RTTID_FindName(const char* tidName);

// Registers the create function of a type (by type name) from a static
// constructor; RTTID_TableInit puts it in the create table.
struct RTTID_CreateRegistration
{
    RTTID_CreateRegistration(const char* tidName, RTTID_CreateFn create);
    const char* tidName;
    RTTID_CreateFn create;
    RTTID_CreateRegistration* next;
};

} // namespace Util
