// The volume manager, its facade and its module.
#include "Engine/AssetManager/DynaMem.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

#include <new>

namespace Domains {

// Owns the three volumes and routes block requests to them. The module creates the manager at
// start-up, merges free neighbours on updates and destroys it at shut-down; in between, the static
// facade picks a volume by index, or by the index stored in a block's entry, and forwards the
// call. The volumes share the manager's one callback list. Without a manager the facade gives null
// or 0, or does nothing.
VolumeProps g_volumeProps[MEMVOL_IDX_NOMORE] = {
    {26546176, 13824, 4096}, // MAIN
    {32768, 100, 32},        // WORK
    {65536, 100, 32},        // TRACK
};

MemOwner MemOwnerUnclaimed;

namespace {

DynaMemMgr* s_dynaMemManager = nullptr;
MemHandle s_nullHandle; // "no memory": no entry, alignment 64

} // namespace

bool DynaMemMgr::Create()
{
    if (s_dynaMemManager)
        return true;
    void* memory = Memory::AllocGlobalHeap(sizeof(DynaMemMgr), Memory::GlobalHeap, alignof(DynaMemMgr),
                                           eMemMgrTag_AssetManager, false);
    if (!memory)
    {
        OSReport("DynaMem: no memory for the volume manager\n");
        return false;
    }
    // The pointer is published before the volumes are initialised so that Destroy can undo a start
    // that fails halfway.
    s_dynaMemManager = new (memory) DynaMemMgr;
    for (int i = 0; i < MEMVOL_IDX_NOMORE; ++i)
    {
        MemVolume& volume = s_dynaMemManager->volumes[i];
        volume.memOwner = &MemOwnerUnclaimed;
        if (!volume.Init(int8_t(i), g_volumeProps[i], &s_dynaMemManager->callbackList))
        {
            // This shuts down all three volumes, including the one that failed and those not yet
            // reached, so Shutdown has to cope with a volume that Init never completed.
            Destroy();
            return false;
        }
    }
    return true;
}

void DynaMemMgr::Destroy()
{
    if (!s_dynaMemManager)
        return;
    for (MemVolume& volume : s_dynaMemManager->volumes)
        volume.Shutdown();
    // The object was built by placement new, so its destructor is called by hand before the memory
    // goes back. The volumes are shut down first, while the callback list they point to still
    // exists.
    s_dynaMemManager->~DynaMemMgr();
    Memory::FreeGlobalHeap(s_dynaMemManager, Memory::GlobalHeap);
    s_dynaMemManager = nullptr;
}

DynaMemMgr* DynaMemMgr::Get()
{
    return s_dynaMemManager;
}

void DynaMemMgr::Update()
{
    for (MemVolume& volume : volumes)
        volume.compactor.Update();
}

MemHandle* DynaMem::Acquire(int size, int align, MemCallbacks* callbacks, enVolIdx volume)
{
    // Tested before the manager, so an empty request gets the null handle even when no manager
    // exists. Callers can thus tell "nothing needed" from "no room", which is null.
    if (size < 1)
        return NullHandle();
    MemVolume* target = s_dynaMemManager ? s_dynaMemManager->GetVolume(volume) : nullptr;
    return target ? target->Acquire(size, align, callbacks) : nullptr;
}

void DynaMem::Release(MemHandle* handle)
{
    if (!handle || !handle->entry || !s_dynaMemManager)
        return;
    // The block's own entry names its volume, so the caller need not remember where it was
    // acquired.
    if (MemVolume* volume = s_dynaMemManager->GetVolume(enVolIdx(handle->entry->volIndex)))
        volume->Release(handle);
}

MemHandle* DynaMem::Slice(MemHandle** whole, int size, MemCallbacks* callbacks, int align)
{
    if (size < 1)
        return NullHandle();
    if (!whole || !*whole || !(*whole)->entry || !s_dynaMemManager)
        return nullptr;
    MemVolume* volume = s_dynaMemManager->GetVolume(enVolIdx((*whole)->entry->volIndex));
    return volume ? volume->Partition(whole, size, callbacks, align) : nullptr;
}

void DynaMem::MemVolumeOwnerRegister(MemOwner* owner, enVolIdx volume)
{
    // Only the pointer is kept, so the owner must outlive its use by the volume. Without a manager
    // the registration is dropped, so it has to follow start-up.
    if (MemVolume* target = s_dynaMemManager ? s_dynaMemManager->GetVolume(volume) : nullptr)
        target->memOwner = owner;
}

void DynaMem::MemoryParkingRegister(MemoryParking* parking, enVolIdx volume)
{
    if (MemVolume* target = s_dynaMemManager ? s_dynaMemManager->GetVolume(volume) : nullptr)
        target->parking = parking;
}

MemHandle* DynaMem::NullHandle()
{
    return &s_nullHandle;
}

int DynaMem::FreeTableEntries(enVolIdx volume)
{
    const MemVolume* target = s_dynaMemManager ? s_dynaMemManager->GetVolume(volume) : nullptr;
    return target ? target->mat.unusedList.count : 0;
}

// --- Module -------------------------------------------------------------------

namespace {

class DynaMemModule : public System::Module
{
public:
    DynaMemModule()
    {
        events.stage[0] = EB_STARTUP | EB_FIRST_UPDATE | EB_UPDATE;
        events.stage[3] = EB_SHUTDOWN;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // The array is static because its address is handed out to the caller.
        static const System::RelativePriority relations[] = {
            {System::PRIORITY_AFTER, "Test::TestSuite", EB_STARTUP},
            {System::PRIORITY_BEFORE, "Test::TestSuite", EB_SHUTDOWN},
        };
        return Relations(relations, count);
    }

    // A failed Create is not passed on here; it shows later as a null manager, which Update and
    // the facade test for.
    void Startup(int) override { DynaMemMgr::Create(); }
    void Shutdown(int) override { DynaMemMgr::Destroy(); }
    void Update(int) override
    {
        if (DynaMemMgr* manager = DynaMemMgr::Get())
            manager->Update();
    }
};

DynaMemModule s_dynaMemModule;
System::ModuleRegistrator s_dynaMemRegistrator(&s_dynaMemModule, "DynaMemModule");

} // namespace

} // namespace Domains
