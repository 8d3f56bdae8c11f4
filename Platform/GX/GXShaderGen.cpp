// Generation of the GL programs of a pipe configuration. The code mirrors the
// CPU reference (GXReferenceVertex.cpp, GXReference.cpp and GXTevMath.h) step
// for step, so that both agree within one step per channel.
#include "Platform/GX/GXShaderGen.h"
#include "Platform/GX/GXTevMath.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace GX {
namespace {

// Writes the GLSL of a pipe configuration as text and packs the draw-time values that GLSL reads.
// GenerateShaders depends on the Config alone, while FillUniforms supplies matrices, lights,
// registers and references from the Pipe. The helpers append to one string, so their call order is
// the order of the GLSL: lighting before texture generation, indirect lookups before the combiner
// stages, and alpha compare before fog. Both stages ask QIsOne for the width of a varying, which
// keeps their interfaces equal. A piece formatted here must fit 1024 bytes with its terminator;
// longer fixed text is added with += instead.
void Append(std::string& s, const char* fmt, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    s += buffer;
}

// Both stages paste this same block, and FillUniforms must write its members with the same order
// and sizes. Every member is built from four-component vectors, so under std140 each array element
// takes 16 bytes and no hidden padding appears between members.
const char* const kUniformBlock = R"(layout(std140) uniform GXBlock
{
    vec4 posMtx[64];
    vec4 nrmMtx[32];
    vec4 postMtx[64];
    vec4 proj[4];
    vec4 viewport;
    vec4 depthInfo;
    ivec4 texGen[8];
    vec4 lightColor[8];
    vec4 lightPos[8];
    vec4 lightDir[8];
    vec4 lightA[8];
    vec4 lightK[8];
    ivec4 chanAmb[2];
    ivec4 chanMat[2];
    ivec4 tevReg[4];
    ivec4 kColor[4];
    ivec4 misc;
    vec4 fogInfo;
    ivec4 fogColor;
    vec4 fogAdj[3];
    vec4 indMtx[6];
    vec4 texSize[8];
    ivec4 pixelInfo;
    ivec4 chanLights;
    vec4 zPlane;
};
)";

bool Has(const Config& c, int attr)
{
    return (c.attrMask & (1u << attr)) != 0;
}

// A row of the position and texture matrix memory, and of the normal matrix
// memory: the uniform block's, or in a palette draw the vertex's own memory.
std::string PosRow(const Config& c, const char* row)
{
    // `row` is GLSL text, not a number, so an expression can be passed: "pn + 1" becomes posMtx[pn
    // + 1] or palettePos(pn + 1).
    return c.matrixPalettes ? std::string("palettePos(") + row + ")" : std::string("posMtx[") + row + "]";
}

std::string NrmRow(const Config& c, const char* row)
{
    return c.matrixPalettes ? std::string("paletteNrm(") + row + ")" : std::string("nrmMtx[") + row + "]";
}

// True when generator `g` makes q = 1 at every vertex: its interpolated q is
// 1, and a divide by it could only add rounding.
bool QIsOne(const Config& c, int g)
{
    const TexGenConfig& tg = c.texGen[g];
    if (tg.type == GX_TG_SRTG)
        return true;
    if (tg.type >= GX_TG_BUMP0)
    {
        const int src = BumpTexGenSource(tg, g);
        // A copied coordinate has q = 1 exactly when its source has, so the question is passed on
        // to the source generator.
        return src == g || QIsOne(c, src); // the first generator keeps its start value, q = 1
    }
    // Normalising divides the 1 as well: (3, 4, 1) becomes about (0.59, 0.78, 0.20). A post matrix
    // computes q from its own third row. Either one makes q vary, so the divide is then needed.
    return tg.type == GX_TG_MTX2x4 && !tg.normalize && !tg.post;
}

// The generators' coordinates passed from the vertex to the pixel stage: s
// and t alone where q is 1.
void TexVaryings(std::string& s, const Config& c, const char* direction)
{
    for (int g = 0; g < c.numTexGens; ++g)
        Append(s, "%s vec%d vTex%d;\n", direction, QIsOne(c, g) ? 2 : 3, g);
}

// --- Vertex stage ------------------------------------------------------------------

void LightingCode(std::string& s, const Config& c, int chan, bool alpha)
{
    const ChanConfig& ch = c.chan[alpha ? 2 + chan : chan];
    const char* sw = alpha ? "a" : "rgb";
    const char* type = alpha ? "float" : "vec3";
    // The emitted code sits in its own braces, so the names mat, lit and the light loop can be
    // repeated for the colour and the alpha of both channels without clashing.
    Append(s, "    {\n        %s mat = %s.%s;\n", type,
           ch.matSrc == GX_SRC_VTX ? (chan ? "vtxColor1" : "vtxColor0") : (chan ? "matReg1" : "matReg0"), sw);
    if (!ch.enable)
    {
        // Same result as a light sum of 1: the material is only rounded to a whole step.
        Append(s, "        vColor%d.%s = floor(mat * 255.0 + 0.5);\n    }\n", chan, sw);
        return;
    }
    Append(s, "        %s lit = %s.%s;\n", type,
           ch.ambSrc == GX_SRC_VTX ? (chan ? "vtxColor1" : "vtxColor0") : (chan ? "ambReg1" : "ambReg0"), sw);
    // The lights are picked by the channel's mask at draw time (a uniform), so
    // that draws lit by different lights share one program.
    Append(s,
           "        for (int l = 0; l < 8; ++l)\n        {\n"
           "            if (((chanLights[%d] >> l) & 1) == 0)\n                continue;\n"
           "            vec3 toLight = lightPos[l].xyz - view;\n",
           alpha ? 2 + chan : chan);
    // The test on dist avoids 0/0 when a light sits on the vertex; without it a NaN would spread
    // into the whole sum.
    s += "            float dist = length(toLight);\n"
         "            vec3 ldir = dist > 0.0 ? toLight / dist : vec3(0.0);\n"
         "            float ndotl = dot(viewNormal, ldir);\n";
    // This text is pasted into the accumulation line below, so the choice costs no branch in the
    // shader. Only the signed form can make a light subtract.
    const char* diff = ch.diffFn == GX_DF_SIGN ? "ndotl" : ch.diffFn == GX_DF_CLAMP ? "max(0.0, ndotl)" : "1.0";
    if (ch.attnFn == GX_AF_SPOT)
        s += "            float att = attenuation(l, dot(ldir, lightDir[l].xyz), dist);\n";
    else if (ch.attnFn == GX_AF_SPEC)
        s += "            float h = max(0.0, dot(viewNormal, lightDir[l].xyz));\n"
             "            float att = ndotl > 0.0 ? attenuation(l, h, h) : 0.0;\n";
    else
        s += "            float att = 1.0;\n";
    Append(s, "            lit += att * %s * lightColor[l].%s;\n        }\n", diff, sw);
    // The colour is rounded to whole steps at the vertex, before interpolation, and leaves this
    // stage in the range 0..255. The pixel stage therefore rounds again but does not multiply by
    // 255.
    Append(s, "        vColor%d.%s = floor(mat * clamp(lit, 0.0, 1.0) * 255.0 + 0.5);\n    }\n", chan, sw);
}

