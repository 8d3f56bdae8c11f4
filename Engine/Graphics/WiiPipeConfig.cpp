// The combiner recipes of the generic shaders: the four tables and the choice
// of generators and stages from the shader flags, the diffuse textures' file
// types and the light-map and environment texture counts.
#include "Engine/Graphics/WiiPipeConfig.h"

#include "Platform/GX/GX.h"
#include "Platform/OS/OS.h"

#include <iterator>

namespace Graphics {

// The four tables, with short names of the combiner inputs so that they read
// as the recipes do.
namespace WiiPipeTables {

namespace cc {
// The combiner computes (d + (1 - c) a + c b + bias) x scale for each stage, and the tables list
// a, b, c, d in that order. So ZERO, TEXC, RASC, ZERO is texture times vertex colour, and with
// CPREV as d the previous result is added to that.
constexpr uint8_t CPREV = GX_CC_CPREV, C0 = GX_CC_C0, C1 = GX_CC_C1, C2 = GX_CC_C2, A0 = GX_CC_A0;
constexpr uint8_t TEXC = GX_CC_TEXC, TEXA = GX_CC_TEXA, RASC = GX_CC_RASC, RASA = GX_CC_RASA;
constexpr uint8_t ONE = GX_CC_ONE, KONST = GX_CC_KONST, ZERO = GX_CC_ZERO;
} // namespace cc

namespace ca {
constexpr uint8_t APREV = GX_CA_APREV, A0 = GX_CA_A0, A2 = GX_CA_A2, TEXA = GX_CA_TEXA, RASA = GX_CA_RASA;
constexpr uint8_t KONST = GX_CA_KONST, ZERO = GX_CA_ZERO;
} // namespace ca

// The selections are signed so that -1 can mean none: ApplyShader then makes no selection call,
// which is right only for a row without a KONST input. A row that gains KONST must get a selection
// as well.
constexpr int8_t NOK = -1; // no constant selection
constexpr int8_t K0 = GX_TEV_KCSEL_K0, K1 = GX_TEV_KCSEL_K1, K2_R = GX_TEV_KCSEL_K2_R;
constexpr int8_t KA_ONE = GX_TEV_KASEL_1, K0_A = GX_TEV_KASEL_K0_A, K1_A = GX_TEV_KASEL_K1_A;
constexpr int8_t K1_R = GX_TEV_KASEL_K1_R, KA2_R = GX_TEV_KASEL_K2_R;
// ApplyTevOrder turns this into a null map and a null coordinate together, so the coordinate slot
// of such a row is ignored.
constexpr uint8_t NOMAP = 0xFF;

// Shares a byte with the post-transform matrix row, which therefore has to fit in seven bits. For
// example 0x80 | 73 is 201, and ApplyTexCoords takes it apart into normalise on, row 73.
constexpr uint8_t kPostNormalize = 0x80;
// Bit 7 asks for clamping and the low seven bits hold the scale; ApplyShader separates them with
// 0x7F and 0x80.
constexpr uint8_t kScale1 = 0x80 | GX_CS_SCALE_1, kScale2 = 0x80 | GX_CS_SCALE_2; // clamped

// Fields are type, source, matrix and post-transform byte, where a post-transform byte of 0 stands
// for the identity. InitTexCoords picks rows by literal number, so rows may not be reordered. Rows
// 12 to 14 repeat rows 0 to 2 with a post matrix, and the normal, binormal and tangent rows are
// normalised before their post matrix.
constexpr WiiPipeTexCoord kTexCoord[kWiiPipeTexCoordCount] = {
    {GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0},
    {GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, 0},
    {GX_TG_MTX2x4, GX_TG_TEX2, GX_IDENTITY, 0},
    {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, kPostNormalize | 73},
    {GX_TG_MTX3x4, GX_TG_BINRM, GX_TEXMTX0, kPostNormalize | 85},
    {GX_TG_MTX3x4, GX_TG_TANGENT, GX_TEXMTX0, kPostNormalize | 85},
    {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, kPostNormalize | 76},
    {GX_TG_MTX3x4, GX_TG_BINRM, GX_TEXMTX0, kPostNormalize | 88},
    {GX_TG_MTX3x4, GX_TG_TANGENT, GX_TEXMTX0, kPostNormalize | 88},
    {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, kPostNormalize | 79},
    {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, kPostNormalize | 82},
    {0, 0, 0, 0}, // never chosen
    {GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 64},
    {GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, 67},
    {GX_TG_MTX2x4, GX_TG_TEX2, GX_IDENTITY, 70},
};

// Operation, bias, scale with clamp bit, output register. Outside rows 2 and 3, an even row and
// the odd row after it differ only in doubling. Row 3 subtracts: alpha recipe 12 uses it to leave
// K1_R minus the vertex alpha in register 0, so 1 and 0.25 give 0.75.
constexpr WiiPipeOp kOp[kWiiPipeOpCount] = {
    {GX_TEV_ADD, GX_TB_ZERO, kScale1, GX_TEVPREV}, {GX_TEV_ADD, GX_TB_ZERO, kScale2, GX_TEVPREV},
    {GX_TEV_ADD, GX_TB_ZERO, kScale1, GX_TEVREG0}, {GX_TEV_SUB, GX_TB_ZERO, kScale1, GX_TEVREG0},
    {GX_TEV_ADD, GX_TB_ZERO, kScale1, GX_TEVREG0}, {GX_TEV_ADD, GX_TB_ZERO, kScale2, GX_TEVREG0},
    {GX_TEV_ADD, GX_TB_ZERO, kScale1, GX_TEVREG1}, {GX_TEV_ADD, GX_TB_ZERO, kScale2, GX_TEVREG1},
    {GX_TEV_ADD, GX_TB_ZERO, kScale1, GX_TEVREG2}, {GX_TEV_ADD, GX_TB_ZERO, kScale2, GX_TEVREG2},
};

// Inputs a, b, c, d, constant selection and operation row. Alpha has its own operation row, so a
// stage can send colour to one register and alpha to another: stage 22 puts colour in register 1
// while recipe 9 leaves alpha in the previous-result register. Recipe 3 has c = 0 and so adds
// APREV and RASA; recipe 17 blends from A0 to A2 by the texture alpha.
constexpr WiiPipeAlpha kAlpha[kWiiPipeAlphaCount] = {
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::ZERO, NOK, 0, {}},     // 0
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::KONST, KA_ONE, 0, {}}, // 1
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::RASA, NOK, 0, {}},     // 2
    {ca::APREV, ca::ZERO, ca::ZERO, ca::RASA, NOK, 0, {}},    // 3
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::APREV, NOK, 0, {}},    // 4
    {ca::ZERO, ca::TEXA, ca::RASA, ca::ZERO, NOK, 0, {}},     // 5
    {ca::ZERO, ca::TEXA, ca::APREV, ca::ZERO, NOK, 0, {}},    // 6
    {ca::ZERO, ca::TEXA, ca::RASA, ca::APREV, NOK, 0, {}},    // 7
    {ca::ZERO, ca::TEXA, ca::KONST, ca::APREV, K0_A, 0, {}},  // 8
    {ca::ZERO, ca::TEXA, ca::KONST, ca::ZERO, K1_A, 0, {}},   // 9
    {ca::ZERO, ca::TEXA, ca::KONST, ca::RASA, K0_A, 0, {}},   // 10
    {ca::ZERO, ca::TEXA, ca::KONST, ca::RASA, K1_A, 0, {}},   // 11
    {ca::RASA, ca::ZERO, ca::ZERO, ca::KONST, K1_R, 3, {}},   // 12
    {ca::ZERO, ca::TEXA, ca::RASA, ca::ZERO, NOK, 4, {}},     // 13
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::KONST, KA_ONE, 4, {}}, // 14
    {ca::ZERO, ca::TEXA, ca::RASA, ca::ZERO, NOK, 8, {}},     // 15
    {ca::ZERO, ca::ZERO, ca::ZERO, ca::KONST, KA_ONE, 8, {}}, // 16
    {ca::A0, ca::A2, ca::TEXA, ca::ZERO, NOK, 0, {}},         // 17
    {ca::A0, ca::A2, ca::KONST, ca::ZERO, KA2_R, 0, {}},      // 18
};

