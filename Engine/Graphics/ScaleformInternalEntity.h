// The renderer's facade over the Flash coordinator: a node of kind T_Scaleform
// through which the coordinator runs its render-side steps. Each operation
// forwards to the installed coordinator; nothing in the game calls them.
#pragma once

#include "Engine/Graphics/Node.h"

namespace Scaleform {
struct ViewNode;
}

namespace Graphics {

class ScaleformInternalEntity : public Node
{
public:
    ScaleformInternalEntity() : Node(T_Scaleform) {}

    void LoadMovie(const char* name);
    void UnloadMovie(const char* name);
    void PlayMovie(Scaleform::ViewNode* view, const char* name);
    void StopMovie(Scaleform::ViewNode* view);
    void StopAllMovies();
};

} // namespace Graphics