void TexGenCode(std::string& s, const Config& c, int g)
{
    const TexGenConfig& tg = c.texGen[g];
    if (tg.type == GX_TG_SRTG)
    {
        // Reads the varying that LightingCode has just written, so the channels must be emitted
        // before the generators. The colours are already quantised here, as in the CPU reference.
        Append(s, "    tex[%d] = vec3(vColor%d.rg / 255.0, 1.0);\n", g, tg.src == GX_TG_COLOR1 ? 1 : 0);
        return;
    }
    if (tg.type >= GX_TG_BUMP0)
    {
        Append(s, "    tex[%d] = tex[%d];\n", g, BumpTexGenSource(tg, g));
        return;
    }
    Append(s, "    {\n        vec4 src = ");
    if (tg.src == GX_TG_POS)
        s += "vec4(aPos, 1.0);\n";
    else if (tg.src >= GX_TG_NRM && tg.src <= GX_TG_TANGENT)
        Append(s, "vec4(%s, 1.0);\n", tg.src == GX_TG_NRM ? "modelNormal" : tg.src == GX_TG_BINRM ? "modelBinormal" : "modelTangent");
    else if (tg.src >= GX_TG_TEX0 && tg.src <= GX_TG_TEX7 && Has(c, GX_VA_TEX0 + tg.src - GX_TG_TEX0))
        Append(s, "vec4(aTex%d, 1.0, 1.0);\n", tg.src - GX_TG_TEX0);
    else
        s += "vec4(0.0, 0.0, 1.0, 1.0);\n";
    // The eight index bytes are packed in two 32-bit words. Generator 5 takes word 5 / 4 = 1 and
    // shifts by (5 % 4) * 8 = 8 bits. The clamp to 61 keeps row + 2 inside the 64 rows.
    if (Has(c, GX_VA_TEX0MTXIDX + g))
        Append(s, "        int row = clamp(int((aTexMtx[%d] >> %du) & 255u), 0, 61);\n", g / 4, (g % 4) * 8);
    else
        Append(s, "        int row = clamp(texGen[%d].x, 0, 61);\n", g);
    // For a 2x4 matrix the third component is the constant 1 and its row is not read; this must
    // agree with QIsOne, which lets such a generator pass s and t alone.
    Append(s, "        vec3 t = vec3(dot(%s, src), dot(%s, src), %s);\n", PosRow(c, "row").c_str(),
           PosRow(c, "row + 1").c_str(), tg.type == GX_TG_MTX2x4 ? "1.0" : ("dot(" + PosRow(c, "row + 2") + ", src)").c_str());
    if (tg.normalize)
        s += "        t = length(t) > 0.0 ? t / length(t) : vec3(0.0);\n";
    // Runs on the normalised coordinate when both are set, so it must stay after the
    // normalisation. texGen.y already has GX_PTTEXMTX0 taken off by FillUniforms.
    if (tg.post)
        Append(s,
               "        int post = clamp(texGen[%d].y, 0, 61);\n"
               "        vec4 tp = vec4(t, 1.0);\n"
               "        t = vec3(dot(postMtx[post], tp), dot(postMtx[post + 1], tp), dot(postMtx[post + 2], tp));\n",
               g);
    Append(s, "        tex[%d] = t;\n    }\n", g);
}

