// Entity blocks and references between render-asset entities.
#include "Engine/Entities/EntityRef.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace World {

namespace {

// The handles whose entities are being made, outermost first (main thread only,
// as all activation is).
EntityHandleBase* s_creating[kMaxCreateDepth];
// Number of handles in use in s_creating and the slot the next one takes. It stays within 0 to
// kMaxCreateDepth; entries at or above it are left over from finished creations and must not be
// read.
int s_creatingDepth = 0;

} // namespace

void* AllocEntityBlock(size_t size, size_t align, eMemMgrTag tag)
{
    void* block = Memory::AllocGlobalHeap(size, Memory::GlobalHeap, align < 16 ? 16 : align, tag, false);
    if (block)
    {
        // Arrays carved behind the entity start as zero bytes, so a creation that stops halfway
        // leaves zeros in the parts it did not reach.
        std::memset(block, 0, size);
        return block;
    }
    // Sizes come from stored counts: a damaged count asks for more than there is.
    const EntityHandleBase* making = s_creatingDepth > 0 ? s_creating[s_creatingDepth - 1] : nullptr;
    // The innermost handle is the one whose create function is running, so it is the record that
    // asked for this block.
    if (making)
        OSReport("Render assets: blob 0x%016llX of type %s is refused: a block of %zu bytes cannot be had\n",
                 UidOf(making), Util::g_rttidDataTable[making->typeID].tidName, size);
    else
        OSReport("Render assets: a block of %zu bytes cannot be had\n", size);
    return nullptr;
}

void FreeEntityBlock(void* block)
{
    if (block)
        Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

void DestroyEntityBlock(Entity* entity)
{
    if (!entity)
        return;
    // The block's start is found while the object is still alive, because the destructor ends its
    // lifetime and the heap must get back the block's own address.
    void* block = Memory::Detail::ObjectStart(entity);
    entity->~Entity();
    Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

namespace {

bool IsKind(uint32_t type, uint32_t kind)
{
    return Util::IsType(type, kind) || (kind == RTTID_TEXTURE && type == RTTID_SCALEFORMTEXTURE);
}

bool BeingMade(const EntityHandleBase* handle)
{
    for (int i = 0; i < s_creatingDepth; ++i)
    {
        if (s_creating[i] == handle)
            return true;
    }
    return false;
}

} // namespace

Entity* CreateGuarded(EntityHandleBase* handle, void* record, size_t recordSize,
                      Entity* (*create)(EntityHandleBase*, void*))
{
    // The sign is tested before the cast: a blobSize of -1 would turn into the largest size_t and
    // pass the comparison.
    if (!record || handle->blobSize < 0 || size_t(handle->blobSize) < recordSize)
    {
        OSReport("Render assets: blob 0x%016llX of type %s is refused: %d bytes, its record needs %zu\n", UidOf(handle),
                 Util::g_rttidDataTable[handle->typeID].tidName, handle->blobSize, recordSize);
        return nullptr;
    }
    // Tested before the push, since at depth 32 the write would land one past the end of
    // s_creating.
    if (s_creatingDepth == kMaxCreateDepth)
    {
        OSReport("Render assets: blob 0x%016llX is refused: its records nest more than %d deep\n", UidOf(handle),
                 kMaxCreateDepth);
        return nullptr;
    }
    // The handle is on the stack just while create runs, so an ActivateUid made from inside it
    // sees this handle through BeingMade and refuses a cycle.
    s_creating[s_creatingDepth++] = handle;
    Entity* entity = create(handle, record);
    --s_creatingDepth;
    return entity;
}

EntityHandleBase* ActivateUid(uint64_t uid, uint32_t type, const EntityHandleBase* who, const char* what,
                              bool needEntity)
{
    if (uid == 0)
        return nullptr;
    EntityManager* entities = GetEntityManager();
    EntityHandleBase* handle = entities ? entities->FindHandle(uid) : nullptr;
    if (!handle)
    {
        OSReport("Render assets: blob 0x%016llX names %s 0x%016llX, which is not loaded\n", UidOf(who), what,
                 static_cast<unsigned long long>(uid));
        return nullptr;
    }
    // The type is settled before Activate, so a wrong uid neither creates an entity nor takes a
    // reference.
    if (!IsKind(handle->typeID, type))
    {
        OSReport("Render assets: blob 0x%016llX names %s 0x%016llX, a blob of type %s, not %s\n", UidOf(who), what,
                 static_cast<unsigned long long>(uid), Util::g_rttidDataTable[handle->typeID].tidName,
                 Util::g_rttidDataTable[type].tidName);
        return nullptr;
    }
    if (BeingMade(handle))
    {
        OSReport("Render assets: blob 0x%016llX names %s 0x%016llX, whose entity is being made: the records form a "
                 "cycle\n",
                 UidOf(who), what, static_cast<unsigned long long>(uid));
        return nullptr;
    }
    handle->Activate();
    if (needEntity && !handle->entity)
    {
        OSReport("Render assets: blob 0x%016llX names %s 0x%016llX, whose entity could not be made\n", UidOf(who),
                 what, static_cast<unsigned long long>(uid));
        // Activate has already counted a reference, so it is given back here; callers get null and
        // have nothing to release.
        handle->Deactivate();
        return nullptr;
    }
    return handle;
}

void ReleaseHandle(EntityHandleBase*& handle)
{
    if (handle)
        handle->Deactivate();
    // With the handle cleared, a second release does nothing instead of dropping a reference
    // twice.
    handle = nullptr;
}

} // namespace World
