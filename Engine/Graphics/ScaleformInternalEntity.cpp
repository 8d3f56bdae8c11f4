// The renderer's Flash facade.
#include "Engine/Graphics/ScaleformInternalEntity.h"

#include "Engine/Scaleform/Coordinator.h"

namespace Graphics {

// Hands each movie request straight to the coordinator, which is fetched anew on every call, so no
// movie state is kept here. A coordinator must be installed before the first call, as the pointer
// is used directly.
void ScaleformInternalEntity::LoadMovie(const char* name)
{
    Scaleform::Coordinator::GetCoord()->InstantiateMovie(name);
}

void ScaleformInternalEntity::UnloadMovie(const char* name)
{
    Scaleform::Coordinator::GetCoord()->UnloadMovie(name);
}

void ScaleformInternalEntity::PlayMovie(Scaleform::ViewNode* view, const char* name)
{
    Scaleform::Coordinator::GetCoord()->GraphicsPlayMovie(view, name);
}

void ScaleformInternalEntity::StopMovie(Scaleform::ViewNode* view)
{
    Scaleform::Coordinator::GetCoord()->GraphicsStopMovie(view);
}

void ScaleformInternalEntity::StopAllMovies()
{
    Scaleform::Coordinator::GetCoord()->GraphicsStopAllMovies();
}

} // namespace Graphics