// a, b, c, d, constant, coordinate slot, map, texture swap, channel, operation, alpha.
constexpr WiiPipeTevStage kTevStage[kWiiPipeTevStageCount] = {
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::RASC, NOK, 0, NOMAP, 0, 0, 0, 2, 0},   // 0
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::RASC, NOK, 0, NOMAP, 0, 0, 1, 2, 0},   // 1
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 0, 0, 0},       // 2
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 1, 0, 0},       // 3
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 0, 5, 0},       // 4
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 1, 5, 0},       // 5
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 4, 14, 0},      // 6
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 5, 14, 0},      // 7
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 4, 13, 0},      // 8
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 5, 13, 0},      // 9
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C0, NOK, 0, 1, 0, 0, 4, 13, 0},        // 10
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C0, NOK, 0, 1, 0, 0, 4, 14, 0},        // 11
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 5, 0, 0, 8, 16, 0},      // 12
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 5, 0, 0, 9, 16, 0},      // 13
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 4, 0, 0, 8, 15, 0},      // 14
    {cc::ZERO, cc::TEXC, cc::RASC, cc::ZERO, NOK, 0, 4, 0, 0, 9, 15, 0},      // 15
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C2, NOK, 0, 5, 0, 0, 8, 15, 0},        // 16
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C2, NOK, 0, 5, 0, 0, 8, 16, 0},        // 17
    {cc::ZERO, cc::ONE, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 4, 0, 0},        // 18
    {cc::ZERO, cc::ONE, cc::RASC, cc::ZERO, NOK, 0, 0, 0, 0, 5, 0, 0},        // 19
    {cc::ZERO, cc::ONE, cc::RASC, cc::ZERO, NOK, 0, 5, 0, 0, 0, 2, 0},        // 20
    {cc::ZERO, cc::ONE, cc::RASC, cc::ZERO, NOK, 0, 5, 0, 0, 1, 2, 0},        // 21
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 3, 7, 0, 0, 6, 9, 0},       // 22
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 3, 7, 0, 0, 0, 11, 0},      // 23
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 3, 7, 0, 0, 1, 11, 0},      // 24
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 1, 2, 0, 0, 6, 0, 0},       // 25
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 1, 2, 0, 0, 0, 2, 0},       // 26
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 1, 2, 0, 0, 1, 2, 0},       // 27
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 3, 7, 0, 1, 0, 9, 0},       // 28
    {cc::ZERO, cc::TEXC, cc::KONST, cc::RASC, K0, 3, 7, 0, 1, 1, 9, 0},       // 29
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::RASC, NOK, 1, 2, 0, 0, 6, 4, 0},      // 30
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::RASC, NOK, 1, 2, 0, 0, 0, 3, 0},      // 31
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::RASC, NOK, 1, 2, 0, 0, 1, 3, 0},      // 32
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::CPREV, NOK, 1, 3, 0, 0, 0, 8, 0},      // 33
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::ZERO, NOK, 4, 7, 0, 0, 0, 0, 0},       // 34
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::ZERO, NOK, 5, 7, 0, 0, 0, 0, 0},       // 35
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 0, 4, 0},         // 36
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 1, 4, 0},         // 37
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 0, 7, 0},         // 38
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 1, 7, 0},         // 39
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::CPREV, NOK, 0, 1, 0, 0, 0, 7, 0},      // 40
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::ZERO, NOK, 0, 1, 0, 0, 0, 4, 0},      // 41
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::ZERO, NOK, 0, 1, 0, 0, 1, 4, 0},      // 42
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::ZERO, NOK, 0, 1, 0, 0, 0, 7, 0},      // 43
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::ZERO, NOK, 0, 1, 0, 0, 1, 7, 0},      // 44
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 4, 13, 0},        // 45
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 5, 13, 0},        // 46
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 4, 13, 0},        // 47
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 5, 13, 0},        // 48
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C0, NOK, 0, 1, 0, 0, 4, 13, 0},        // 49
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C0, NOK, 0, 1, 0, 0, 4, 14, 0},        // 50
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 5, 0, 0, 8, 15, 0},        // 51
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 5, 0, 0, 9, 15, 0},        // 52
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 4, 0, 0, 8, 15, 0},        // 53
    {cc::ZERO, cc::TEXC, cc::C1, cc::ZERO, NOK, 0, 4, 0, 0, 9, 15, 0},        // 54
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C2, NOK, 0, 5, 0, 0, 8, 15, 0},        // 55
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::C2, NOK, 0, 5, 0, 0, 8, 16, 0},        // 56
    {cc::ZERO, cc::ONE, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 4, 0, 0},          // 57
    {cc::ZERO, cc::ONE, cc::C1, cc::ZERO, NOK, 0, 0, 0, 0, 5, 0, 0},          // 58
    {cc::ZERO, cc::ONE, cc::C1, cc::ZERO, NOK, 0, 5, 0, 0, 0, 2, 0},          // 59
    {cc::ZERO, cc::ONE, cc::C1, cc::ZERO, NOK, 0, 5, 0, 0, 1, 2, 0},          // 60
    {cc::ZERO, cc::TEXC, cc::RASC, cc::CPREV, NOK, 6, 4, 0, 0, 0, 4, 0},      // 61
    {cc::ZERO, cc::TEXC, cc::RASC, cc::CPREV, NOK, 6, 4, 0, 0, 1, 4, 0},      // 62
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::CPREV, NOK, 6, 4, 0, 0, 0, 4, 0},     // 63
    {cc::ZERO, cc::TEXC, cc::CPREV, cc::CPREV, NOK, 6, 4, 0, 0, 1, 4, 0},     // 64
    {cc::ZERO, cc::TEXC, cc::C1, cc::CPREV, NOK, 6, 4, 0, 0, 0, 4, 0},        // 65
    {cc::ZERO, cc::TEXC, cc::C1, cc::CPREV, NOK, 6, 4, 0, 0, 1, 4, 0},        // 66
    {cc::ZERO, cc::TEXC, cc::KONST, cc::CPREV, K1, 6, 4, 0, 0, 0, 4, 0},      // 67
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::CPREV, NOK, 7, 4, 0, 0, 0, 4, 0},      // 68
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::CPREV, NOK, 8, 4, 0, 0, 0, 4, 0},      // 69
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::CPREV, NOK, 2, 6, 0, 0, 0, 6, 0},      // 70
    {cc::C0, cc::C2, cc::TEXC, cc::ZERO, NOK, 2, 6, 0, 0, 0, 4, 0},           // 71
    {cc::ZERO, cc::TEXC, cc::RASA, cc::CPREV, NOK, 9, 4, 0, 1, 2, 12, 0},     // 72
    {cc::ZERO, cc::TEXC, cc::A0, cc::C0, NOK, 10, 5, 0, 0, 0, 4, 0},          // 73
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::ZERO, NOK, 0, 6, 2, 0, 0, 5, 0},       // 74
    {cc::C0, cc::C2, cc::TEXC, cc::ZERO, NOK, 2, 6, 2, 0, 0, 17, 0},          // 75
    {cc::C0, cc::C2, cc::KONST, cc::ZERO, K2_R, 0, NOMAP, 0, 0, 0, 18, 0},    // 76
    {cc::ZERO, cc::RASC, cc::TEXA, cc::ZERO, NOK, 0, 0, 0, 0, 0, 5, 0},       // 77
    {cc::ZERO, cc::RASC, cc::TEXA, cc::ZERO, NOK, 0, 1, 0, 0, 0, 5, 0},       // 78
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 0, 0, 0, 0, 0, 0, 0},       // 79
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 0, 1, 0, 0, 0, 0, 0},       // 80
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 1, 2, 0, 0, 0, 0, 0},       // 81
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 1, 6, 0, 0, 0, 0, 0},       // 82
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 0, 6, 0, 0, 0, 0, 0},       // 83
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXC, NOK, 0, 5, 0, 0, 0, 0, 0},       // 84
    {cc::ZERO, cc::ZERO, cc::ZERO, cc::TEXA, NOK, 0, 5, 0, 0, 0, 0, 0},       // 85
};

} // namespace WiiPipeTables

