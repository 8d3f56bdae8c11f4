// Attaching and detaching renderer nodes.
#include "Engine/Graphics/Node.h"

#include "Engine/Graphics/SceneGraph.h"

namespace Graphics {

void Node::Attach()
{
    updateThread = true;
    attached = true;
    RenderAttach();
}

// The flags change before RenderDetach runs, as they do before RenderAttach in the attaching
// methods, so an override calling Attached() sees the new state.
void Node::Detach()
{
    attached = false;
    detachPending = false;
    RenderDetach();
}

void Node::AttachTemporary(DetachCallback detachCB)
{
    updateThread = true;
    attached = true;
    SceneGraph::AttachTemporaryNode(this, detachCB);
    RenderAttach();
}

} // namespace Graphics
