// The movie blob entity.
#include "Engine/Entities/Blobs/ScaleformBlobEntity.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/ScaleformInternalEntity.h"
#include "Engine/Scaleform/Coordinator.h"

namespace World {

// The coordinator receives `this` while the constructor is still running. The record and size are
// set in the initialiser list and the type just before the call, so Name() already works at that
// point.
ScaleformBlobEntity::ScaleformBlobEntity(EntityHandleBase* handle, const ScaleformBlobAsset* record, int size)
    : BlobEntity(handle), asset(record), assetSize(size)
{
    typeID = kTypeID;
    registered = Scaleform::Coordinator::GetCoord()->LoadMovie(this, &record->assetData, size);
}

Entity* ScaleformBlobEntity::Create(EntityHandleBase* handle, ScaleformBlobAsset* record)
{
    auto* entity = NewEntityInBlock<ScaleformBlobEntity>(sizeof(ScaleformBlobEntity), 16, eMemMgrTag_Scaleform,
                                                         handle, record, int(handle->blobSize));
    // Set even when the coordinator refused the movie; DeferDestroy then skips the unload. An
    // entity constructed without this factory keeps the flag false, and its Deactivate frees the
    // block without unloading.
    if (entity)
        entity->deferDestroy = true;
    return entity;
}

void ScaleformBlobEntity::Deactivate()
{
    if (deferDestroy)
        DeferDestroy();
    else
        DestroyEntityBlock(this);
}

void ScaleformBlobEntity::DeferDestroy()
{
    Scaleform::Coordinator* coordinator = Scaleform::Coordinator::GetCoord();
    // Name() reads through the asset pointer held in this block, so the unload has to come before
    // the block is destroyed. Without an internal entity there is nothing to ask for an unload.
    if (registered && coordinator->sfIntEnt)
        coordinator->sfIntEnt->UnloadMovie(Name());
    DestroyEntityBlock(this);
}

// The cast is unchecked, so the new asset must be a movie blob. The size and registration stay as
// they were, but Name() reads the new record from here on, and later plays and the unload go by
// that name.
void ScaleformBlobEntity::ReplaceAsset(const Asset*, const Asset* newAsset)
{
    asset = reinterpret_cast<const ScaleformBlobAsset*>(newAsset);
}

void ScaleformBlobEntity::Play(ScaleformOGAsset* listener, const char* language, unsigned viewnum,
                               Graphics::Rect2D rect, bool persist)
{
    // A refused movie makes this a silent no-op; the listener is not told.
    if (registered)
        Scaleform::Coordinator::GetCoord()->PlayMovie(Name(), listener, language, viewnum, rect, persist);
}

// The listener alone identifies what to stop, as in the two queries below, so neither the movie's
// name nor its registration is consulted.
void ScaleformBlobEntity::Stop(ScaleformOGAsset* listener)
{
    Scaleform::Coordinator::GetCoord()->StopMovie(listener);
}

bool ScaleformBlobEntity::IsDying(ScaleformOGAsset* listener)
{
    return Scaleform::Coordinator::GetCoord()->IsDyingMovie(listener);
}

bool ScaleformBlobEntity::IsDead(ScaleformOGAsset* listener)
{
    return Scaleform::Coordinator::GetCoord()->IsDeadMovie(listener);
}

namespace {

Util::RTTID_CreateRegistration s_scaleformBlobCreate(
    "ScaleformBlob", &CreateEntry<ScaleformBlobAsset, &ScaleformBlobEntity::Create>);

} // namespace

} // namespace World
