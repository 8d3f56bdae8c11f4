// The stored types as the program knows them at link time: one row per type
// index and the creation order. Util::RTTID_TableInit turns them into the
// look-up tables of RTTID.h.
#pragma once

#include <cstdint>

namespace Util {

constexpr uint32_t RTTID_TYPE_COUNT = 264;
constexpr uint32_t RTTID_CREATE_COUNT = 248;

struct RTTID_TypeRow
{
    uint32_t tid;
    const char* tidName;    // type name
    const char* schemaName; // name whose xStrHash is the type key; null for key 0
    uint32_t parent;        // parent type index (0 for the root)
    const char* uiName;     // display name
    bool hasFix;            // the type's blobs are fixed by its record's field list
};

extern const RTTID_TypeRow g_rttidTypeRows[RTTID_TYPE_COUNT];
extern const uint32_t g_rttidCreateOrder[RTTID_CREATE_COUNT];

} // namespace Util
