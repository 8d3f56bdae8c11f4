// Raw blobs and their owners; texture resources over their image blobs.
#include "Engine/Entities/TextureEntities.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cstdio>

namespace World {

// --- Raw blobs --------------------------------------------------------------------

RawBlobEntity::RawBlobEntity(EntityHandleBase* handle, const void* data, int size)
    : BlobEntity(handle), asset(data), assetSize(size)
{
    typeID = handle->typeID;
}

// Runs the common block teardown alone. The owner list is not walked here, so a holder has to
// unlink its node while the blob entity still exists.
void RawBlobEntity::Deactivate()
{
    DestroyEntityBlock(this);
}

// Pushes the caller's node on the front of the list without allocating: with A at the head, adding
// B gives B, A. The node must not already be linked; adding the current head again would make it
// its own successor.
void RawBlobEntity::AddOwner(Owner* owner)
{
    owner->prev = nullptr;
    owner->next = owners;
    if (owners)
        owners->prev = owner;
    owners = owner;
}

// Unlinks in constant time, whether the node is first, in the middle or last. A node that is in no
// list has null links and is not the head, so removing it, or removing it twice, changes nothing.
void RawBlobEntity::RemoveOwner(Owner* owner)
{
    if (owner->prev)
        owner->prev->next = owner->next;
    else if (owners == owner)
        owners = owner->next;
    if (owner->next)
        owner->next->prev = owner->prev;
    owner->prev = owner->next = nullptr;
}

namespace {

Entity* CreateRawBlob(EntityHandleBase* handle, void* data)
{
    // The entity stores the data pointer itself, not a copy, so the blob's bytes must outlive it.
    return NewEntityInBlock<RawBlobEntity>(sizeof(RawBlobEntity), 16, eMemMgrTag_RawBlobEnt, handle, data,
                                           handle->blobSize);
}

Util::RTTID_CreateRegistration s_rawBlobCreate("RawBlob", &CreateRawBlob);

} // namespace

// --- Texture resources ------------------------------------------------------------

TextureResourceEntity::TextureResourceEntity(EntityHandleBase* handle) : Entity(handle)
{
    typeID = handle->typeID;
}

Graphics::Texture* FindTextureResource(uint64_t uid)
{
    // Uid 0 means no texture and skips the lookup.
    EntityManager* entities = uid ? GetEntityManager() : nullptr;
    EntityHandleBase* handle = entities ? entities->FindHandle(uid) : nullptr;
    // The type test comes before the cast below, which is valid only for a texture entity.
    if (!handle || !handle->entity || !Util::IsType(handle->typeID, RTTID_TEXTURE))
        return nullptr;
    return static_cast<TextureResourceEntity*>(handle->entity)->GetTexture();
}

Entity* TextureResourceEntity::Create(EntityHandleBase* handle, TextureResourceAsset* record)
{
    EntityHandleBase* image = ActivateUid(record->imageBlobID.Get(), RTTID_RAWBLOB, handle, "the image blob");
    if (!image)
    {
        if (record->imageBlobID.Get() == 0)
            OSReport("Render assets: texture 0x%016llX names no image blob; refused\n",
                     static_cast<unsigned long long>(handle->blobUID));
        return nullptr;
    }
    auto* blob = static_cast<RawBlobEntity*>(image->entity);
    auto* container = Memory::New<TextureContainer>(Memory::GlobalHeap, eMemMgrTag_TextureEnt);
    auto* entity = container ? NewEntityInBlock<TextureResourceEntity>(sizeof(TextureResourceEntity), 16,
                                                                        eMemMgrTag_TextureEnt, handle)
                             : nullptr;
    char name[40];
    std::snprintf(name, sizeof name, "texture 0x%016llX", static_cast<unsigned long long>(handle->blobUID));
    // A null container also leaves the entity null, so testing the entity first keeps the
    // container from being dereferenced.
    if (!entity || !container->texture.SetImageFromFileInMemory(blob->asset, size_t(blob->assetSize), name))
    {
        Memory::Delete(Memory::GlobalHeap, container);
        DestroyEntityBlock(entity);
        // Gives back the activation made above. The owner node is not linked yet on this path, so
        // it needs no removal.
        image->Deactivate();
        return nullptr;
    }
    blob->deferDestroy = true;
    // The node is a member of this entity, which ties its lifetime to the entity's block.
    blob->AddOwner(&entity->imageOwner);
    entity->imageBlob = image;
    entity->texMem = container;
    Graphics::Texture& texture = container->texture;
    texture.Attach();
    texture.tileX = record->tileX.get();
    texture.tileY = record->tileY.get();
    texture.tileZ = record->tileZ.get();
    texture.alphaScale = record->alphaScale.get();
    return entity;
}

void TextureResourceEntity::Deactivate()
{
    if (texMem)
    {
        texMem->texture.Detach();
        texMem->texture.Destroy();
        Memory::Delete(Memory::GlobalHeap, texMem);
    }
    // The node must leave the blob's list before the handle is released and this block destroyed;
    // otherwise the list would keep a pointer into freed memory.
    if (imageBlob)
        static_cast<RawBlobEntity*>(imageBlob->entity)->RemoveOwner(&imageOwner);
    ReleaseHandle(imageBlob);
    DestroyEntityBlock(this);
}

namespace {

// Both type names share one record type and one Create; the constructor copies the type from the
// handle, so each entity keeps its own.
Util::RTTID_CreateRegistration s_textureCreate("Texture",
                                               &CreateEntry<TextureResourceAsset, &TextureResourceEntity::Create>);
Util::RTTID_CreateRegistration
    s_scaleformTextureCreate("ScaleformTexture", &CreateEntry<TextureResourceAsset, &TextureResourceEntity::Create>);

} // namespace

} // namespace World