std::string VertexShader(const Config& c)
{
    std::string s = "#version 330 core\n";
    s += kUniformBlock;
    s += "layout(location = 0) in vec3 aPos;\n";
    // Attributes are declared only when the configuration has them; the code in main that names
    // them tests the same mask bits, or a name would be used undeclared.
    if (Has(c, GX_VA_NRM))
    {
        s += "layout(location = 1) in vec3 aNrm;\n";
        if (c.nbt)
            s += "layout(location = 2) in vec3 aBinrm;\nlayout(location = 3) in vec3 aTangent;\n";
    }
    for (int i = 0; i < 2; ++i)
    {
        if (Has(c, GX_VA_CLR0 + i))
            Append(s, "layout(location = %d) in vec4 aClr%d;\n", LOC_CLR0 + i, i);
    }
    for (int i = 0; i < 8; ++i)
    {
        if (Has(c, GX_VA_TEX0 + i))
            Append(s, "layout(location = %d) in vec2 aTex%d;\n", LOC_TEX0 + i, i);
    }
    if (c.matrixPalettes)
    {
        // The vertex's matrix memory: its position index in the low byte, the
        // number of its memory above it; each memory is kPaletteRows texels
        // of the palette buffer from uPaletteBase on.
        Append(s,
               "layout(location = 14) in uint aPnMtx;\n"
               "uniform samplerBuffer uPalettes;\n"
               "uniform int uPaletteBase;\n"
               "int paletteAt;\n"
               "vec4 palettePos(int r) { return texelFetch(uPalettes, paletteAt + r); }\n"
               "vec4 paletteNrm(int r) { return texelFetch(uPalettes, paletteAt + %d + r); }\n",
               kPosMtxRows);
    }
    else if (Has(c, GX_VA_PNMTXIDX))
        s += "layout(location = 14) in uint aPnMtx;\n";
    // Bits 1 to 8 of the mask. One set bit is enough to declare both words, from which TexGenCode
    // picks the byte of each generator.
    if (c.attrMask & 0x1FE)
        s += "layout(location = 15) in uvec2 aTexMtx;\n";
    s += "out vec4 vColor0;\nout vec4 vColor1;\n";
    TexVaryings(s, c, "out");
    // In attenuation the angle term is kept from going negative, so a light cannot darken through
    // it, and the distance term has a tiny lower bound so that a zero polynomial does not divide
    // by zero.
    s += "out float gl_ClipDistance[2];\n"
         "float attenuation(int l, float cosang, float dist)\n{\n"
         "    float angle = max(0.0, lightA[l].x + lightA[l].y * cosang + lightA[l].z * cosang * cosang);\n"
         "    float k = lightK[l].x + lightK[l].y * dist + lightK[l].z * dist * dist;\n"
         "    return angle / max(k, 1.0e-12);\n}\n"
         "void main()\n{\n";
    if (c.matrixPalettes)
    {
        // An aPnMtx of 0x0205 means matrix memory 2 and position row 5: the base moves on by 2 *
        // kPaletteRows texels, and the low byte is then clamped like any other index. This must be
        // set before the first palettePos or paletteNrm call.
        Append(s, "    paletteAt = uPaletteBase + int(aPnMtx >> 8u) * %d;\n", kPaletteRows);
        s += Has(c, GX_VA_PNMTXIDX) ? "    int pn = clamp(int(aPnMtx & 255u), 0, 61);\n"
                                    : "    int pn = clamp(misc.z, 0, 61);\n";
    }
    else
        s += Has(c, GX_VA_PNMTXIDX) ? "    int pn = clamp(int(aPnMtx), 0, 61);\n" : "    int pn = clamp(misc.z, 0, 61);\n";
    s += "    vec4 p = vec4(aPos, 1.0);\n";
    Append(s, "    vec3 view = vec3(dot(%s, p), dot(%s, p), dot(%s, p));\n", PosRow(c, "pn").c_str(),
           PosRow(c, "pn + 1").c_str(), PosRow(c, "pn + 2").c_str());
    if (Has(c, GX_VA_NRM))
    {
        s += "    vec3 modelNormal = aNrm;\n";
        s += c.nbt ? "    vec3 modelBinormal = aBinrm;\n    vec3 modelTangent = aTangent;\n"
                   : "    vec3 modelBinormal = vec3(0.0);\n    vec3 modelTangent = vec3(0.0);\n";
        // pn is already at least 0, so only the upper end needs a bound: with 32 normal rows, 29
        // is the last start that leaves three. A position row of 45 thus uses normal rows 29 to
        // 31.
        s += "    int nr = min(pn, 29);\n";
        Append(s, "    vec3 viewNormal = vec3(dot(%s.xyz, aNrm), dot(%s.xyz, aNrm), dot(%s.xyz, aNrm));\n",
               NrmRow(c, "nr").c_str(), NrmRow(c, "nr + 1").c_str(), NrmRow(c, "nr + 2").c_str());
    }
    else
        s += "    vec3 modelNormal = vec3(0.0, 0.0, 1.0);\n    vec3 modelBinormal = vec3(0.0);\n"
             "    vec3 modelTangent = vec3(0.0);\n    vec3 viewNormal = vec3(0.0, 0.0, 1.0);\n";
    // For a viewport of left 320 and width 320 in a 640-wide buffer, x becomes 0.5 * clip.x + 0.5
    // * w, so the range -1..1 lands on 0..1, the right half. For depth, z/w = -1 gives 2 * near -
    // 1 and z/w = 0 gives 2 * far - 1, which GL maps back to near and far with its default depth
    // range. The clip distances cut at those same two planes, -w and 0, in the console's own
    // space.
    s += "    vec4 v4 = vec4(view, 1.0);\n"
         "    vec4 clip = vec4(dot(proj[0], v4), dot(proj[1], v4), dot(proj[2], v4), dot(proj[3], v4));\n"
         // The console's clip space (z/w from -1 near to 0 far, y up) placed in the
         // frame buffer whose rows run from the top, as GL window coordinates.
         "    gl_Position = vec4(clip.x * viewport.z / depthInfo.z + clip.w * ((2.0 * viewport.x + viewport.z) / depthInfo.z - 1.0),\n"
         "                       -clip.y * viewport.w / depthInfo.w + clip.w * ((2.0 * viewport.y + viewport.w) / depthInfo.w - 1.0),\n"
         "                       (2.0 * depthInfo.y - 1.0) * clip.w + 2.0 * (depthInfo.y - depthInfo.x) * clip.z,\n"
         "                       clip.w);\n"
         "    gl_ClipDistance[0] = clip.z + clip.w;\n"
         "    gl_ClipDistance[1] = -clip.z;\n"
         "    gl_PointSize = fogInfo.w;\n"
         "    vColor0 = vec4(0.0);\n    vColor1 = vec4(0.0);\n"
         "    vec3 tex[8];\n"
         "    for (int i = 0; i < 8; ++i)\n        tex[i] = vec3(0.0, 0.0, 1.0);\n";
    // A missing vertex colour counts as white, so a channel that takes its material from the
    // vertex still yields a defined value. The registers are integers in the block and are brought
    // to 0..1 here.
    for (int i = 0; i < 2; ++i)
    {
        if (Has(c, GX_VA_CLR0 + i))
            Append(s, "    vec4 vtxColor%d = aClr%d;\n", i, i);
        else
            Append(s, "    vec4 vtxColor%d = vec4(1.0);\n", i);
        Append(s, "    vec4 matReg%d = vec4(chanMat[%d]) / 255.0;\n    vec4 ambReg%d = vec4(chanAmb[%d]) / 255.0;\n", i,
               i, i, i);
    }
    // Channels past the count keep the zeros assigned at the top of main.
    for (int ch = 0; ch < c.numChans; ++ch)
    {
        LightingCode(s, c, ch, false);
        LightingCode(s, c, ch, true);
    }
    for (int g = 0; g < c.numTexGens; ++g)
        TexGenCode(s, c, g);
    // The drop to .xy must follow the same test as the declarations in TexVaryings, or the types
    // would not match.
    for (int g = 0; g < c.numTexGens; ++g)
        Append(s, "    vTex%d = tex[%d]%s;\n", g, g, QIsOne(c, g) ? ".xy" : "");
    s += "}\n";
    return s;
}

