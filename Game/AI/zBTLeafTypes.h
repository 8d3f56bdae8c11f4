// The type tables of the leaf builders: each leaf type name the game's trees use,
// keyed by its xStrHash, with the creation of its class.
#pragma once

#include "Core/x/xStrHash.h"

#include <cstdint>

class zBTAction;
class zBTCondition;

struct zBTActionType
{
    constexpr zBTActionType(const char* n, zBTAction* (*c)()) : name(n), id(xStrHash(n)), create(c) {}

    const char* name;
    uint32_t id;
    // The shared action itself, or a new one from the pool (null when none).
    zBTAction* (*create)();
};

struct zBTConditionType
{
    constexpr zBTConditionType(const char* n, zBTCondition* (*c)(const char*)) : name(n), id(xStrHash(n)), create(c) {}

    const char* name;
    uint32_t id;
    zBTCondition* (*create)(const char* name);
};

// The entry of a type id, or null.
const zBTActionType* zBTFindActionType(uint32_t typeID);
const zBTConditionType* zBTFindConditionType(uint32_t typeID);

// The whole tables, for diagnostics and tests.
const zBTActionType* zBTActionTypes(int& count);
const zBTConditionType* zBTConditionTypes(int& count);