// A configuration stores only byte indices, and the Apply calls look the rows up through these
// pointers. The row numbers written in InitTexCoords and InitShader are thus tied to the table
// order.
const WiiPipeTexCoord* const s_wiiPipeTexCoord = WiiPipeTables::kTexCoord;
const WiiPipeOp* const s_wiiPipeOp = WiiPipeTables::kOp;
const WiiPipeAlpha* const s_wiiPipeAlpha = WiiPipeTables::kAlpha;
const WiiPipeTevStage* const s_wiiPipeTevStage = WiiPipeTables::kTevStage;

WiiPipeConfig s_curConfig;

namespace {

// Says once per flags value that a recipe was cut to the hardware's eight.
void ReportPipeOverflow(const char* what, unsigned flags)
{
    // The flags alone are the key, so a value already reported for generators is not reported
    // again for stages.
    static unsigned reported[16];
    static int reportedCount = 0;
    for (int i = 0; i < reportedCount; ++i)
    {
        if (reported[i] == flags)
            return;
    }
    // Keeps the write inside the array; a value that finds it full is printed but not remembered.
    if (reportedCount < int(std::size(reported)))
        reported[reportedCount++] = flags;
    OSReport("Graphics: shader flags 0x%08x need more than %d %s; the last ones are left out\n", flags,
             WiiPipeConfig::kMaxTevStages, what);
}

} // namespace

