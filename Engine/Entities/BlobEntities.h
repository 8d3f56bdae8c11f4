// The render assets that keep their record for code elsewhere: combined
// animations (checked once), cinematic clips, the global post-effects record
// with its screen-quad prototype, and the console's face library.
#pragma once

#include "Engine/Entities/EntityRef.h"
#include "Engine/Math/Matrix.h"
#include "Engine/World/Entity.h"
#include "Schema/Sext/Render.h"
#include "Schema/World/ComboAnimAsset.h"
#include "Schema/World/TextureAsset.h"

namespace World {

class ImmediatePrototypeEntity;

class ComboAnimBlobEntity : public BlobEntity
{
public:
    ComboAnimBlobEntity(EntityHandleBase* handle, const ComboAnimBlobAssetV2* record)
        : BlobEntity(handle), asset(record)
    {
        typeID = handle->typeID;
    }

    // Refused (null, reported) when the animation check refuses the blob.
    static Entity* Create(EntityHandleBase* handle, ComboAnimBlobAssetV2* record);
    void Deactivate() override;
    void ReplaceAsset(const Asset*, const Asset*) override {}
    bool IsReplaceable() const override { return false; }

    const ComboAnimBlobAssetV2* GetV2() const { return asset; }

    const ComboAnimBlobAssetV2* asset;
};

class ClipEntity : public Entity
{
public:
    ClipEntity(EntityHandleBase* handle, const Sext::Clip* record) : Entity(handle), asset(record)
    {
        typeID = handle->typeID;
    }

    static Entity* Create(EntityHandleBase* handle, Sext::Clip* record);
    void Deactivate() override;

    const Sext::Clip* asset;
};

class GlobalFXEntity : public Entity
{
public:
    static constexpr int kImmediateModels = 8;

    GlobalFXEntity(EntityHandleBase* handle, const Sext::GlobalFX* record) : Entity(handle), asset(record)
    {
        typeID = handle->typeID;
    }

    static Entity* Create(EntityHandleBase* handle, Sext::GlobalFX* record);
    void Deactivate() override;

    const Sext::GlobalFX* asset;
    ImmediatePrototypeEntity* immediateModels[kImmediateModels] = {}; // none until the post effects take them
    EntityRef<ImmediatePrototypeEntity, RTTID_IMMEDIATEMODEL> screenQuad;
};

// The console's face library. Its data stays as loaded; the library that draws
// faces from it is not on the host, so the entity only registers itself.
class RVLFaceLibEntity : public Entity
{
public:
    RVLFaceLibEntity(EntityHandleBase* handle, const void* data) : Entity(handle), faceData(data)
    {
        typeID = handle->typeID;
    }

    static Entity* Create(EntityHandleBase* handle, void* data);
    void Deactivate() override;

    const void* faceData;
    Math::Matrix43 scaleMatrix;
    float time = 0.0f;
    bool ready = false;
    bool render = false;
};

// The face library's entity while one is loaded.
extern RVLFaceLibEntity* gRVLFaceLibEntity;

} // namespace World
