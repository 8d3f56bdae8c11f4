// Graphics::Node: the base of every renderer object. A node is attached to the
// renderer (its RenderAttach runs) and detached again (its RenderDetach runs);
// its type tells the renderer which class it is where the class matters.
#pragma once

#include <cstdint>

namespace Graphics {

class Node
{
public:
    // Stored as a 32-bit value; T_FORCE_INT pins the width.
    enum NodeTypeEnum : int32_t
    {
        T_UNKNOWN = 0,
        T_Effect = 1,
        T_Material = 2,
        T_Scene = 3,
        T_Texture = 4,
        T_VertexDecl = 5,
        T_Skeleton = 6,
        T_RenderMode = 7,
        T_Viewport = 8,
        T_Scaleform = 9,
        T_StaticBuilder = 10,
        T_SkinBuilder = 11,
        T_UITextureFontBatchBuilder = 12,
        T_ShapeBuilder = 13,
        T_CurveBuilder = 14,
        T_StaticGeometry = 15,
        T_SkinGeometry = 16,
        T_LineTransientGeometry = 17,
        T_DebugCard2DGeometry = 18,
        T_UITextureFontBatchGeometry = 19,
        T_ShapeGeometry = 20,
        T_CurveGeometry = 21,
        T_ImmediateGeometry = 22,
        T_Renderable = 23,
        T_Renderable3D = 24,
        T_DebugCard2DRenderable = 25,
        T_UITextureFontBatchRenderable = 26,
        T_CurveRenderable = 27,
        T_ScreenRenderTarget = 28,
        T_DepthTextureRenderTarget = 29,
        T_PickingRenderTarget = 30,
        T_TextureRenderTarget = 31,
        T_GenericShader = 32,
        T_Flat2DShader = 33,
        T_FontShader = 34,
        T_LineShader = 35,
        T_UniformColorLineShader = 36,
        T_IDAttributeShader = 37,
        T_IDUniformShader = 38,
        T_VShaderCode = 39,
        T_PShaderCode = 40,
        T_MaterialSpace = 41,
        T_PickingSpace = 42,
        T_MaterialDepotSpace = 43,
        T_ProjectShadowSpace = 44,
        T_ScreenView = 45,
        T_TextureView = 46,
        T_ProjectShadowView = 47,
        T_ProjectFXLight = 48,
        T_RenderSceneCollider = 49,
        T_LightKit = 50,
        T_LightPointSpot = 51,
        T_LightSectorData = 52,
        T_PostProcess = 53,
        T_EffectsHDR = 54,
        T_CloudSpace = 55,
        T_CloudView = 56,
        T_FORCE_INT = 0x7fffffff,
    };

    // Called for a node attached for one frame: it receives the node after the
    // node has been detached at the end of the frame.
    using DetachCallback = void (*)(Node*);

    explicit Node(NodeTypeEnum nodeType) : type(nodeType) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual void RenderAttach() {}
    virtual void RenderDetach() {}

    NodeTypeEnum GetNodeType() const { return type; }
    bool Attached() const { return attached; }

    void Attach();
    void Detach();
    // Attached until the end of the frame in which it is drawn (the scene graph
    // detaches it, then calls detachCB when set).
    void AttachTemporary(DetachCallback detachCB);

    NodeTypeEnum type;
    bool attached = false;
    bool detachPending = false;
    bool updateThread = false;
};

} // namespace Graphics