// Decides which lookup the bump map disturbs; at most one result is true. InitTexCoords and
// InitShader both ask here with the flags and environment count, and must be given the same ones,
// or the stages would look up coordinates that were never generated.
void WiiHasBump(bool& bumpLight, bool& bumpEnv, unsigned flags, int8_t envCount)
{
    bumpLight = bumpEnv = false;
    if (!(flags & WIISHADER_BUMP))
        return;
    // A single environment texture wins over the light kit. With bump, environment and light-kit
    // flags all set, envCount 1 gives bumpEnv, while envCount 2 falls through to bumpLight.
    if ((flags & WIISHADER_ENV_MAP) && envCount == 1)
        bumpEnv = true;
    else if (flags & WIISHADER_LIGHT_KIT)
        bumpLight = true;
}

// Appends a generator and returns the slot it got, which the caller stores in texMapping. When the
// slots are full it returns kNoCoord and notes the loss, so that InitTexCoords can report once at
// its end.
uint8_t WiiPipeConfig::AddTexCoord(uint8_t generator)
{
    if (texCoordCount == kMaxTexCoords)
    {
        texCoordsClipped_ = true;
        return kNoCoord;
    }
    texCoord[texCoordCount] = generator;
    return texCoordCount++;
}

// Appends a row of the stage table. Its position becomes the hardware stage number, so the order
// of calls is the order of evaluation and a stage can read only what earlier ones wrote. A stage
// that does not fit is dropped and noted for the report.
void WiiPipeConfig::AddStage(int stage)
{
    if (tevStageCount == kMaxTevStages)
    {
        stagesClipped_ = true;
        return;
    }
    tevStage[tevStageCount++] = static_cast<uint8_t>(stage);
}