// --- Pixel stage ----------------------------------------------------------------------

const char* const kComponent = "rgba";

const char* ColorArg(int arg)
{
    // The entry's position is the combiner's argument code. The names refer to variables that
    // StageCode and KonstCode declare earlier in the same stage, and to the four registers
    // declared at the start of main.
    static const char* const names[] = {"prev.rgb", "prev.aaa", "r0.rgb", "r0.aaa", "r1.rgb", "r1.aaa",
                                        "r2.rgb",   "r2.aaa",   "tex.rgb", "tex.aaa", "ras.rgb", "ras.aaa",
                                        "ivec3(255)", "ivec3(128)", "konstC", "ivec3(0)"};
    return names[arg & 15];
}

const char* AlphaArg(int arg)
{
    static const char* const names[] = {"prev.a", "r0.a", "r1.a", "r2.a", "tex.a", "ras.a", "konstA", "0"};
    return names[arg & 7];
}

const char* RegName(int reg)
{
    static const char* const names[] = {"prev", "r0", "r1", "r2"};
    return names[reg & 3];
}

const char* CompareExpr(int func)
{
    // Indexed by the compare code. The first and last entries are constants rather than operators,
    // so AlphaCompare returns before it would put them between two operands.
    static const char* const ops[] = {"false", "<", "==", "<=", ">", "!=", ">=", "true"};
    return ops[func & 7];
}

std::string AlphaCompare(int func, const char* ref)
{
    if (func == GX_NEVER)
        return "false";
    if (func == GX_ALWAYS)
        return "true";
    return std::string("(outc.a ") + CompareExpr(func) + " " + ref + ")";
}

void KonstCode(std::string& s, const TevStageConfig& st)
{
    // The selector has three ranges: fixed ratios, a whole constant register, and one component
    // spread over all three. In the last, the low two bits choose the register and the next ones
    // the component: GX_TEV_KCSEL_K0_R + 6 gives register 2 and component 1, kColor[2].g.
    if (st.kcsel < GX_TEV_KCSEL_K0)
        Append(s, "        ivec3 konstC = ivec3(%d);\n", KonstRatio(st.kcsel));
    else if (st.kcsel <= GX_TEV_KCSEL_K3)
        Append(s, "        ivec3 konstC = kColor[%d].rgb;\n", st.kcsel & 3);
    else
        Append(s, "        ivec3 konstC = ivec3(kColor[%d].%c);\n", st.kcsel & 3,
               kComponent[(st.kcsel - GX_TEV_KCSEL_K0_R) >> 2]);
    if (st.kasel < GX_TEV_KASEL_K0_R)
        Append(s, "        int konstA = %d;\n", KonstRatio(st.kasel));
    else
        Append(s, "        int konstA = kColor[%d].%c;\n", st.kasel & 3, kComponent[(st.kasel - GX_TEV_KASEL_K0_R) >> 2]);
}

void ScaleCode(std::string& s, const char* v, int bias, int scale, bool clamp, bool vec)
{
    // The bias goes in before the scale and is scaled with the value: 100 with the half added and
    // a scale of 2 gives (100 + 128) * 2 = 456, which then clamps to 255, or stays 456 in the wide
    // range.
    if (bias == GX_TB_ADDHALF)
        Append(s, "        %s += 128;\n", v);
    else if (bias == GX_TB_SUBHALF)
        Append(s, "        %s -= 128;\n", v);
    if (scale == GX_CS_SCALE_2)
        Append(s, "        %s *= 2;\n", v);
    else if (scale == GX_CS_SCALE_4)
        Append(s, "        %s *= 4;\n", v);
    else if (scale == GX_CS_DIVIDE_2)
        Append(s, "        %s >>= 1;\n", v);
    // Without the clamp flag a register keeps a signed range of -1024..1023. A later stage sees
    // all of it only through its fourth argument, since the others are masked to 8 bits: -1 reads
    // as 255 there.
    Append(s, "        %s = clamp(%s, %s(%d), %s(%d));\n", v, v, vec ? "ivec3" : "int", clamp ? 0 : -1024,
           vec ? "ivec3" : "int", clamp ? 255 : 1023);
}

// The normalised (0..1 over the map) coordinate of generator `g`: s and t over
// q. A coordinate beyond the generators is 0, 0, 1.
std::string Projected(const Config& c, int g)
{
    std::string s;
    if (g >= c.numTexGens)
        s = "vec2(0.0)";
    else if (QIsOne(c, g))
        Append(s, "vTex%d", g);
    else
        Append(s, "(vTex%d.xy / safeQ(vTex%d.z))", g, g);
    // safeQ replaces a q very close to 0 by 1e-20, so the division gives a huge coordinate rather
    // than an undefined one.
    return s;
}

bool IndirectStage(const Config& c, const TevStageConfig& st)
{
    return c.numIndStages > 0 &&
           (st.indMtx != GX_ITM_OFF || st.indWrapS != GX_ITW_OFF || st.indWrapT != GX_ITW_OFF || st.indAddPrev);
}

