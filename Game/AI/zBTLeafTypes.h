// The type tables of the leaf builders: each leaf type name the game's trees use,
// keyed by its xStrHash, with the creation of its class. The engine's own leaves
// are created by the tables; a class that lives with its subsystem (the NPC
// leaves) registers its creation from its own file, in the slot its row names,
// so that a row whose class is not linked in answers null (the builders then
// give the always-fail action or the false condition).
#pragma once

#include "Core/x/xStrHash.h"

#include <cstdint>

class zBTAction;
class zBTCondition;

using zBTActionCreation = zBTAction* (*)();
using zBTConditionCreation = zBTCondition* (*)(const char* name);

// The creation slot of leaf class T, set by the class's own file while the
// program starts (null until then).
template <class T>
inline zBTActionCreation zBTRegisteredAction = nullptr;
template <class T>
inline zBTConditionCreation zBTRegisteredCondition = nullptr;

struct zBTActionType
{
    constexpr zBTActionType(const char* n, zBTActionCreation c) : name(n), id(xStrHash(n)), create(c) {}
    constexpr zBTActionType(const char* n, const zBTActionCreation* slot)
        : name(n), id(xStrHash(n)), registered(slot)
    {
    }

    // The shared action itself, or a new one from the pool; null when the pool
    // is full or the class has registered no creation.
    zBTAction* Create() const
    {
        const zBTActionCreation c = create ? create : *registered;
        return c ? c() : nullptr;
    }
    // False for a row whose class has registered no creation.
    bool IsBuilt() const { return create || *registered; }

    const char* name;
    uint32_t id;
    zBTActionCreation create = nullptr;
    const zBTActionCreation* registered = nullptr; // with create null
};

struct zBTConditionType
{
    constexpr zBTConditionType(const char* n, zBTConditionCreation c) : name(n), id(xStrHash(n)), create(c) {}
    constexpr zBTConditionType(const char* n, const zBTConditionCreation* slot)
        : name(n), id(xStrHash(n)), registered(slot)
    {
    }

    zBTCondition* Create() const
    {
        const zBTConditionCreation c = create ? create : *registered;
        return c ? c(name) : nullptr;
    }
    bool IsBuilt() const { return create || *registered; }

    const char* name;
    uint32_t id;
    zBTConditionCreation create = nullptr;
    const zBTConditionCreation* registered = nullptr;
};

// The entry of a type id, or null.
const zBTActionType* zBTFindActionType(uint32_t typeID);
const zBTConditionType* zBTFindConditionType(uint32_t typeID);

// The whole tables, for diagnostics and tests.
const zBTActionType* zBTActionTypes(int& count);
const zBTConditionType* zBTConditionTypes(int& count);
