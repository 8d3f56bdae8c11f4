// The class-wide animation tables of a world-object kind with an animation
// graph of its own (tikis, hit buttons, hammers, spinners, breakaway platforms,
// plant traps): one table per animation set of the kind's set type, made by
// the animation-set reader when such a set loads and unlinked when it unloads.
// Each table's user context is an 8-byte copy of its set's uid from the global
// heap; an object finds its table by the set its record names and takes an
// animation player for its model from the scene's pool.
#pragma once

#include "Core/x/xAnim.h"
#include "Core/x/xAnimSet.h"

#include <cstdint>

namespace World {
class xOGModel;
}

class zAnimTableList final : public xAnimSetObjectOwner
{
public:
    // Fills a fresh table with the kind's states and transitions; `setUid` lets a
    // kind build a set of its own differently.
    using Build = void (*)(xAnimTable* table, uint64_t setUid);

    zAnimTableList(const char* tableName, uint32_t setType, Build build)
        : name(tableName), type(setType), build(build)
    {
    }

    // The set's table: the one made before, else a new one (null when memory is short).
    xAnimTable* CreateAnimTable(uint64_t setUid) override;
    // Unlinks the set's table; its memory goes with the level that made it.
    void RemoveAnimTable(uint64_t setUid) override;
    xAnimTable* Find(uint64_t setUid) const;

    // The animation-set reader asks this list for the kind's sets; Remove hands
    // the set type back to the reader's stand-in and forgets the tables.
    void Install();
    void Remove();

    // An animation player for `model` from the scene's pool on the set's table,
    // playing the table's first state; nothing without the table, the model or
    // a scene. True when the model animates.
    bool GiveModelPlayer(World::xOGModel* model, void* object, uint64_t setUid) const;
    // The model's player back in the table's first state.
    static void Restart(World::xOGModel* model);

    // Building helpers: a state playing at speed 1, and a transition with its
    // blend time and callback.
    static xAnimState* State(xAnimTable* table, const char* stateName, uint32_t flags,
                             xAnimStateCB beforeEnd = nullptr);
    static void Transition(xAnimTable* table, const char* from, const char* to, xAnimConditional check,
                           uint32_t flags = 0, float blend = 0.0f, xAnimConditional callback = nullptr);

    const char* const name;
    const uint32_t type;

private:
    static uint64_t KeyOf(const xAnimTable* table);

    Build build;
    xAnimTable* tables = nullptr; // newest first
};
