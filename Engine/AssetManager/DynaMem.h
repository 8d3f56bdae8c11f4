// The loader's memory: three movable memory volumes owned by one manager
// (created by the "DynaMemModule" at start-up) and the static facade through
// which the loader acquires, slices and releases their blocks.
#pragma once

#include "Engine/AssetManager/MemVolume.h"

namespace Domains {

enum enVolIdx
{
    MEMVOL_IDX_MAIN = 0,  // parcels and blobs; lent to the movie player
    MEMVOL_IDX_WORK = 1,  // the boot file, the domain directory, copies of meta records
    MEMVOL_IDX_TRACK = 2, // section tables
    MEMVOL_IDX_NOMORE = 3,
};

// Sizes of the volumes, the console's by default. A host may enlarge a volume
// before the volume module starts (the domain-load benchmark does).
extern VolumeProps g_volumeProps[MEMVOL_IDX_NOMORE];

class DynaMemMgr
{
public:
    // Makes the manager and its volumes (global heap, tag eMemMgrTag_AssetManager);
    // false, reported, when memory is short. Does nothing when it exists.
    static bool Create();
    static void Destroy();
    // The manager, or null outside start-up and shut-down.
    static DynaMemMgr* Get();

    MemVolume* GetVolume(enVolIdx index) { return index >= 0 && index < MEMVOL_IDX_NOMORE ? &volumes[index] : nullptr; }
    // Merges free neighbours in every volume.
    void Update();

    MemVolume volumes[MEMVOL_IDX_NOMORE];
    MemCallbackList callbackList;
};

class DynaMem
{
public:
    // A block of the volume: the null handle for a size below 1; null when
    // there is no room (see MemVolume::Acquire) or no manager.
    static MemHandle* Acquire(int size, int align, MemCallbacks* callbacks, enVolIdx volume);
    // Releases a block; the null handle and null are ignored.
    static void Release(MemHandle* handle);
    // Cuts `size` bytes off the front of `*whole` (see MemVolume::Partition):
    // the null handle for a size below 1; null when it cannot.
    static MemHandle* Slice(MemHandle** whole, int size, MemCallbacks* callbacks, int align);
    static void MemVolumeOwnerRegister(MemOwner* owner, enVolIdx volume);
    // Where the volume's lent top waits while it is out (the flash cache).
    static void MemoryParkingRegister(MemoryParking* parking, enVolIdx volume);
    // The handle that stands for "no memory": no entry, alignment 64.
    static MemHandle* NullHandle();
    // Blocks the volume's allocation table can still give (each block and each
    // slice of one takes an entry); 0 without a manager.
    static int FreeTableEntries(enVolIdx volume);
};

// The owner every volume starts with.
extern MemOwner MemOwnerUnclaimed;

} // namespace Domains