// Builds the generator list and the map from coordinate names to slots. The low two bits of
// uvMapping count the UV sets, and the next three pairs give the slot for maps 0, 1 and 2. For
// example 0x12 means two sets, map 0 on slot 0, map 1 on slot 1 and map 2 on slot 0.
void WiiPipeConfig::InitTexCoords(unsigned flags, uint8_t uvMapping, int8_t envCount)
{
    texCoordCount = 0;
    texCoordsClipped_ = false;
    for (uint8_t& m : texMapping)
        m = 0;
    const int uvSets = uvMapping & 3;
    // The UV sets go in first so that slot number and set number agree; the slots packed in
    // uvMapping rely on that. The matrix flags change the generator row but not the slot.
    if (uvSets >= 1)
        AddTexCoord((flags & WIISHADER_UV0_MATRIX) ? 12 : 0);
    if (uvSets >= 2)
        AddTexCoord((flags & WIISHADER_UV1_MATRIX) ? 13 : 1);
    if (uvSets >= 3)
        AddTexCoord(2);
    texMapping[WIICOORD_MAP0] = (uvMapping >> 2) & 3;
    texMapping[WIICOORD_MAP1] = (uvMapping >> 4) & 3;
    texMapping[WIICOORD_MAP2] = (uvMapping >> 6) & 3;
    // Replaces the slot just unpacked for map 2 with a generator of its own on the third UV set,
    // so it has to follow the unpacking.
    if (flags & WIISHADER_UNIT_LOOKUP)
        texMapping[WIICOORD_MAP2] = AddTexCoord(2);
    bool bumpLight, bumpEnv;
    WiiHasBump(bumpLight, bumpEnv, flags, envCount);
    // The light kit is looked up by the normal. With bump, generators from the binormal and
    // tangent come first, for the two set-up stages 34 and 35. When slots run out it is the later
    // additions that are lost.
    if (flags & WIISHADER_LIGHT_KIT)
    {
        if (bumpLight)
        {
            texMapping[WIICOORD_LIGHT_BUMP0] = AddTexCoord(4);
            texMapping[WIICOORD_LIGHT_BUMP1] = AddTexCoord(5);
        }
        texMapping[WIICOORD_KIT_NORMAL] = AddTexCoord(3);
    }
    if (flags & WIISHADER_ENV_MAP)
    {
        // Two environment textures get one generator each, both from the normal but through
        // different post matrices. WiiHasBump gives bumpEnv only for a count of 1, so no bump
        // generators are needed here.
        if (envCount == 2)
        {
            texMapping[WIICOORD_PARABOLOID_FRONT] = AddTexCoord(9);
            texMapping[WIICOORD_PARABOLOID_BACK] = AddTexCoord(10);
        }
        else
        {
            if (bumpEnv)
            {
                texMapping[WIICOORD_ENV_BUMP0] = AddTexCoord(7);
                texMapping[WIICOORD_ENV_BUMP1] = AddTexCoord(8);
            }
            texMapping[WIICOORD_ENV_NORMAL] = AddTexCoord(6);
        }
    }
    if (texCoordsClipped_)
        ReportPipeOverflow("texture-coordinate generators", flags);
}

