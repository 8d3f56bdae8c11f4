// The post-process node: which 3D viewports were drawn this frame, so that the
// screen target's post effects run only over a frame that has a 3D picture,
// and the global effects entity the screen warps draw with.
#pragma once

#include "Engine/Graphics/Node.h"

namespace World {
class GlobalFXEntity;
}

namespace Graphics {

class Viewport;

class PostProcess : public Node
{
public:
    static constexpr int kMaxViewports = 4;

    // A viewport drawn this frame with its relative corners (x0, y0, x1, y1).
    struct sViewport
    {
        Viewport* viewport = nullptr;
        float rect[4] = {};
    };

    PostProcess() : Node(T_PostProcess) {}

    // With an entity: keeps it and sets the screen-warp manager up from it.
    void Init(int width, int height, World::GlobalFXEntity* entity);
    // The global effects entity goes: the screen warps stop drawing with it.
    void Forget(World::GlobalFXEntity* entity);
    // Records a 3D viewport; a fifth in one frame overwrites the fourth.
    void AddViewport(Viewport* viewport, float x, float y, float z, float w);
    // Attached, a viewport recorded and enabled (which nothing sets).
    bool IsReady() const { return attached && viewportCount > 0 && enabled; }

    sViewport viewports[kMaxViewports];
    bool enabled = false;
    World::GlobalFXEntity* globFXEnt = nullptr;
    int viewportCount = 0;
    int needBorder = 0;
};

extern PostProcess g_PostProcess;

} // namespace Graphics
