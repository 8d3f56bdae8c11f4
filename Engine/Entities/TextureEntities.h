// The entities of raw blobs (vertex streams, index lists and texture images,
// kept alive while an owner holds them) and of texture resources (a
// Graphics::Texture made from the texture file in an image blob).
#pragma once

#include "Engine/Graphics/Texture.h"
#include "Engine/World/Entity.h"
#include "Schema/World/TextureAsset.h"

#include <cstdint>

namespace World {

class RawBlobEntity : public BlobEntity
{
public:
    // A holder of the blob; owners form a doubly linked list, newest first.
    struct Owner
    {
        Owner* prev = nullptr;
        Owner* next = nullptr;
    };

    RawBlobEntity(EntityHandleBase* handle, const void* data, int size);

    void Deactivate() override;
    void ReplaceAsset(const Asset*, const Asset*) override {}
    bool IsReplaceable() const override { return false; }

    void AddOwner(Owner* owner);
    void RemoveOwner(Owner* owner);

    const void* asset;
    int assetSize;
    Owner* owners = nullptr;
    bool deferDestroy = false; // set for image blobs; destruction does not depend on it
};

class TextureResourceEntity : public Entity
{
public:
    // The texture node, in a block of its own.
    struct TextureContainer
    {
        Graphics::Texture texture;
    };

    explicit TextureResourceEntity(EntityHandleBase* handle);

    // Refused (null, reported) when the image blob is not loaded or its texture
    // file cannot be read.
    static Entity* Create(EntityHandleBase* handle, TextureResourceAsset* record);
    void Deactivate() override;

    Graphics::Texture* GetTexture() const { return texMem ? &texMem->texture : nullptr; }

    TextureContainer* texMem = nullptr;
    EntityHandleBase* imageBlob = nullptr;
    RawBlobEntity::Owner imageOwner;
};

// The texture of the loaded texture resource `uid` whose entity is live; null
// otherwise (no reference is taken).
Graphics::Texture* FindTextureResource(uint64_t uid);

} // namespace World
