// What every render-asset entity does alike: the one block it lives in (entity
// and arrays together, from the global heap under the kind's memory tag), the
// references it takes on the entities its record names, and its registration
// in the type table.
#pragma once

#include "Engine/Memory/MemTags.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/Entity.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace World {

// --- Entity blocks -------------------------------------------------------------------

// `size` bytes at `align` (at least 16) from the global heap; null, reported by
// the heap, when memory is short.
void* AllocEntityBlock(size_t size, size_t align, eMemMgrTag tag);
// Runs the entity's destructor and gives its block back.
void DestroyEntityBlock(Entity* entity);
// Gives back a block of AllocEntityBlock; nothing for none.
void FreeEntityBlock(void* block);

// The uid of a handle, for reports (0 for none).
inline unsigned long long UidOf(const EntityHandleBase* handle)
{
    return handle ? static_cast<unsigned long long>(handle->blobUID) : 0ull;
}

// Parameter blocks and the blocks carved after them take whole 16-byte units.
inline int RoundUp16(int bytes)
{
    return (bytes + 15) & ~15;
}

// --- References --------------------------------------------------------------------

// The handle of `uid` with one reference taken (its entity made when it is the
// first), when a blob of that uid is loaded, is of type `type` (or derives from
// it; a Scaleform texture counts as a texture) and, with `needEntity`, has a
// live entity. Null for uid 0. Null, reported naming `who` and `what`, for a
// uid that names no loaded blob, a blob of another type or one whose entity
// could not be made; no reference is kept then.
EntityHandleBase* ActivateUid(uint64_t uid, uint32_t type, const EntityHandleBase* who, const char* what,
                              bool needEntity = true);
// Drops the reference and forgets the handle; nothing for none.
void ReleaseHandle(EntityHandleBase*& handle);

// A counted reference to another entity of class T (a kind of type `Type`).
template <class T, uint32_t Type>
struct EntityRef
{
    // False when `uid` is not 0 and names nothing usable (reported); a uid of 0
    // gives an empty reference and true.
    bool Acquire(uint64_t uid, const EntityHandleBase* who, const char* what)
    {
        handle = ActivateUid(uid, Type, who, what);
        return uid == 0 || handle != nullptr;
    }
    void Release() { ReleaseHandle(handle); }
    T* Get() const { return handle ? static_cast<T*>(handle->entity) : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

    EntityHandleBase* handle = nullptr;
};

// Type indices of the render-asset kinds.
enum RenderAssetType : uint32_t
{
    RTTID_RAWBLOB = 4,
    RTTID_VERTEXDECL = 5,
    RTTID_SKELETONBLOB = 7,
    RTTID_GENERICSHADER = 8,
    RTTID_GEOMETRY = 9,
    RTTID_STATICGEOMETRY = 10,
    RTTID_SKINGEOMETRY = 11,
    RTTID_IMMEDIATEGEOMETRY = 12,
    RTTID_RENDERCUSTOMIZERBASE = 13,
    RTTID_TEXTURE = 16,
    RTTID_CURVE = 18,
    RTTID_LIGHTKIT = 19,
    RTTID_LIGHTKITSCENE = 20,
    RTTID_RENDERMODE = 21,
    RTTID_EFFECT = 22,
    RTTID_MATERIAL = 23,
    RTTID_UVMOVEMENTSETTINGS = 24,
    RTTID_TEXTUREANIMATIONSETTINGS = 25,
    RTTID_DTRMOVIESETTINGS = 26,
    RTTID_DTRFRONTBUFFERSETTINGS = 27,
    RTTID_MODEL = 28,
    RTTID_IMMEDIATEMODEL = 29,
    RTTID_COMBOANIMBLOB = 30,
    RTTID_COLLISIONMESHBLOB = 34,
    RTTID_CLIP = 32,
    RTTID_GLOBALFX = 35,
    RTTID_SCALEFORMTEXTURE = 39,
    RTTID_RVLFACELIB = 40,
};

// --- Creation -----------------------------------------------------------------------

// Runs a create function with the handle marked as being made, so that a record
// that names itself through other records (a model among its own reference
// models) is refused instead of recursing without end; refused too, reported,
// when entities nest deeper than kMaxCreateDepth, and when the blob is shorter
// than `recordSize` (types without a field list are not checked on loading).
constexpr int kMaxCreateDepth = 32;
Entity* CreateGuarded(EntityHandleBase* handle, void* record, size_t recordSize,
                      Entity* (*create)(EntityHandleBase*, void*));

// The type table's entry of a create function taking its record type.
template <class R, Entity* (*Create)(EntityHandleBase*, R*)>
Entity* CreateEntry(EntityHandleBase* handle, void* record)
{
    return CreateGuarded(handle, record, sizeof(R),
                         [](EntityHandleBase* h, void* r) { return Create(h, static_cast<R*>(r)); });
}

// An entity of class E built at the start of a zeroed block of `size` bytes
// (E's own size at least); null when memory is short.
template <class E, class... Args>
E* NewEntityInBlock(size_t size, size_t align, eMemMgrTag tag, Args&&... args)
{
    void* block = AllocEntityBlock(size < sizeof(E) ? sizeof(E) : size, align < alignof(E) ? alignof(E) : align, tag);
    return block ? new (block) E(static_cast<Args&&>(args)...) : nullptr;
}

} // namespace World
