// The entities of the shading records: generic shaders, render modes, effects
// and materials, and the parameter cargo they share with geometry and
// immediate instances (the textures that sampler parameters bind, and the
// loading of stored parameter values into a live parameter block).
#pragma once

#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/GenericShader.h"
#include "Engine/Graphics/Material.h"
#include "Schema/World/EffectAsset.h"
#include "Schema/World/MaterialAsset.h"
#include "Schema/World/ShaderAsset.h"

#include <cstddef>
#include <cstdint>

namespace World {

class TextureResourceEntity;

class ShaderEntity : public Entity
{
public:
    // The textures bound by a list of stored parameters: one per sampler
    // parameter whose texture uid is not 0, in list order.
    struct ParamCargo
    {
        struct CreateInfo
        {
            int bufferSize = 0; // bytes of the texture list
            int textureCount = 0;
        };

        static void GetCreateInfo(CreateInfo& info, const MaterialParam* params, int count);
        // The texture list in `memory` (info.bufferSize bytes), empty.
        void Create(void* memory, const CreateInfo& info);
        // Resolves and activates the textures in order; a texture that is not
        // loaded leaves its entry empty (reported), and its sampler binds none.
        void Activate(const EntityHandleBase* owner, const MaterialParam* params, int count);
        // Parameter i into `block` (blockSize bytes) at the offset of format i.
        // A parameter without a format, or whose value does not fit in the
        // block, is left out (reported naming `owner`).
        void LoadParamData(void* block, int blockSize, const MaterialParam* params, int count,
                           const Graphics::Effect::ParamFormatTable& formats, const EntityHandleBase* owner) const;
        // One parameter at `offset` (`size` bytes free from there): floats and
        // integers as native words, bytes as they are, a sampler with texture
        // number `textureIndex` (advanced when the parameter names a texture).
        bool LoadParam(void* block, int& textureIndex, const MaterialParam& param, int offset, int size) const;
        void Deactivate();

        int textureCount = 0;
        TextureResourceEntity** textureEnts = nullptr;
    };

    explicit ShaderEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    virtual Graphics::Shader* GetShader() = 0;
    virtual void Detach() = 0;
    virtual void Destroy() = 0;
};

// Every format of a stored table lies inside the table's block; false, with
// the reason in `why`, otherwise.
bool CheckParamFormats(const MaterialParamFormatTableAsset& table, char* why, size_t whySize);
// The format tables of a stored effect (or a generic shader's own table) as
// the renderer reads them.
void ReadParamFormats(Graphics::Effect::ParamFormat* out, const MaterialParamFormatTableAsset& table);

class GenericShaderEntity : public ShaderEntity
{
public:
    explicit GenericShaderEntity(EntityHandleBase* handle) : ShaderEntity(handle) {}

    // Refused (null, reported) when its state-op tables cannot be read.
    static Entity* Create(EntityHandleBase* handle, GenericShaderAsset* record);
    void Deactivate() override;
    Graphics::Shader* GetShader() override { return &shader; }
    void Detach() override { shader.Detach(); }
    void Destroy() override;

    Graphics::GenericShader shader;
    ParamCargo cargo;
};

class RenderModeEntity : public Entity
{
public:
    explicit RenderModeEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    static Entity* Create(EntityHandleBase* handle, RenderModeAsset* record);
    void Deactivate() override;

    Graphics::RenderMode mode;
};

class EffectEntity : public Entity
{
public:
    explicit EffectEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) when a reference names no generic shader, or a
    // technique, level, feature, pass or parameter index lies outside its array.
    static Entity* Create(EntityHandleBase* handle, EffectAsset* record);
    void Deactivate() override;

    Graphics::Effect effect;
    int refCount = 0;
    EntityRef<GenericShaderEntity, RTTID_GENERICSHADER>* shaders = nullptr; // one per reference
    EntityRef<RenderModeEntity, RTTID_RENDERMODE>* renderModes = nullptr;
};

class MaterialEntity : public Entity
{
public:
    explicit MaterialEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) without its effect.
    static Entity* Create(EntityHandleBase* handle, MaterialAsset* record);
    void Deactivate() override;

    Graphics::Material material;
    EntityRef<EffectEntity, RTTID_EFFECT> effect;
    EntityRef<RenderModeEntity, RTTID_RENDERMODE> renderMode;
    ShaderEntity::ParamCargo cargo;
};

} // namespace World
