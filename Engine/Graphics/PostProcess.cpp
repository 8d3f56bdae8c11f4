// The post-process node's record of the frame's 3D viewports.
#include "Engine/Graphics/PostProcess.h"

#include "Engine/Graphics/ScreenWarp.h"

namespace Graphics {

PostProcess g_PostProcess;

void PostProcess::Init(int, int, World::GlobalFXEntity* entity)
{
    // A null entity leaves the one already kept, and its screen warps, in place.
    if (!entity)
        return;
    globFXEnt = entity;
    gScreenWarpManager->InitializeScreenWarp(entity);
}

void PostProcess::Forget(World::GlobalFXEntity* entity)
{
    // Only the entity currently kept shuts the warps down; forgetting another does nothing.
    if (!entity || globFXEnt != entity)
        return;
    globFXEnt = nullptr;
    gScreenWarpManager->Shutdown();
}

void PostProcess::AddViewport(Viewport* viewport, float x, float y, float z, float w)
{
    // Keeps the index in range: at 4 the count drops to 3, slot 3 is rewritten and the count
    // returns to 4.
    if (viewportCount >= kMaxViewports)
        viewportCount = kMaxViewports - 1;
    sViewport& entry = viewports[viewportCount];
    entry.viewport = viewport;
    entry.rect[0] = x;
    entry.rect[1] = y;
    entry.rect[2] = z;
    entry.rect[3] = w;
    ++viewportCount;
}

} // namespace Graphics
