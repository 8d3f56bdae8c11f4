// Render customizers: entities whose settings animate a renderable parameter
// of the models that name them (UV scrolling, rotating and scaling; flip-book
// texture animation), one instance-data block per animated parameter, kept in
// the model instance article's block; and the two movie-to-texture kinds, whose
// settings nothing here reads.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Engine/World/Entity.h"
#include "Schema/Sext/Render.h"
#include "Schema/World/ModelAsset.h"
#include "Schema/World/ModelInstanceAsset.h"

#include <cstdint>

namespace World {

class ModelInstanceArticle;

// The base of every customizer's per-parameter state.
struct RenderCustomizerData
{
};

class RenderCustomizerBaseEntity : public Entity
{
public:
    RenderCustomizerBaseEntity(EntityHandleBase* handle, const void* asset) : Entity(handle), mAsset(asset)
    {
        typeID = handle->typeID;
    }

    void Deactivate() override;

    // The state of one animated parameter in `memory` (GetInstanceDataSize bytes,
    // 16-aligned), for renderable `match.rendIndex` of the article's model; null
    // for kinds that keep none.
    virtual RenderCustomizerData* CreateInstanceData(void* memory, ModelInstanceArticle& article,
                                                     const PackCustomizerInfo& info,
                                                     const ModelInstanceParamData& match) = 0;
    virtual int GetInstanceDataSize() const = 0;
    // One frame of the animation (Globals::dt seconds).
    virtual void Apply(RenderCustomizerData* data) = 0;
    // The state back to the settings' start.
    virtual void RefreshInstanceData(void* data) = 0;

    const void* mAsset;
};

struct UVMovementInstanceData : RenderCustomizerData
{
    Math::Matrix43 uvMatrix;
    Math::Vector2 scale, scalePerSec;
    float rotation = 0, rotationPerSec = 0; // radians
    Math::Vector2 translation, translationPerSec;
    float* rows = nullptr; // the animated parameter (8 floats), or none
};

struct TextureAnimationInstanceData : RenderCustomizerData
{
    float* rows = nullptr;
    Math::Vector2 translation;
    uint32_t currentTextureFrameTableIndex = 0;
    uint32_t currentTextureIndex = 0; // the frame's cell, from 1
    float currentTime = 0;            // seconds in the frame
    float timeToDisplay = 0;          // seconds the frame shows
};

class UVMovementSettingsEntity : public RenderCustomizerBaseEntity
{
public:
    UVMovementSettingsEntity(EntityHandleBase* handle, const Sext::UVMovementSettings* settings)
        : RenderCustomizerBaseEntity(handle, settings)
    {
    }

    static Entity* Create(EntityHandleBase* handle, Sext::UVMovementSettings* record);
    RenderCustomizerData* CreateInstanceData(void* memory, ModelInstanceArticle& article,
                                             const PackCustomizerInfo& info,
                                             const ModelInstanceParamData& match) override;
    int GetInstanceDataSize() const override { return sizeof(UVMovementInstanceData); }
    // Advances scale, rotation (wrapped to a turn) and translation (wrapped to
    // its fraction) and writes the texture matrix's two rows: scale, then the
    // rotation about z unless it is within 1e-5 of 0, then the translation.
    void Apply(RenderCustomizerData* data) override;
    void RefreshInstanceData(void* data) override;

    const Sext::UVMovementSettings& Settings() const { return *static_cast<const Sext::UVMovementSettings*>(mAsset); }
};

class TextureAnimationSettingsEntity : public RenderCustomizerBaseEntity
{
public:
    TextureAnimationSettingsEntity(EntityHandleBase* handle, const Sext::TextureAnimationSettings* settings)
        : RenderCustomizerBaseEntity(handle, settings)
    {
    }

    // Refused (null, reported) without a cell or with a frame table shorter
    // than the grid or naming a cell outside it.
    static Entity* Create(EntityHandleBase* handle, Sext::TextureAnimationSettings* record);
    RenderCustomizerData* CreateInstanceData(void* memory, ModelInstanceArticle& article,
                                             const PackCustomizerInfo& info,
                                             const ModelInstanceParamData& match) override;
    int GetInstanceDataSize() const override { return sizeof(TextureAnimationInstanceData); }
    // Counts the frame's time; when it is up, the next frame (wrapping after
    // the grid's last) and its cell's offset in the texture.
    void Apply(RenderCustomizerData* data) override;
    void RefreshInstanceData(void* data) override;

    const Sext::TextureAnimationSettings& Settings() const
    {
        return *static_cast<const Sext::TextureAnimationSettings*>(mAsset);
    }
};

// The movie-to-texture kinds keep no per-instance state and animate nothing.
class DTRCustomizerEntity : public RenderCustomizerBaseEntity
{
public:
    using RenderCustomizerBaseEntity::RenderCustomizerBaseEntity;

    RenderCustomizerData* CreateInstanceData(void*, ModelInstanceArticle&, const PackCustomizerInfo&,
                                             const ModelInstanceParamData&) override
    {
        return nullptr;
    }
    int GetInstanceDataSize() const override { return 0; }
    void Apply(RenderCustomizerData*) override {}
    void RefreshInstanceData(void*) override {}
};

class DTRMovieEntity : public DTRCustomizerEntity
{
public:
    using DTRCustomizerEntity::DTRCustomizerEntity;

    static Entity* Create(EntityHandleBase* handle, Sext::DTRMovieSettings* record);
};

class DTRFrontBufferEntity : public DTRCustomizerEntity
{
public:
    using DTRCustomizerEntity::DTRCustomizerEntity;

    static Entity* Create(EntityHandleBase* handle, Sext::DTRFrontBufferSettings* record);
};

// Where a customizer writes for one match: renderable `match.rendIndex`'s block
// at its effect's renderable-level parameter `match.paramIndex`; none when the
// renderable has no block, or the parameter is missing or too small for the
// 8 floats written (reported).
float* CustomizerRows(ModelInstanceArticle& article, const ModelInstanceParamData& match,
                      const EntityHandleBase* customizer);

} // namespace World
