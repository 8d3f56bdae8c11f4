// Graphics::StateOpTable: one of a generic shader's four state-op tables
// (shader, material, geometry, renderable). The first op of each is the console
// op of its level; from it, the material's textures and parameters and the
// renderable's colours, lights and matrices the table sets up the
// fixed-function pipe: texture bindings, coordinate generators, combiner stages
// (through the recipe configuration, WiiPipeConfig.h), colour channels,
// hardware lights and matrices. The pipe state they share (WiiPipeState)
// rebuilds the recipe and the vertex description only when an input changes.
// Depth, blend and the other render states go through the render state cache.
#pragma once

#include "Engine/Graphics/WiiPipeConfig.h"
#include "Platform/GX/GX.h"
#include "Schema/World/StateOps.h"

#include <array>
#include <cstdint>

namespace Graphics {

class Geometry;
class LightKitData;
class Renderable;
class Texture;
class Viewport;
struct VertexBuffer;

// Sends one vertex channel as direct data in vertex format 0 (component count,
// type and fraction; the normal channel as normal, binormal and tangent when
// its vcmp is set).
void ApplyChannelDirect(GXAttr attr, const World::ChannelInfo& channel);
// Describes one vertex channel (its index format and layout in vertex format
// 0) and points its array at vertex buffer vindex plus voffset, stride vstride.
// A buffer number past the geometry's buffers leaves the array unset (said once).
void ApplyChannel(GXAttr attr, const World::ChannelInfo& channel, const VertexBuffer* buffers, int bufferCount);
// A geometry op's vertex channels with the attribute each feeds, in the order
// they are described.
struct GeometryChannel
{
    GXAttr attr;
    const World::ChannelInfo& channel;
};
inline constexpr int kGeometryChannels = 6;
std::array<GeometryChannel, kGeometryChannels> GeometryChannels(const World::Wii_GeometryStateOp& op);
// Bytes an indexed draw reads from one element of the channel's array.
uint32_t ChannelElementBytes(GXAttr attr, const World::ChannelInfo& channel);
// Each value truncated toward zero and clamped to 0..255.
void WiiClampRGBA(GXColor& out, float r, float g, float b, float a);

// The two texture matrices of a dual-paraboloid environment map.
extern const float DualParabolidFrontFace[3][4];
extern const float DualParabolidBackFace[3][4];

class StateOpTable
{
public:
    // The pipe state shared by every generic shader's draw.
    struct WiiPipeState
    {
        // Parameter floats read where they lie (parameter blocks are laid out by
        // their stored offsets).
        struct Floats
        {
            const void* at;
            float operator[](int i) const;
        };

        // The look-up textures; the display module's render start-up.
        void Init();
        // A shader's begin: every input back to its default and the recipe dirty.
        void ApplyShader(unsigned shaderFlags, unsigned uvMap);
        // The kinds of the bound textures; a change makes the recipe dirty.
        void UpdateDiffuse(const Texture* texture);
        void UpdateDiffuse1(const Texture* texture);
        void UpdateLightMap(const Texture* texture);
        void UpdateEnv(const Texture* texture);
        // The geometry's vertex description, unless it is the one loaded.
        void UpdateGeom(const Geometry* geometry);
        // Rebuilds and sends the recipe when dirty, then the geometry's description.
        void Configure(const Viewport* viewport, const Geometry* geometry);

        unsigned flags = 0;
        Floats CLR{nullptr}; // colour multiplier, 4 floats
        Floats ALM{nullptr}; // alpha multipliers, 3 floats used
        float EMS = 1.0f;    // environment scale
        Floats AMB{nullptr}; // ambient scale, 3 floats
        float TBF = 0.0f;    // texture-blend factor
        float litMul = 0.5f;
        int8_t oldDiffuseType = -1, oldDiffuseType1 = -1; // file types of the two diffuse textures
        int8_t oldLightMapCount = -1;                     // textures in the light map
        int8_t oldEnvCount = -1; // textures in the environment map (1 for a texture not of file type 4)
        int8_t configDirty = 1;
        unsigned uvMapping = 0;
        const Geometry* curGeom = nullptr; // whose vertex description is loaded
        GXTexObj unitLookup = {};          // 256 x 1 ramp
        GXTexObj stepLookup = {};          // 128 x 1 step, also the projected-shadow receiver's
        const LightKitData* kit_last = nullptr; // whose lights are loaded
        bool kitLoaded = false;                 // kit_last is meaningful
        uint16_t kit_cur_light = 0x1;           // the next free hardware light bit
        uint16_t kit_light_mask = 0;            // the kit's light bits
    };

    // Resets the per-draw cache fields of the table's light, shadow and decal ops.
    void MutableInit();
    // From the shader op: the pipe state, channel colours, a screen-space
    // projection, channel 1 off.
    void ApplyShader() const;
    // The active viewport's projection back after a screen-space shader; the
    // indirect stage off.
    void ApplyEndShader() const;
    // From the material op: fog, then the material's settings.
    void ApplyMaterial(const void* paramData, const uint16_t* offsets, int count, const Viewport* viewport) const;
    // Textures into their maps, texture matrices and the pipe's parameters from
    // the settings' parameters (an index past the level's list is absent).
    static void ApplyMaterialOverrides(const World::Wii_MaterialSettings& settings, const void* paramData,
                                       const uint16_t* offsets, int count);
    // One renderable: its settings, the recipe, colours, lights and matrices.
    void ApplyRenderable(const void* paramData, const uint16_t* offsets, int count, const Renderable* renderable,
                         const Viewport* viewport, const StateOpTable& shaderOps) const;

    // The console op at the head of the table, or null when the table is
    // shorter than it.
    const World::Wii_ShaderStateOp* ShaderOp() const { return First<World::Wii_ShaderStateOp>(); }
    const World::Wii_MaterialStateOp* MaterialOp() const { return First<World::Wii_MaterialStateOp>(); }
    const World::Wii_GeometryStateOp* GeometryOp() const { return First<World::Wii_GeometryStateOp>(); }
    // Checks that every op lies inside the table (each at least a header
    // long); reports a fault naming `what` and returns false.
    bool CheckOps(const char* what) const;

    void* states = nullptr;
    int stateSize = 0; // bytes

    static WiiPipeState wiiPipeState;

private:
    template <class Op>
    const Op* First() const
    {
        if (!states || stateSize < int(sizeof(Op)) || reinterpret_cast<uintptr_t>(states) % alignof(Op) != 0)
            return nullptr;
        return static_cast<const Op*>(states);
    }
};

} // namespace Graphics
