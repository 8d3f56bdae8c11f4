// Graphics::SceneGraph: the owner of the scene lists, the temporary nodes and
// the rendering switches, and the render loop that turns the registered scenes
// into batches and draws them pass by pass.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Util/PoolArray.h"

namespace Graphics {

class Scene;

struct TempNodeRef
{
    Node* node;
    Node::DetachCallback detachCB;
};

class SceneGraph
{
public:
    static constexpr int kMaxScenes = 32;
    static constexpr int kMaxTempNodes = 4096;
    static constexpr int kMaxTailDetachNodes = 256;
    // Stack space the render entries leave to the spaces' own scratch, bytes.
    static constexpr unsigned long kEntryReserve = 0x28000;

    // The scene-graph module's start-up and shut-down of the lists.
    static void Startup();
    static void Shutdown();
    // Render shutdown of the light kits: the default look-up texture goes, and
    // no scene's neutral kit and no listed kit keeps pointing at it.
    static void RenderShutdownKits();

    static void AddUpdateScene(Scene* scene);
    static void AddRenderScene(Scene* scene);
    // The last scene moves into the removed one's place.
    static void RemoveRenderScene(Scene* scene);
    // Detached (then detachCB called) at the end of the frame.
    static void AttachTemporaryNode(Node* node, Node::DetachCallback detachCB);
    static void ToggleRendering(bool on) { renderGameComponents = on; }
    static void ToggleScaleformRendering(bool on) { renderScaleformComponents = on; }

    // The render loop (Graphics::FrameStepEnd calls it once a frame).
    static void RenderFrame();
    // End of a drawn frame: scenes' hooks, then temporary nodes detached.
    static void RenderFrameEnd();

    static Util::PoolArray<Scene*> scenesUpdate;
    static Util::PoolArray<Scene*> scenesRender;
    static Util::PoolArray<TempNodeRef> tempNodes;
    static Util::PoolArray<Node*> tailDetachNodes;
    static bool renderGameComponents;
    static bool renderScaleformComponents;
    static bool perfGlobalsEnableScaleformComponents;
    // Frames drawn since start-up (the state dump reports it).
    static int framesRendered;
};

// 0 or 1: projected-shadow views are drawn; any other value skips them.
extern int gperf_shadows;

} // namespace Graphics
