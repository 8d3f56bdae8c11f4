// Animation sets (type AnimationSet): at pack load each record's blobs become
// an animation file, the tables of the set's owner (the player roster, one of
// seven object classes, or the NPC manager) are built, and every record's file,
// effects, placed-sound triggers, hint sphere and speed go to the state of its
// name (made when the table lacks it); unloading hands the tables back. The
// owners answer through the interfaces below, which the game installs.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Animation.h"

#include <cstdint>

struct xAnimTable;

// The set types with owners of their own (eAnimSetType); every other type is
// the NPC manager's.
enum : uint32_t
{
    eAnimSetType_None = 0,
    eAnimSetType_Springboard = 23,
    eAnimSetType_BreakawayPlatform = 24,
    eAnimSetType_PlantTrap = 26,
    eAnimSetType_Hero = 32,
    eAnimSetType_Villain = 33,
    eAnimSetType_HubHero = 34,
    eAnimSetType_Hammer = 35,
    eAnimSetType_Spinner = 36,
    eAnimSetType_Tiki = 37,
    eAnimSetType_HitButton = 38,
    eAnimSetType_BalanceBoardHero = 47,
    eAnimSetType_ShootingPlayer = 48,
};

// The most tables one set feeds.
constexpr int kAnimSetMaxTables = 16;

// An object class that builds its own table for each of its animation sets.
class xAnimSetObjectOwner
{
public:
    virtual ~xAnimSetObjectOwner() = default;
    // The class's table for the set `assetID`; null when it builds none.
    virtual xAnimTable* CreateAnimTable(uint64_t assetID) = 0;
    virtual void RemoveAnimTable(uint64_t assetID) = 0;
};

// The NPC manager: one shared table per set type, registered under the set.
class xAnimSetNPCTables
{
public:
    virtual ~xAnimSetNPCTables() = default;
    virtual xAnimTable* _CreateAnimTable(uint32_t type, uint64_t assetID) = 0;
    // Deletes the table registered under `assetID`; nothing when there is none.
    virtual void _DestroyAnimTable(uint32_t type, uint64_t assetID) = 0;
};

// Installs the owner of one of the seven object set types; null puts back the
// stand-in, which builds no table and says so once.
void xAnimSetInstallObjectOwner(uint32_t type, xAnimSetObjectOwner* owner);
// Installs the NPC manager (the game does at start-up); without it the NPC
// types' sets build no table.
void xAnimSetInstallNPCTables(xAnimSetNPCTables* npcs);

// The player roster (the game's player resources): builds the tables of the
// players that a set of a player type serves, at most kAnimSetMaxTables, and
// returns how many.
int zPlayerResourcesCreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle);

// Reads a set at pack load; its tables keep what it gives them (files and
// effect arrays from the current memory level).
void AnimationSetRead(uint64_t assetID, const Sext::AnimationSet* set, World::EntityHandleBase* handle);
// The owner removes the tables it built for the set (the player roster keeps its own).
void AnimationSetUnload(uint64_t assetID, const Sext::AnimationSet* set);

// The variant id of a record's variant name: 0 (none) for null, empty or text
// beginning with a blank; N for "/@N"; else the name's xStrHash.
uint32_t AnimationSetVariantID(const char* variant);

namespace World {

// The live object of a loaded set: reading it made its states, deactivating it
// unloads them.
class xOGAnimationSetEntity : public xOGEntity
{
public:
    xOGAnimationSetEntity(EntityHandleBase* handle, const Sext::AnimationSet* set);
    void Deactivate() override;

private:
    const Sext::AnimationSet* set_;
};

} // namespace World
