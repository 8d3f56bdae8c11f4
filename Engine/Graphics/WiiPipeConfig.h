// The combiner recipe of a generic-shader draw: chosen from four fixed tables
// (texture-coordinate generators, combiner operations, alpha recipes and
// combiner stages) by the shader flags, the file types of the bound diffuse
// textures and the number of textures in the light map and the environment
// map, then sent to the graphics processor. The shared pipe state
// (StateOpTable.h) rebuilds it only when one of those inputs changes.
#pragma once

#include <cstdint>

namespace Graphics {

// Bits of a generic shader's flags (the shader state op's flags word).
enum WiiShaderFlags : uint32_t
{
    WIISHADER_DIFFUSE = 0x1,             // a diffuse texture (map 0) takes part
    WIISHADER_VERTEX_LIT = 0x2,          // colour channel 0 lit by hardware lights
    WIISHADER_ENV_MAP = 0x4,             // environment map (map 4; two textures: maps 4 and 5)
    WIISHADER_BASE_STAGE = 0x10,         // without a diffuse texture: the single base stage 74
    WIISHADER_ENV_ADD_KONST = 0x20,      // environment added as texture x constant colour 1
    WIISHADER_VERTEX_COLOR = 0x40,       // vertex colour feeds channel 0's ambient and the alpha
    WIISHADER_LIGHT_KIT = 0x100,         // the light kit's look-up texture and two lights
    WIISHADER_POINT_SPOT = 0x200,        // the renderable's point and spot lights
    WIISHADER_TEXMTX_INDEX = 0x400,      // a texture-matrix index per vertex for coordinate 0
    WIISHADER_GEOMETRY_ONLY = 0x1000,    // per renderable only the geometry and matrices
    WIISHADER_UV0_MATRIX = 0x2000,       // UV set 0 through post-matrix 64
    WIISHADER_UV1_MATRIX = 0x4000,       // UV set 1 through post-matrix 67
    WIISHADER_UNIT_LOOKUP = 0x8000,      // the alpha multiplied by the unit look-up texture (map 6)
    WIISHADER_DOUBLE_NO_VTXCOLOR = 0x10000, // the doubling ignores the vertex-colour flag
    WIISHADER_SECOND_LAYER = 0x80000,    // a second texture layer
    WIISHADER_BLEND_MAP = 0x100000,      // two layers blended by the blend map (map 6)
    WIISHADER_BLEND_FACTOR = 0x200000,   // two layers blended by the texture-blend factor
    WIISHADER_SINGLE_STAGE = 0x400000,   // a single-stage recipe
    WIISHADER_BUMP = 0x800000,           // bump mapping allowed
    WIISHADER_USES_PIPE = 0x80000000,    // without it the shader draws nothing
};

// A texture-coordinate generator: type, source, matrix and post-matrix (0: none;
// else bit 7 normalises first and bits 0-6 are the post-matrix's number).
struct WiiPipeTexCoord
{
    uint8_t typ, src, mtx, mtxpt;
};

// A combiner operation: op, bias, scale with bit 7 the clamp, output register.
struct WiiPipeOp
{
    uint8_t op, bias, scaleClamp, outReg;
};

// The alpha part of a combiner stage; kasel -1: no constant.
struct WiiPipeAlpha
{
    uint8_t a, b, c, d;
    int8_t kasel;
    uint8_t opIdx;
    uint8_t pad[2];
};

// A combiner stage: colour inputs, constant (-1: none), the coordinate slot of
// the logical mapping and the map (0xFF: none; then no coordinate either), the
// texture swap table, the colour channel (0 or 1) and the operation and alpha
// recipe by index.
struct WiiPipeTevStage
{
    uint8_t a, b, c, d;
    int8_t kcsel;
    uint8_t coordIdx, texmap, texswap, litChannel, opIdx, alphaIdx, pad;
};

inline constexpr int kWiiPipeTexCoordCount = 15;
inline constexpr int kWiiPipeOpCount = 10;
inline constexpr int kWiiPipeAlphaCount = 19;
inline constexpr int kWiiPipeTevStageCount = 86;
// The tables, of the counts above.
extern const WiiPipeTexCoord* const s_wiiPipeTexCoord;
extern const WiiPipeOp* const s_wiiPipeOp;
extern const WiiPipeAlpha* const s_wiiPipeAlpha;
extern const WiiPipeTevStage* const s_wiiPipeTevStage;

// Logical coordinates of the mapping (texMapping): the three map groups, the
// light kit's normal, the light bump pair, the environment normal, the
// environment bump pair and the dual-paraboloid pair.
enum WiiPipeCoord
{
    WIICOORD_MAP0 = 0,
    WIICOORD_MAP1 = 1,
    WIICOORD_MAP2 = 2,
    WIICOORD_KIT_NORMAL = 3,
    WIICOORD_LIGHT_BUMP0 = 4,
    WIICOORD_LIGHT_BUMP1 = 5,
    WIICOORD_ENV_NORMAL = 6,
    WIICOORD_ENV_BUMP0 = 7,
    WIICOORD_ENV_BUMP1 = 8,
    WIICOORD_PARABOLOID_FRONT = 9,
    WIICOORD_PARABOLOID_BACK = 10,
    WIICOORD_COUNT = 12,
};

class WiiPipeConfig
{
public:
    static constexpr int kMaxTexCoords = 8;
    static constexpr int kMaxTevStages = 8;
    static constexpr uint8_t kNoCoord = 0xFF; // a coordinate that found no generator

    // Choose the generators and the stages; called together when the inputs
    // changed. Flags that would need more than eight of either keep the first
    // eight and say so (once per flags value).
    void InitTexCoords(unsigned flags, uint8_t uvMapping, int8_t envCount);
    void InitShader(unsigned flags, int8_t diffuseType, int8_t diffuseType1, int8_t lightMapCount, int8_t envCount);

    // Send the choice, in this order, right after choosing.
    void ApplyTexCoords() const;
    void ApplyShader() const;
    void ApplyTevOrder() const;
    // Switches the indirect bump stage off.
    void ResetIndirect();

    uint8_t texCoordCount = 0;
    uint8_t tevStageCount = 0;
    uint8_t lightChannelCount = 1;
    int8_t bumpMapStage = -1; // the first of the three indirect bump stages, -1: none
    uint8_t texCoord[kMaxTexCoords] = {};  // generators, by s_wiiPipeTexCoord index
    uint8_t tevStage[kMaxTevStages] = {};  // stages, by s_wiiPipeTevStage index
    uint8_t texMapping[WIICOORD_COUNT] = {}; // logical coordinate to hardware coordinate

private:
    uint8_t AddTexCoord(uint8_t generator);
    void AddStage(int stage);

    bool texCoordsClipped_ = false, stagesClipped_ = false;
};

extern WiiPipeConfig s_curConfig;

// Which bump kind the flags ask for (at most one): the environment's with an
// environment map of one texture, else the light kit's.
void WiiHasBump(bool& bumpLight, bool& bumpEnv, unsigned flags, int8_t envCount);

} // namespace Graphics