// Code computing the coordinate `coord` of an indirect stage in texels of its
// map (`size`), where its offset and wraps apply; `at` is the normalised one.
void IndirectCoordCode(std::string& s, const Config& c, const TevStageConfig& st, const std::string& at)
{
    Append(s, "        vec2 coord = %s * size;\n", at.c_str());
    // A stage naming an indirect lookup beyond the count uses the last one, because only ind0 up
    // to the count are declared in main. The count is at least 1 here, as IndirectStage tests it.
    const int ind = st.indStage < c.numIndStages ? st.indStage : c.numIndStages - 1;
    const int bits = st.indFormat == GX_ITF_8 ? 8 : st.indFormat == GX_ITF_5 ? 5 : st.indFormat == GX_ITF_4 ? 4 : 3;
    Append(s, "        ivec3 iv = ind%d & ivec3(%d);\n", ind, (1 << bits) - 1);
    for (int k = 0; k < 3; ++k)
    {
        // The bias bits 0 to 2 belong to x, y and z. For 8-bit offsets the bias centres the range,
        // 0..255 becoming -128..127; the shorter formats only add 1.
        if (st.indBias & (1 << k))
            Append(s, "        iv.%c += %d;\n", "xyz"[k], st.indFormat == GX_ITF_8 ? -128 : 1);
    }
    if (st.indAlpha != GX_ITBA_OFF)
    {
        // The shorter formats take the bits the offset leaves over: 5 bits give the mask 0xE0, 4
        // bits 0xF0 and 3 bits 0xF8. The same formula would give 0 for 8 bits, hence the separate
        // case. bumpAlpha is declared outside the stage blocks, so a value set here also reaches
        // later stages.
        if (st.indFormat == GX_ITF_8)
            Append(s, "        bumpAlpha = ind%d.%c & 0xF8;\n", ind, "xyz"[st.indAlpha - 1]);
        else
            Append(s, "        bumpAlpha = ind%d.%c & %d;\n", ind, "xyz"[st.indAlpha - 1], ~((1 << bits) - 1) & 0xF8);
    }
    s += "        vec2 offset = vec2(0.0);\n";
    if (st.indMtx >= GX_ITM_0 && st.indMtx <= GX_ITM_2)
    {
        const int m = st.indMtx - GX_ITM_0;
        // Each matrix takes two rows of the array, so matrix 1 is rows 2 and 3. The scale, a power
        // of two, travels in w of the first.
        Append(s,
               "        offset = vec2(dot(indMtx[%d].xyz, vec3(iv)), dot(indMtx[%d].xyz, vec3(iv))) * indMtx[%d].w;\n",
               2 * m, 2 * m + 1, 2 * m);
    }
    else if (st.indMtx >= GX_ITM_S0)
    {
        const bool sMatrix = st.indMtx <= GX_ITM_S2;
        const int m = st.indMtx - (sMatrix ? GX_ITM_S0 : GX_ITM_T0);
        // The offset is a fraction of the coordinate itself: with a scale of 1, an iv component of
        // 128 adds half of it. It uses the coordinate before wrapping, so this has to stay above
        // the wrap code.
        Append(s, "        offset = coord * float(iv.%c) * (indMtx[%d].w / 256.0);\n", sMatrix ? 'x' : 'y', 2 * m);
    }
    const int wraps[2] = {st.indWrapS, st.indWrapT};
    for (int i = 0; i < 2; ++i)
    {
        // Wrap code 1 gives 256 texels, 2 gives 128, and so on by halves. cmod truncates towards
        // zero, so a negative coordinate keeps its sign: -300 wrapped at 256 becomes -44.
        const char comp = "xy"[i];
        if (wraps[i] == GX_ITW_0)
            Append(s, "        coord.%c = 0.0;\n", comp);
        else if (wraps[i] != GX_ITW_OFF)
            Append(s, "        coord.%c = cmod(coord.%c, %d.0);\n", comp, comp, 256 >> (wraps[i] - 1));
    }
    // The previous offset is added before the sum is stored, so a run of stages with this flag
    // accumulates. A stage without indirect work resets prevOffset to zero and ends the run.
    if (st.indAddPrev)
        s += "        offset += prevOffset;\n";
    s += "        coord += offset;\n        prevOffset = offset;\n";
}

