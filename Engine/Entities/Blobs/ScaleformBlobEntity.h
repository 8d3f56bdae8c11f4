// The live entity of a movie blob (type 37): its construction registers the
// movie with the coordinator, its deactivation unregisters it; it carries the
// older engine's play, stop and state queries for that movie.
#pragma once

#include "Engine/Graphics/Viewport.h"
#include "Engine/World/Entity.h"
#include "Schema/World/ScaleformAsset.h"

namespace World {

class ScaleformOGAsset;

class ScaleformBlobEntity : public BlobEntity
{
public:
    static constexpr uint32_t kTypeID = 37;

    ScaleformBlobEntity(EntityHandleBase* handle, const ScaleformBlobAsset* record, int size);

    // The asset type's factory: an entity for the handle's blob, deferring its
    // destruction to the coordinator's unload.
    static Entity* Create(EntityHandleBase* handle, ScaleformBlobAsset* record);
    void Deactivate() override;
    // Unloads the movie, then ends the entity.
    void DeferDestroy();
    // Moves only the entity's own pointer (the blob stays where it was loaded).
    void ReplaceAsset(const Asset* oldAsset, const Asset* newAsset) override;
    bool IsReplaceable() const override { return true; }

    void Play(ScaleformOGAsset* listener, const char* language, unsigned viewnum, Graphics::Rect2D rect,
              bool persist);
    void Stop(ScaleformOGAsset* listener);
    bool IsDying(ScaleformOGAsset* listener);
    bool IsDead(ScaleformOGAsset* listener);

    const char* Name() const { return asset->assetData.Name(); }

    const ScaleformBlobAsset* asset;
    int assetSize;
    bool deferDestroy = false;
    // The coordinator took the blob (a blob whose parts run past its end is
    // refused: its name is then not read again).
    bool registered = false;
};

} // namespace World