// Chooses the stages. By the rows picked below, diffuse type 0 takes colour and alpha from map 0;
// type 1 takes alpha from map 1 instead; type 2 multiplies in the colour of map 1; type 3 does
// that and takes alpha from map 1 too. t0 is the type of the first layer and t1 of the second.
void WiiPipeConfig::InitShader(unsigned flags, int8_t t0, int8_t t1, int8_t lightMapCount, int8_t envCount)
{
    tevStageCount = 0;
    stagesClipped_ = false;
    lightChannelCount = 1;
    bool bumpLight, bumpEnv;
    WiiHasBump(bumpLight, bumpEnv, flags, envCount);
    // Has to run before bumpMapStage is set again below: it needs the previous recipe's value to
    // return those hardware stages to direct lookups. This makes InitShader issue graphics calls,
    // not just fill in fields.
    ResetIndirect();

    if (flags & WIISHADER_SINGLE_STAGE)
    {
        // Texture alpha times vertex colour, taken from map 1 for the types that keep their alpha
        // there and otherwise from map 0. The early return leaves out bump, layers and
        // environment.
        if (!(flags & WIISHADER_DIFFUSE))
            AddStage(0);
        else
            AddStage(t0 == 1 || t0 == 3 ? 78 : 77);
        return;
    }

    // The doubling of the recipe, and where an environment map of one texture
    // takes it instead of the base stages.
    const unsigned litMask = (flags & WIISHADER_DOUBLE_NO_VTXCOLOR) ? 0x302u : 0x342u;
    // base is added to a row number to reach its doubled neighbour, so rows used this way must
    // stay in pairs, plain then doubled.
    const int base = (flags & litMask) != 0 ? 1 : 0;
    int d = base, e = 0;
    if ((flags & WIISHADER_ENV_MAP) && !(flags & WIISHADER_ENV_ADD_KONST) && envCount == 1)
    {
        // Moves the doubling to the environment stage so that it covers the sum and clamps last. A
        // base of 0.3 plus an environment part of 0.1 gives 0.8 this way, but 0.7 if only the base
        // were doubled.
        d = 0;
        e = base;
    }

    if (bumpLight)
    {
        // Bump needs three consecutive stages: two that gather the offsets and a third that does
        // the displaced lookup. In the light-kit branches below the next stage added is the one
        // reading map 7, so nothing may be added in between.
        bumpMapStage = static_cast<int8_t>(tevStageCount);
        AddStage(34);
        AddStage(35);
    }

    // The flags fall into three exclusive cases: no texture (kindA), texture with light map or
    // light kit (kindC), and texture with vertex colour alone. The case also picks the environment
    // stage further down. A blend factor without a diffuse texture or blend map stays in the first
    // case and adds no layers.
    const bool lit = (flags & WIISHADER_VERTEX_LIT) && (flags & WIISHADER_LIGHT_KIT);
    const bool textured = (flags & WIISHADER_DIFFUSE) || (flags & WIISHADER_BLEND_MAP);
    const bool kindA = !textured;
    const bool kindC = textured && (flags & (WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT));
    const bool layers = flags & (WIISHADER_BLEND_MAP | WIISHADER_BLEND_FACTOR);
    // Two layers: a first and a second layer of stages, then their blend.
    auto addLayers = [&](int firstT1, int firstOther, int firstNoDiffuse, int secondT1, int secondOther,
                         int secondNoLayer) {
        // The first layer's colour goes to register 0. In the row groups passed in, offsets 0 and
        // 1 are the plain and doubled colour stage, 2 takes alpha from the separate alpha map, and
        // 3 sets alpha to one.
        if (flags & WIISHADER_DIFFUSE)
        {
            if (t0 == 1)
            {
                AddStage(firstT1 + d);
                AddStage(firstT1 + 2);
            }
            else
            {
                AddStage(firstOther + d);
                if (t1 == 1)
                    AddStage(firstT1 + 3);
            }
        }
        else
        {
            AddStage(firstNoDiffuse + d);
        }
        // With a second layer its colour goes to register 2, leaving register 0 intact for the
        // blend. Type 1 reads colour from map 4 and alpha from map 5; other types read colour from
        // map 5.
        if (flags & WIISHADER_SECOND_LAYER)
        {
            if (t1 == 1)
            {
                AddStage(secondT1 + d);
                AddStage(secondT1 + 2);
            }
            else
            {
                AddStage(secondOther + d);
                if (t0 == 1)
                    AddStage(secondT1 + 3);
            }
        }
        else
        {
            AddStage(secondNoLayer + d);
        }
        // Blends register 0 towards register 2 by the blend map or by the constant K2_R: 0.2 and
        // 0.8 at a factor of 0.25 give 0.35. Row 75 blends alpha as well and is taken when either
        // layer has a separate alpha map; row 71 passes the previous alpha on.
        if (flags & WIISHADER_BLEND_MAP)
            AddStage(t0 == 1 || t1 == 1 ? 75 : 71);
        else
            AddStage(76);
    };

    if (kindA)
    {
        if (flags & WIISHADER_BASE_STAGE)
        {
            AddStage(74);
        }
        else if (lit)
        {
            // The kit stage leaves its result in the previous-result register, where the next
            // stage multiplies it by the light map and adds the vertex colour. Rows 28 and 29 read
            // the second colour channel, hence the channel count of 2.
            AddStage(28 + base);
            AddStage(31 + d);
            lightChannelCount = 2;
        }
        else if (flags & WIISHADER_LIGHT_KIT)
        {
            AddStage(23 + d);
        }
        else if (flags & WIISHADER_VERTEX_LIT)
        {
            AddStage(26 + d);
        }
        else
        {
            AddStage(d);
        }
    }
    else if (kindC)
    {
        // Lighting goes to register 1 first.
        if (lit)
        {
            AddStage(28 + base);
            AddStage(30);
            lightChannelCount = 2;
        }
        else if (flags & WIISHADER_LIGHT_KIT)
        {
            AddStage(22);
        }
        else
        {
            AddStage(25);
        }
        // Multiplies the diffuse texture by the light in register 1. The lighting stages left
        // their alpha in APREV, and rows 38 and 39 add texture alpha times vertex alpha to it.
        // Rows 36 and 37 only pass it on, for types whose alpha comes from map 1.
        if (!layers)
            AddStage(t0 == 0 || t0 == 2 ? 38 + d : 36 + d);
        else
            addLayers(47, 45, 57, 53, 51, 59);
    }
    else
    {
        // The same layout of row groups as in the lit case, but these rows multiply by the vertex
        // colour instead of register 1.
        if (layers)
            addLayers(8, 6, 18, 14, 12, 20);
        else
            AddStage(t0 == 0 || t0 == 2 ? 4 + d : 2 + d);
    }

    // A second diffuse texture of the first one's kind.
    if ((flags & WIISHADER_DIFFUSE) && !layers && tevStageCount > 0)
    {
        if (t0 == 1)
        {
            AddStage(40);
        }
        else if (t0 == 2 || t0 == 3)
        {
            // The last stage is still the diffuse one, added with + d, so subtracting d gives its
            // undoubled row and the doubling moves to the second texture. With 0.8 and 0.5,
            // doubling first would clamp to 1 and end at 0.5; doubling last gives 0.8.
            tevStage[tevStageCount - 1] = static_cast<uint8_t>(tevStage[tevStageCount - 1] - d);
            AddStage((t0 == 2 ? 41 : 43) + d);
        }
    }
    // Passes the colour through and adds the alpha of map 3, times K0_A, to the alpha so far.
    if ((flags & WIISHADER_VERTEX_LIT) && lightMapCount > 1)
        AddStage(33);
    // Multiplies the alpha so far by the alpha of map 6, leaving the colour alone; it comes after
    // the stages that build the base alpha.
    if (flags & WIISHADER_UNIT_LOOKUP)
        AddStage(70);

    if (flags & WIISHADER_ENV_MAP)
    {
        if (envCount == 2)
        {
            // Stage 72 adds the first texture times the second channel's alpha into register 0 and
            // leaves K1_R minus that alpha beside it; stage 73 adds the second texture by that
            // weight. With K1_R at 1 and an alpha of 0.25 the weights are 0.25 and 0.75.
            lightChannelCount = 2;
            AddStage(72);
            AddStage(73);
        }
        else
        {
            if (bumpEnv)
            {
                // Rows 68 and 69 hand colour and alpha on unchanged, because the base is already
                // computed here; rows 34 and 35 can output zero since they come first. The
                // environment stage below is the third of the bump group.
                bumpMapStage = static_cast<int8_t>(tevStageCount);
                AddStage(68);
                AddStage(69);
            }
            // Row 67 tints the environment by K1 and has no doubled form, so the base kept its
            // doubling. The others scale it by the previous colour, register 1 or the vertex
            // colour. Untextured, 0.4 with an environment of 0.5 gives 0.6, and doubled it clamps
            // to 1.
            if (flags & WIISHADER_ENV_ADD_KONST)
                AddStage(67);
            else
                AddStage((kindA ? 63 : kindC ? 65 : 61) + e);
        }
    }

    // A bump group starting at stage 6 would need 9 stages, so with a count of 8 it is cancelled.
    // The field can simply be cleared, as the hardware set-up is made later by the Apply calls.
    if (stagesClipped_)
    {
        // A bump set-up spans three stages; one that lost any of them is left out.
        if (bumpMapStage >= 0 && bumpMapStage + 3 > tevStageCount)
            bumpMapStage = -1;
        ReportPipeOverflow("combiner stages", flags);
    }
}