void StageCode(std::string& s, const Config& c, int n)
{
    const TevStageConfig& st = c.tev[n];
    Append(s, "    {   // stage %d\n", n);
    const bool hasCoord = st.texCoord != GX_TEXCOORD_NULL && st.texCoord < c.numTexGens;
    const bool hasMap = st.texMap != GX_TEXMAP_NULL;
    // Texel units only where an indirect offset or wrap needs them; other
    // stages sample at the normalised coordinate itself.
    std::string at = hasCoord ? Projected(c, st.texCoord) : "vec2(0.0)";
    if (IndirectStage(c, st))
    {
        if (hasMap)
            Append(s, "        vec2 size = texSize[%d].xy;\n", st.texMap);
        else
            s += "        vec2 size = vec2(1.0);\n";
        IndirectCoordCode(s, c, st, at);
        // The lookup takes normalised coordinates, so the texel position is divided by the map
        // size again. FillUniforms puts 1 where a size is not positive, which keeps this division
        // defined.
        at = "coord / size";
    }
    else
        s += "        prevOffset = vec2(0.0);\n";
    if (hasMap)
    {
        // The texel is turned back into whole 0..255 steps before the swap table reorders it, so
        // that all later combiner arithmetic is exact integer work.
        const uint8_t* sw = c.swapTable[st.texSwap];
        Append(s,
               "        ivec4 texRaw = ivec4(floor(texture(uTex[%d], %s) * 255.0 + 0.5));\n"
               "        ivec4 tex = ivec4(texRaw.%c, texRaw.%c, texRaw.%c, texRaw.%c);\n",
               st.texMap, at.c_str(), kComponent[sw[0]], kComponent[sw[1]], kComponent[sw[2]], kComponent[sw[3]]);
    }
    else
        s += "        ivec4 tex = ivec4(255);\n";
    // The colour, alpha and combined codes of one channel read the same rasterised value; the swap
    // table then picks the components. GX_ALPHA_BUMPN also copies the top three bits to the
    // bottom, so the largest bump value 0xF8 becomes a full 0xFF.
    const int ch = st.channel;
    if (ch == GX_COLOR0A0 || ch == GX_COLOR0 || ch == GX_ALPHA0 || ch == GX_COLOR1A1 || ch == GX_COLOR1 ||
        ch == GX_ALPHA1)
    {
        const uint8_t* sw = c.swapTable[st.rasSwap];
        const char* src = (ch == GX_COLOR1A1 || ch == GX_COLOR1 || ch == GX_ALPHA1) ? "ras1" : "ras0";
        Append(s, "        ivec4 ras = ivec4(%s.%c, %s.%c, %s.%c, %s.%c);\n", src, kComponent[sw[0]], src,
               kComponent[sw[1]], src, kComponent[sw[2]], src, kComponent[sw[3]]);
    }
    else if (ch == GX_ALPHA_BUMP)
        s += "        ivec4 ras = ivec4(0, 0, 0, bumpAlpha);\n";
    else if (ch == GX_ALPHA_BUMPN)
        s += "        ivec4 ras = ivec4(0, 0, 0, bumpAlpha | (bumpAlpha >> 5));\n";
    else
        s += "        ivec4 ras = ivec4(0);\n";
    KonstCode(s, st);

    // Colour.
    Append(s, "        ivec3 ca = %s, cb = %s, cc = %s, cd = %s;\n", ColorArg(st.colorIn[0]), ColorArg(st.colorIn[1]),
           ColorArg(st.colorIn[2]), ColorArg(st.colorIn[3]));
    if (st.color.op <= GX_TEV_SUB)
    {
        // tevLerp first stretches its weight with c += c >> 7, so 255 becomes 256 and returns
        // exactly b, while 0 returns exactly a. The 128 added before the shift rounds to nearest.
        // The fourth argument is not masked, so a negative or large register value passes through.
        Append(s, "        ivec3 cv = cd %c tevLerp(ca, cb, cc);\n", st.color.op == GX_TEV_SUB ? '-' : '+');
        ScaleCode(s, "cv", st.color.bias, st.color.scale, st.color.clamp, true);
    }
    else
    {
        // Odd operation codes test for equality, even ones for greater. The RGB8 pair decides each
        // component by itself; the others build one number from red, from green and red, or from
        // all three, and pass or block the third argument as a whole. Bias and scale do not apply
        // to comparisons, only the clamp.
        const char* cmp = (st.color.op & 1) ? "==" : ">";
        if (st.color.op >= GX_TEV_COMP_RGB8_GT)
            Append(s,
                   "        ivec3 cv = cd + ivec3((ca.r & 255) %s (cb.r & 255) ? cc.r & 255 : 0, "
                   "(ca.g & 255) %s (cb.g & 255) ? cc.g & 255 : 0, (ca.b & 255) %s (cb.b & 255) ? cc.b & 255 : 0);\n",
                   cmp, cmp, cmp);
        else
            Append(s, "        ivec3 cv = cd + (compareKey(%d, ca) %s compareKey(%d, cb) ? (cc & 255) : ivec3(0));\n",
                   st.color.op, cmp, st.color.op);
        Append(s, "        cv = clamp(cv, ivec3(%d), ivec3(%d));\n", st.color.clamp ? 0 : -1024, st.color.clamp ? 255 : 1023);
    }
    // Alpha.
    Append(s, "        int aa = %s, ab = %s, ac = %s, ad = %s;\n", AlphaArg(st.alphaIn[0]), AlphaArg(st.alphaIn[1]),
           AlphaArg(st.alphaIn[2]), AlphaArg(st.alphaIn[3]));
    if (st.alpha.op <= GX_TEV_SUB)
    {
        Append(s, "        int av = ad %c tevLerp(aa, ab, ac);\n", st.alpha.op == GX_TEV_SUB ? '-' : '+');
        ScaleCode(s, "av", st.alpha.bias, st.alpha.scale, st.alpha.clamp, false);
    }
    else
    {
        const char* cmp = (st.alpha.op & 1) ? "==" : ">";
        // The narrower alpha comparisons build their key from ca and cb, the colour arguments of
        // this stage, so the colour part must be emitted first.
        if (st.alpha.op >= GX_TEV_COMP_A8_GT)
            Append(s, "        int av = ad + ((aa & 255) %s (ab & 255) ? ac & 255 : 0);\n", cmp);
        else
            Append(s, "        int av = ad + (compareKey(%d, ca) %s compareKey(%d, cb) ? ac & 255 : 0);\n", st.alpha.op,
                   cmp, st.alpha.op);
        Append(s, "        av = clamp(av, %d, %d);\n", st.alpha.clamp ? 0 : -1024, st.alpha.clamp ? 255 : 1023);
    }
    // Both results are stored only after both are computed. If colour were written before the
    // alpha arguments were read, alpha comparisons and inputs could see values of this stage
    // instead of the one before.
    Append(s, "        %s.rgb = cv;\n        %s.a = av;\n    }\n", RegName(st.color.out), RegName(st.alpha.out));
}

