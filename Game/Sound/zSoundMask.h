// Sound masks: placed records of quads that occlude the sounds heard through
// them. The scene's set-up builds one occlusion geometry of the audio layer
// from every mask of the scene; the scene's exit releases it.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

namespace Audio {
class Geometry;
}
namespace Sext {
struct zSoundMaskAsset;
}
struct zScene;

class zSoundMask : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 183; // "SoundMask"
    static constexpr int kVerticesPerPolygon = 4;

    explicit zSoundMask(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundMaskAsset* asset);

    Sext::zSoundMaskAsset* asset = nullptr;

    static Audio::Geometry* FmodGeometry;
};

// The occlusion geometry of every mask of the scene, made active. A polygon
// with fewer than 4 vertices is left out (said once).
void zSoundMask_SceneSetup(zScene* scene);
// The geometry released.
void zSoundMask_SceneExit();