// Loads the generators and the indirect lookup. It needs both Init calls first: texMapping comes
// from InitTexCoords and bumpMapStage from InitShader.
void WiiPipeConfig::ApplyTexCoords() const
{
    if (bumpMapStage >= 0)
    {
        static const float kBumpMatrix[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
        GXSetIndTexMtx(GX_ITM_0, kBumpMatrix, 0);
        // The bump map, bound as map 5, is read with the coordinates of map 0, whichever slot
        // those were given.
        const uint8_t coord = texMapping[WIICOORD_MAP0];
        GXSetIndTexOrder(GX_INDTEXSTAGE0, coord < kMaxTexCoords ? GXTexCoordID(coord) : GX_TEXCOORD_NULL,
                         GX_TEXMAP5);
        GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    }
    GXSetNumTexGens(texCoordCount);
    for (int i = 0; i < texCoordCount; ++i)
    {
        // The loop index is both slot and hardware coordinate number, which is what texMapping
        // holds.
        const WiiPipeTexCoord& g = s_wiiPipeTexCoord[texCoord[i]];
        GXSetTexCoordGen2(GXTexCoordID(i), GXTexGenType(g.typ), GXTexGenSrc(g.src), g.mtx,
                          (g.mtxpt & WiiPipeTables::kPostNormalize) != 0, g.mtxpt ? uint32_t(g.mtxpt & 0x7F) : uint32_t(GX_PTIDENTITY));
    }
}

void WiiPipeConfig::ApplyShader() const
{
    if (bumpMapStage >= 0)
    {
        // Switches the indirect stage on for this recipe only. ResetIndirect takes it back at the
        // next InitShader, without which later recipes would keep displaced lookups. With no bump
        // nothing is sent here, relying on that reset.
        GXSetNumIndStages(1);
        GXSetTevIndBumpST(GXTevStageID(bumpMapStage), GX_INDTEXSTAGE0, GX_ITM_0);
    }
    GXSetNumChans(lightChannelCount);
    GXSetNumTevStages(tevStageCount);
    for (int i = 0; i < tevStageCount; ++i)
    {
        const GXTevStageID id = GXTevStageID(i);
        const WiiPipeTevStage& s = s_wiiPipeTevStage[tevStage[i]];
        GXSetTevColorIn(id, GXTevColorArg(s.a), GXTevColorArg(s.b), GXTevColorArg(s.c), GXTevColorArg(s.d));
        if (s.kcsel >= 0)
            GXSetTevKColorSel(id, GXTevKColorSel(s.kcsel));
        // The vertex colour always uses swap table 0; only the texture's swap varies by row.
        GXSetTevSwapMode(id, GX_TEV_SWAP0, GXTevSwapSel(s.texswap));
        const WiiPipeOp& op = s_wiiPipeOp[s.opIdx];
        GXSetTevColorOp(id, GXTevOp(op.op), GXTevBias(op.bias), GXTevScale(op.scaleClamp & 0x7F),
                        (op.scaleClamp & 0x80) != 0, GXTevRegID(op.outReg));
        const WiiPipeAlpha& a = s_wiiPipeAlpha[s.alphaIdx];
        GXSetTevAlphaIn(id, GXTevAlphaArg(a.a), GXTevAlphaArg(a.b), GXTevAlphaArg(a.c), GXTevAlphaArg(a.d));
        if (a.kasel >= 0)
            GXSetTevKAlphaSel(id, GXTevKAlphaSel(a.kasel));
        // Taken from the alpha row, not from the stage's own operation, so scale and output
        // register may differ from those of the colour.
        const WiiPipeOp& aop = s_wiiPipeOp[a.opIdx];
        GXSetTevAlphaOp(id, GXTevOp(aop.op), GXTevBias(aop.bias), GXTevScale(aop.scaleClamp & 0x7F),
                        (aop.scaleClamp & 0x80) != 0, GXTevRegID(aop.outReg));
    }
}

void WiiPipeConfig::ApplyTevOrder() const
{
    for (int i = 0; i < tevStageCount; ++i)
    {
        const WiiPipeTevStage& s = s_wiiPipeTevStage[tevStage[i]];
        const bool noMap = s.texmap == WiiPipeTables::NOMAP;
        // coordIdx names a purpose, not a slot; the mapping from InitTexCoords turns it into the
        // slot generated for this recipe. The same stage row therefore works with different UV
        // layouts.
        const uint8_t coord = noMap ? kNoCoord : texMapping[s.coordIdx];
        // A generator that found no slot ends up as a null coordinate here rather than as an index
        // out of range.
        GXSetTevOrder(GXTevStageID(i), coord < kMaxTexCoords ? GXTexCoordID(coord) : GX_TEXCOORD_NULL,
                      noMap ? uint32_t(GX_TEXMAP_NULL) : s.texmap,
                      s.litChannel ? GX_COLOR1A1 : GX_COLOR0A0);
    }
}

// Undoes the set-up of ApplyShader for the recipe still recorded in bumpMapStage, covering the
// same three stages. Clearing the field at the end makes a second call do nothing.
void WiiPipeConfig::ResetIndirect()
{
    if (bumpMapStage < 0)
        return;
    GXSetNumIndStages(0);
    for (int k = 0; k < 3; ++k)
        GXSetTevDirect(GXTevStageID(bumpMapStage + k));
    bumpMapStage = -1;
}

} // namespace Graphics