std::string FragmentShader(const Config& c)
{
    std::string s = "#version 330 core\n";
    s += kUniformBlock;
    s += "uniform sampler2D uTex[8];\n"
         "in vec4 vColor0;\nin vec4 vColor1;\n";
    TexVaryings(s, c, "in");
    // The second output carries the combiners' alpha to the blend, so that
    // destination alpha can replace the alpha that is written.
    s += "layout(location = 0, index = 0) out vec4 fragColor;\n"
         "layout(location = 0, index = 1) out vec4 fragAlpha;\n"
         "int tevLerp(int a, int b, int c)\n{\n"
         "    a &= 255; b &= 255; c &= 255; c += c >> 7;\n"
         "    return (a * (256 - c) + b * c + 128) >> 8;\n}\n"
         "ivec3 tevLerp(ivec3 a, ivec3 b, ivec3 c)\n{\n"
         "    return ivec3(tevLerp(a.r, b.r, c.r), tevLerp(a.g, b.g, c.g), tevLerp(a.b, b.b, c.b));\n}\n"
         "int compareKey(int op, ivec3 v)\n{\n"
         "    ivec3 u = v & 255;\n"
         "    if (op < 10) return u.r;\n"
         "    if (op < 12) return (u.g << 8) | u.r;\n"
         "    return (u.b << 16) | (u.g << 8) | u.r;\n}\n"
         "float safeQ(float q)\n{\n    return abs(q) < 1e-20 ? 1e-20 : q;\n}\n"
         "float cmod(float x, float m)\n{\n    return x - m * trunc(x / m);\n}\n"
         "int quantise(int v, int bits)\n{\n"
         "    int q = v >> (8 - bits);\n    return (q << (8 - bits)) | (q >> (2 * bits - 8));\n}\n"
         "float fogDensity(float x)\n{\n";
    // The low three bits choose the curve, which perspective and orthographic fog share; bit 3
    // only changes how the eye depth is found further down. The default is the linear curve, also
    // emitted when fog is off, so that the function has a body.
    switch (c.fogType & 7)
    {
    case GX_FOG_PERSP_EXP & 7:
        s += "    return x <= 0.0 ? 0.0 : 1.0 - exp2(-8.0 * x);\n";
        break;
    case GX_FOG_PERSP_EXP2 & 7:
        s += "    return x <= 0.0 ? 0.0 : 1.0 - exp2(-8.0 * x * x);\n";
        break;
    case GX_FOG_PERSP_REVEXP & 7:
        s += "    return x >= 1.0 ? 1.0 : exp2(-8.0 * (1.0 - x));\n";
        break;
    case GX_FOG_PERSP_REVEXP2 & 7:
        s += "    return x >= 1.0 ? 1.0 : exp2(-8.0 * (1.0 - x) * (1.0 - x));\n";
        break;
    default:
        s += "    return clamp(x, 0.0, 1.0);\n";
        break;
    }
    s += "}\n"
         "void main()\n{\n"
         "    ivec4 ras0 = ivec4(clamp(floor(vColor0 + 0.5), 0.0, 255.0));\n"
         "    ivec4 ras1 = ivec4(clamp(floor(vColor1 + 0.5), 0.0, 255.0));\n"
         "    ivec4 prev = tevReg[0], r0 = tevReg[1], r1 = tevReg[2], r2 = tevReg[3];\n"
         "    vec2 prevOffset = vec2(0.0);\n"
         "    int bumpAlpha = 0;\n";
    // Depth comes from a plane evaluated at the pixel centre instead of from interpolation. fragZ
    // keeps the unclamped value for the fog, while the depth written is held to 0..1.
    if (c.coPlanar)
        s += "    float fragZ = dot(zPlane.xyz, vec3(gl_FragCoord.xy, 1.0));\n"
             "    gl_FragDepth = clamp(fragZ, 0.0, 1.0);\n";
    else
        s += "    float fragZ = gl_FragCoord.z;\n";
    for (int i = 0; i < c.numIndStages; ++i)
    {
        // The indirect maps are all sampled before the first stage, since any stage may use any of
        // them. A scale of 2 divides the coordinate by 1 << 2 = 4. The offsets are taken from
        // alpha, blue and green, in that order.
        const IndStageConfig& ind = c.ind[i];
        Append(s,
               "    ivec4 indRaw%d = ivec4(floor(texture(uTex[%d], %s / vec2(%d.0, %d.0)) * 255.0 + 0.5));\n"
               "    ivec3 ind%d = indRaw%d.abg;\n",
               i, ind.texMap, Projected(c, ind.texCoord).c_str(), 1 << ind.scaleS, 1 << ind.scaleT, i, i);
    }
    for (int n = 0; n < c.numTevStages; ++n)
        StageCode(s, c, n);
    // The pixel's output is the prev register, whichever registers the last stage wrote. Masking
    // wraps rather than clamps: an unclamped 256 becomes 0 and -1 becomes 255.
    s += "    ivec4 outc = prev & 255;\n";
    if (!AlphaCompareAlwaysPasses(c))
    {
        const std::string a = AlphaCompare(c.alphaComp0, "misc.x"), b = AlphaCompare(c.alphaComp1, "misc.y");
        // On GLSL booleans != is exclusive or and == its inverse, so the four operations need no
        // helper. The references stay uniforms and can change without a new program.
        const char* op = c.alphaOp == GX_AOP_AND ? "&&" : c.alphaOp == GX_AOP_OR ? "||" : c.alphaOp == GX_AOP_XOR ? "!=" : "==";
        Append(s, "    if (!(%s %s %s))\n        discard;\n", a.c_str(), op, b.c_str());
    }
    if (c.fogType != GX_FOG_NONE)
    {
        // Bit 3 marks orthographic fog, where eye depth is linear in the screen depth; otherwise
        // the perspective division is undone.
        if (c.fogType & 8)
            s += "    float ze = fogInfo.x * fragZ;\n";
        else
            s += "    float ze = fogInfo.x / (fogInfo.y - fragZ);\n";
        // One factor covers 32 pixels on either side of the centre, and 256 stands for 1. A pixel
        // 100 columns away uses entry 100 / 32 = 3; one 400 away would be entry 12 and is held at
        // 9, found in fogAdj[2][1].
        if (c.fogRangeAdj)
            s += "    int column = min(9, abs(int(floor(gl_FragCoord.x)) - misc.w) / 32);\n"
                 "    ze *= fogAdj[column / 4][column % 4] / 256.0;\n";
        // Density is reduced to 8 bits and mixed with the combiner's own integer function. Only
        // the colour changes; alpha was already tested and goes on to the blend as it is.
        s += "    int f8 = int(floor(clamp(fogDensity(ze - fogInfo.z), 0.0, 1.0) * 255.0 + 0.5));\n"
             "    outc.rgb = tevLerp(outc.rgb, fogColor.rgb, ivec3(f8));\n";
    }
    // quantise drops the low bits and refills them from the top ones, so full range is kept. With
    // 5 bits, 100 becomes 12, then 96 | 3 = 99, and 255 stays 255. It comes after fog, so the
    // blend sees what the frame-buffer format could hold.
    if (c.pixelFmt == GX_PF_RGBA6_Z24)
        s += "    outc = ivec4(quantise(outc.r, 6), quantise(outc.g, 6), quantise(outc.b, 6), quantise(outc.a, 6));\n";
    else if (c.pixelFmt == GX_PF_RGB565_Z16)
        s += "    outc.rgb = ivec3(quantise(outc.r, 5), quantise(outc.g, 6), quantise(outc.b, 5));\n";
    // A negative pixelInfo.x means that no destination alpha is set; testing for >= 0 keeps 0
    // usable as a real value.
    s += "    fragAlpha = vec4(float(outc.a) / 255.0);\n"
         "    fragColor = vec4(outc.rgb, pixelInfo.x >= 0 ? pixelInfo.x : outc.a) / 255.0;\n}\n";
    return s;
}

} // namespace

