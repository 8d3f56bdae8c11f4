// Combined animations, clips, the global post effects and the face library.
#include "Engine/Entities/BlobEntities.h"

#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/PostProcess.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Platform/OS/OS.h"

#include <string>

namespace World {

RVLFaceLibEntity* gRVLFaceLibEntity = nullptr;

Entity* ComboAnimBlobEntity::Create(EntityHandleBase* handle, ComboAnimBlobAssetV2* record)
{
    std::string error;
    // The check is bounded by the blob's size and runs before the allocation, so a refusal has
    // nothing to undo.
    if (!ComboAnimCheck(*record, size_t(handle->blobSize), &error))
    {
        OSReport("Render assets: animation 0x%016llX refused: %s\n", UidOf(handle), error.c_str());
        return nullptr;
    }
    // The entity stores the record's address and copies nothing, so the blob must stay in memory
    // as long as the entity lives.
    return NewEntityInBlock<ComboAnimBlobEntity>(sizeof(ComboAnimBlobEntity), 16, eMemMgrTag_EntBlobsAnim, handle,
                                                 record);
}

void ComboAnimBlobEntity::Deactivate()
{
    DestroyEntityBlock(this);
}

Entity* ClipEntity::Create(EntityHandleBase* handle, Sext::Clip* record)
{
    return NewEntityInBlock<ClipEntity>(sizeof(ClipEntity), 16, eMemMgrTag_Graphics, handle, record);
}

void ClipEntity::Deactivate()
{
    DestroyEntityBlock(this);
}

Entity* GlobalFXEntity::Create(EntityHandleBase* handle, Sext::GlobalFX* record)
{
    auto* entity = NewEntityInBlock<GlobalFXEntity>(sizeof(GlobalFXEntity), 16, eMemMgrTag_Graphics, handle, record);
    if (!entity)
        return nullptr;
    // The post effects start only when Acquire succeeds and the reference really holds a
    // prototype. Otherwise the entity is still returned, with its record but without having
    // started them.
    if (entity->screenQuad.Acquire(record->ScreenQuad.Get(), handle, "its screen quad") && entity->screenQuad)
        Graphics::g_PostProcess.Init(Graphics::Display::GetScreenWidth(), Graphics::Display::GetScreenHeight(),
                                     entity);
    return entity;
}

void GlobalFXEntity::Deactivate()
{
    // The post effects were given this entity in Init, so they must let go of it before its screen
    // quad is released and its memory freed.
    Graphics::g_PostProcess.Forget(this);
    screenQuad.Release();
    DestroyEntityBlock(this);
}

Entity* RVLFaceLibEntity::Create(EntityHandleBase* handle, void* data)
{
    auto* entity = NewEntityInBlock<RVLFaceLibEntity>(sizeof(RVLFaceLibEntity), 16, eMemMgrTag_Graphics, handle, data);
    if (!entity)
        return nullptr;
    // 0.0125 is 1/80: a length of 80 in the face data becomes 1.
    entity->scaleMatrix.MakeScale(0.0125f);
    // With several libraries loaded, the one created last is the current one.
    gRVLFaceLibEntity = entity;
    return entity;
}

void RVLFaceLibEntity::Deactivate()
{
    // The test matters when a newer library has taken over: ending the older one then leaves the
    // pointer to the newer in place. No earlier library is put back when the current one ends.
    if (gRVLFaceLibEntity == this)
        gRVLFaceLibEntity = nullptr;
    DestroyEntityBlock(this);
}

namespace {

// The face data has no record type, so this plain function is registered directly, where the other
// assets go through CreateEntry.
Entity* CreateFaceLib(EntityHandleBase* handle, void* data)
{
    return RVLFaceLibEntity::Create(handle, data);
}

Util::RTTID_CreateRegistration s_comboAnimCreate("ComboAnimBlob",
                                                 &CreateEntry<ComboAnimBlobAssetV2, &ComboAnimBlobEntity::Create>);
Util::RTTID_CreateRegistration s_clipCreate("Clip", &CreateEntry<Sext::Clip, &ClipEntity::Create>);
Util::RTTID_CreateRegistration s_globalFXCreate("GlobalFX", &CreateEntry<Sext::GlobalFX, &GlobalFXEntity::Create>);
Util::RTTID_CreateRegistration s_faceLibCreate("RVLFaceLib", &CreateFaceLib);

} // namespace

} // namespace World
