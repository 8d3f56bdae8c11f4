// The base of every older-engine object: the live object a create function makes
// from an asset record, with its id, type, flags, links and event callback; the
// base class of every object class with its model and its place in the
// driver/passenger tree; the stub object of assets that are only data; and the
// create helpers every object class shares.
#pragma once

#include "Core/x/xOGModelHandle.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/World/Entity.h"
#include "Schema/Sext/Base.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace System {
class JsonWriter;
}
namespace World {
class TemplateEntity;
}

class xBase;
class zNeoDrivenLink;
struct xMat4x3;

// FE_YES delivers an event even to a disabled object; FE_NO only to an enabled one.
enum ForceEvent
{
    FE_YES = 0,
    FE_NO = 1,
};

// An object's event callback; the sender and the parameters may be null. Its
// result is not used by the dispatcher.
using xBaseEventCB = int (*)(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Bits of xBase::baseFlags.
enum xBaseFlags : uint16_t
{
    XBASE_ENABLED = 0x0001,      // takes events that are not forced; its links fire
    XBASE_PERSISTENT = 0x0002,   // the scene's save state carries it
    XBASE_ENTITY = 0x0020,       // an entity of the entity layer
    XBASE_CULLED = 0x0040,       // put to sleep by update culling
    XBASE_ALWAYS_UPDATE = 0x0080, // neither culling nor visibility groups stop its update
    XBASE_BSP_HIDDEN = 0x0200,   // hidden by the level geometry's visibility groups
    XBASE_GROUP = 0x0400,        // a group: visibility updates descend into its items
};

class xBase : public World::Entity
{
public:
    explicit xBase(World::EntityHandleBase* handle) : World::Entity(handle) {}

    // The object's own state in its entry of the state dump (after its uid, type
    // and flags); nothing by default.
    virtual void DumpState(System::JsonWriter&) const {}

    uint64_t id = 0;       // the asset uid
    uint32_t baseType = 0; // type index
    uint8_t UNUSED_linkCount = 0;
    uint8_t assertFlags = 0;
    uint16_t baseFlags = 0;
    Sext::LinkAsset* linkArray = nullptr; // in the object's own asset; null without links
    World::TemplateEntity* templateParent = nullptr;
    xBaseEventCB eventFunc = nullptr;
};

namespace World {

// The base class of every older-engine object class: the object's model, and
// its part in the driver/passenger tree of driven links (an object that drives
// others or rides on one). The virtual operations follow those of World::Entity
// and xBase in this order; entity classes add theirs after them.
class xOGEntity : public xBase
{
public:
    // Takes the handle's type index when a handle is given.
    explicit xOGEntity(EntityHandleBase* handle);
    // The model goes with the object (its handle destroys it).
    ~xOGEntity() override = default;

    // Destroys the object and gives its block back to the global heap.
    void Deactivate() override;

    // The matrix a passenger rides on (bone -1: the whole object); null: none.
    virtual xMat4x3* DriveGetCurMat(int bone);
    // Prepares the object to be driven by `driver`; false: it cannot be.
    virtual bool DrivePrep(xOGEntity* driver);
    virtual void DriveAttach(xOGEntity* passenger, unsigned int flags, int bone);
    // Leaves the driver/passenger tree.
    virtual void DriveDetach();
    virtual void DriveOn();
    virtual void DriveOff();
    virtual void DriveReset();
    // The object moved: its passengers follow and, unless NoPass, pass the move on.
    virtual void DriveMoved();
    virtual void DriveMovedNoPass();
    virtual void DriveCauseMove(xMat4x3*, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float);
    // True for objects that keep their own driven link (entities).
    virtual bool DriveKeepsLink() const;
    virtual zNeoDrivenLink* DriveGetDriver();
    virtual void DriveSetDriver(zNeoDrivenLink* driver);

    xOGModelHandle ogModel;
};

// The live object of assets that are only data: it has no behaviour and takes no
// events (it is no xBase).
class xOGStubEntity : public Entity
{
public:
    explicit xOGStubEntity(EntityHandleBase* handle) : Entity(handle) {}

    void Deactivate() override;
};

} // namespace World

// An older-engine object of class T, built in a zero-filled block of the global
// heap (memory tag eMemMgrTag_EntityMisc), as every create function makes its
// object; null, reported by the heap, when memory is short.
template <class T, class... Args>
T* xBaseNew(Args&&... args)
{
    void* block = Memory::AllocGlobalHeap(sizeof(T), Memory::GlobalHeap, alignof(T) > 16 ? alignof(T) : 16,
                                          eMemMgrTag_EntityMisc, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(T));
    return new (block) T(std::forward<Args>(args)...);
}

// The create-table entry of a record class's static Create.
template <class R, World::Entity* (*Create)(World::EntityHandleBase*, R*)>
World::Entity* xBaseCreateEntry(World::EntityHandleBase* handle, void* record)
{
    return Create(handle, static_cast<R*>(record));
}

// id, type and flags from the stored header; no links (each class points
// linkArray into its own asset and installs its callback).
void xBaseInit(xBase* base, const Sext::xBaseAsset* asset);
// Everything cleared.
void xBaseInit(xBase* base);
// id and type from the handle, for objects made without an older-engine header;
// flags and links are left alone.
void xBaseInit(xBase* base, World::EntityHandleBase* handle);
// Every flag back as stored.
void xBaseReset(xBase* base, const Sext::xBaseAsset* asset);
// The level geometry's visibility groups show and hide objects with these; the
// caller then has the scene's update list test the object again.
void xBaseEnableUpdateCullBSP(xBase* base);
void xBaseDisableUpdateCullBSP(xBase* base);

inline bool xBaseIsEnabled(const xBase* base)
{
    return (base->baseFlags & XBASE_ENABLED) != 0;
}

// The object as its class T (whose type index is T::kType) when it was made as
// that type; null otherwise. The type is the one its handle gave its create
// function: the type its record's header claims (baseType) may differ in damaged
// level data.
template <class T>
T* xBaseCast(xBase* base)
{
    return base && base->typeID == T::kType ? static_cast<T*>(base) : nullptr;
}

// The older-engine object that an entity is, or null (an entity of another
// family, a stub, or null).
xBase* xBaseFromEntity(World::Entity* entity);

// Bytes that can be read at `p`, a record inside the object's own asset blob:
// from `p` to the blob's end; 0 for null or for an address outside the blob.
uint32_t xBaseAssetBytesFrom(const xBase* base, const void* p);

class xSerial;

// The enabled bit in the save state. Loading with a null object reads the bit
// and drops it, so the stream stays in step.
void xBaseSave(xBase* base, xSerial* serial);
void xBaseLoad(xBase* base, xSerial* serial);
