// The live objects made from blobs, and the handles through which the program
// reaches every loaded blob.
#pragma once

#include "Engine/AssetManager/Blobloid.h"
#include "Engine/System/Game.h"
#include "Shared/Container/EmbeddedTreeAVL.h"

#include <cstdint>

namespace World {

class EntityHandleBase;
struct Asset;

// Link of the older engine's scene store.
struct EmbeddedListNode
{
    EmbeddedListNode* next = nullptr;
    EmbeddedListNode* prev = nullptr;
};

// Base of every live object made from a blob.
class Entity
{
public:
    explicit Entity(EntityHandleBase* handle);
    virtual ~Entity() = default;

    // The entity's end, called when the last reference goes: subclasses destroy
    // themselves and give their memory back.
    virtual void Deactivate() {}
    virtual bool IsRenderable() const { return false; }
    virtual void Hook3() {}
    // Called once per frame while the handle is on the render list.
    virtual void UpdateRender() {}
    virtual void Hook5() {}

    // Points the entity at another handle and takes its type.
    void TotalHackReplaceHandle(EntityHandleBase* newHandle);

    EmbeddedListNode ogSceneNode;
    int32_t ogUpdateIdx = -1; // position in the older engine's update list; -1 none
    uint32_t typeID;
    EntityHandleBase* handle;
};

// Base of the entities that wrap a plain data blob.
class BlobEntity : public Entity
{
public:
    explicit BlobEntity(EntityHandleBase* handle) : Entity(handle) {}
    virtual void ReplaceAsset(const Asset* oldAsset, const Asset* newAsset) = 0;
    virtual bool IsReplaceable() const = 0;
};

// Orders handles by uid, as unsigned 64-bit numbers.
struct EntityHandleCmp
{
    int operator()(const EntityHandleBase& a, const EntityHandleBase& b) const;
    int operator()(uint64_t uid, const EntityHandleBase& b) const;
};

// One registered blob and, while referenced, its live entity.
class EntityHandleBase : public Domains::Blobloid
{
public:
    enum : int16_t
    {
        UPDATE_RENDER = 1 << 0, // the entity wants UpdateRender every frame
    };

    // Completes a new handle from its blob: type index, the tree of its type,
    // and the one fix of the blob. False (reported with the blob's uid and type)
    // when the blob is refused; the handle is then in no type tree and the
    // caller removes it.
    bool InitForBlobloid(const Domains::BlobAddArg& arg);
    // Checks and fixes the blob at `record` (the fix-up address) with the type's
    // record; false when the blob is refused.
    bool InitialFixup(void* record);

    // Takes a reference; the first makes the entity.
    void Activate();
    // Drops a reference; the last ends the entity.
    void Deactivate();
    Entity* ActivateEntity();
    void DeactivateEntity(Entity* e);
    void AddEntityToWorld();
    void RemoveEntityFromWorld();

    EmbeddedTreeNode byUidNode{};
    EmbeddedTreeNode byTypeNode{};
    EmbeddedTreeNode byDomainNode{};
    uint32_t typeID = 0;
    Entity* entity = nullptr;
    System::ReferenceCounter rc;
    int16_t updateFlags = 0;
    int8_t sceneActivateRef = 0;
    int8_t pad = 0;
};

} // namespace World