ShaderSource GenerateShaders(const Config& config)
{
    return ShaderSource{VertexShader(config), FragmentShader(config)};
}

// The members of `u` must be laid out like the GLSL block, since whole arrays are copied in by
// their size. Unused components are written as zero, so that they do not carry leftovers of an
// earlier draw.
void FillUniforms(const Pipe& p, const int texSize[8][2], UniformBlock& u)
{
    std::memcpy(u.posMtx, p.posMtx, sizeof u.posMtx);
    // Only three floats per row are taken from the normal memory, while the block has four, so the
    // rows are copied one at a time.
    for (int r = 0; r < kNrmMtxRows; ++r)
    {
        std::memcpy(u.nrmMtx[r], p.nrmMtx[r], sizeof(float) * 3);
        u.nrmMtx[r][3] = 0.0f;
    }
    std::memcpy(u.postMtx, p.postMtx, sizeof u.postMtx);
    std::memcpy(u.proj, p.proj, sizeof u.proj);
    // The jitter shifts only the viewport's top, which moves the picture vertically without
    // touching the projection.
    const float vp[4] = {p.viewport.left, p.viewport.top + p.jitter, p.viewport.width, p.viewport.height};
    std::memcpy(u.viewport, vp, sizeof vp);
    float nearZ, farZ;
    DrawDepthRange(p, nearZ, farZ);
    const float depth[4] = {nearZ, farZ, float(kEfbWidth), float(kEfbHeight)};
    std::memcpy(u.depth, depth, sizeof depth);
    for (int g = 0; g < 8; ++g)
    {
        u.texGen[g][0] = p.texGenMtx[g];
        // Stored relative to the post memory's start, and clamped in the shader.
        u.texGen[g][1] = p.texGenPost[g] - GX_PTTEXMTX0;
        u.texGen[g][2] = u.texGen[g][3] = 0;
    }
    for (int l = 0; l < 8; ++l)
    {
        const LightState& light = p.lights[l];
        std::memcpy(u.lightColor[l], light.color, sizeof light.color);
        const float pos[4] = {light.pos[0], light.pos[1], light.pos[2], 0};
        const float dir[4] = {light.dir[0], light.dir[1], light.dir[2], 0};
        const float a[4] = {light.a[0], light.a[1], light.a[2], 0};
        const float k[4] = {light.k[0], light.k[1], light.k[2], 0};
        std::memcpy(u.lightPos[l], pos, sizeof pos);
        std::memcpy(u.lightDir[l], dir, sizeof dir);
        std::memcpy(u.lightA[l], a, sizeof a);
        std::memcpy(u.lightK[l], k, sizeof k);
    }
    auto color = [](const GXColor& c, int32_t* out) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    };
    for (int i = 0; i < 2; ++i)
    {
        color(p.chanAmb[i], u.chanAmb[i]);
        color(p.chanMat[i], u.chanMat[i]);
    }
    // These registers can hold negative values, so they go over as signed integers rather than as
    // normalised colours.
    for (int r = 0; r < 4; ++r)
    {
        const GXColorS10& c = p.tevReg[r];
        u.tevReg[r][0] = c.r;
        u.tevReg[r][1] = c.g;
        u.tevReg[r][2] = c.b;
        u.tevReg[r][3] = c.a;
        color(p.kColor[r], u.kColor[r]);
    }
    u.misc[0] = p.alphaRef0;
    u.misc[1] = p.alphaRef1;
    u.misc[2] = p.currentPnMtx;
    u.misc[3] = p.fogAdjCenter;
    const float fog[4] = {p.fogA, p.fogB, p.fogC, p.pointSize};
    std::memcpy(u.fog, fog, sizeof fog);
    color(p.fogColor, u.fogColor);
    // The table has ten factors but fills twelve slots; the two spare ones get the neutral 256,
    // and the shader's limit of 9 stays clear of them.
    for (int i = 0; i < 12; ++i)
        u.fogAdj[i / 4][i % 4] = i < 10 ? float(p.fogAdj[i]) : 256.0f;
    for (int m = 0; m < 3; ++m)
    {
        for (int r = 0; r < 2; ++r)
        {
            std::memcpy(u.indMtx[2 * m + r], p.indMtx[m][r], sizeof(float) * 3);
            // The exponent becomes a factor here, so the shader only multiplies: an exponent of -1
            // stores 0.5. It is written to both rows, although the shader reads that of the first.
            u.indMtx[2 * m + r][3] = std::ldexp(1.0f, p.indScaleExp[m]);
        }
    }
    for (int t = 0; t < 8; ++t)
    {
        u.texSize[t][0] = texSize[t][0] > 0 ? float(texSize[t][0]) : 1.0f;
        u.texSize[t][1] = texSize[t][1] > 0 ? float(texSize[t][1]) : 1.0f;
        u.texSize[t][2] = u.texSize[t][3] = 0.0f;
    }
    // -1 lies outside the alpha range and serves as the off switch tested at the end of the pixel
    // shader.
    u.pixel[0] = p.dstAlphaEnable ? p.dstAlpha : -1;
    u.pixel[1] = u.pixel[2] = u.pixel[3] = 0;
    // The order is colour 0, colour 1, alpha 0, alpha 1, matching the index LightingCode writes
    // into its light loop.
    for (int ch = 0; ch < 4; ++ch)
        u.chanLights[ch] = p.config.chan[ch].lightMask;
    // The plane moves with every draw: outside co-planar mode it stays out of
    // the block, so that runs of draws keep sharing one upload.
    for (int i = 0; i < 3; ++i)
        u.zPlane[i] = p.config.coPlanar ? p.zPlane[i] : 0.0f;
    u.zPlane[3] = 0.0f;
}

} // namespace GX
