// The entities of model prototypes (the merged Graphics::ModelPrototype over
// the geometry, skeleton and reference-model entities its record names, and
// its light-sector data), light kits and light-kit scenes.
#pragma once

#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/GeometryEntities.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Model.h"
#include "Schema/World/ModelAsset.h"
#include "Schema/World/TextureAsset.h"

#include <cstdint>

namespace World {

class ModelPrototypeEntity : public Entity
{
public:
    explicit ModelPrototypeEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    // Refused (null, reported) when a geometry or reference model it names is
    // not loaded, or its record does not describe a model (MeasureModelPrototype).
    static Entity* Create(EntityHandleBase* handle, ModelPrototypeAsset* record);
    void Deactivate() override;

    Graphics::Skeleton* GetSkeleton() const { return skeleton ? &skeleton.Get()->skeleton : nullptr; }

    Graphics::ModelPrototype proto;
    const ModelPrototypeAsset* asset = nullptr;
    EntityRef<SkeletonBlobEntity, RTTID_SKELETONBLOB> skeleton;
    EntityHandleBase* collMesh = nullptr; // its blob, referenced; its entity belongs to physics
    EntityHandleBase** geometries = nullptr;
    int geomCount = 0;
    EntityHandleBase** refModels = nullptr; // one per run of equal uids
    int refModelCount = 0;
    Graphics::LightSectorData lightSectors;
    void* arrays = nullptr; // the prototype's arrays, a block of their own
};

class LightKitEntity : public Entity
{
public:
    explicit LightKitEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    static Entity* Create(EntityHandleBase* handle, LightKitAsset* record);
    void Deactivate() override;

    EntityRef<TextureResourceEntity, RTTID_TEXTURE> lookupTex;
    Graphics::LightKit kit;
};

class LightKitSceneEntity : public Entity
{
public:
    static constexpr int kSlots = 5; // slot 0 stays empty; 1 NPC, 2 player, 3 object, 4 environment

    explicit LightKitSceneEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    static Entity* Create(EntityHandleBase* handle, Sext::LightKitSceneAsset* record);
    void Deactivate() override;

    // Releases the slot's kit, then takes the kit of `uid` (none for 0 or a
    // kit that is not loaded).
    void ActivateOneKit(int slot, uint64_t uid);
    void DeactivateOneKit(int slot);
    // ActivateOneKit(slot, uid) for each slot whose flag is set.
    void SetNewLightkit(uint64_t uid, bool npc, bool player, bool object, bool environment);
    // The record's kits again.
    void Reset();
    // The kits' data by slot, for Graphics::Scene::ApplyLightKitScene.
    void GetKits(const Graphics::LightKitData* out[kSlots]) const;

    EntityRef<LightKitEntity, RTTID_LIGHTKIT> lightKits[kSlots];
    Sext::LightKitSceneAsset asset;
};

} // namespace World
