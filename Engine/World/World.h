// The World module's per-frame render list: handles whose entity wants
// UpdateRender once per frame.
#pragma once

#include "Engine/Util/PoolArray.h"
#include "Engine/World/Entity.h"

namespace Graphics {
class Scene;
}

namespace World {

// Handles the render list can hold.
constexpr int kUpdateRenderCapacity = 2500;

// Puts the handle on the render list when its entity asked for it (UPDATE_RENDER);
// a full list refuses, with a report.
void AddEntity(EntityHandleBase* handle);
// Takes the handle off the render list (the last entry moves into its slot).
void RemoveEntity(EntityHandleBase* handle);
// Calls UpdateRender of every listed handle that is referenced (the end of each
// frame step).
void UpdateRenderList();

extern Util::PoolArray<EntityHandleBase*> entitiesUpdateRender;

namespace WorldPrivate {
// The main 3D render scene (the older engine's), to which per-frame immediate
// geometry is added; null while there is none.
extern Graphics::Scene* primaryScene;
} // namespace WorldPrivate

} // namespace World
