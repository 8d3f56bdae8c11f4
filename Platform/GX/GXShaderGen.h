// GLSL 3.30 programs generated from a pipe configuration: the vertex stage
// (transform, texture-coordinate generation, lighting) and the pixel stage
// (indirect and combiner stages in integers, alpha compare, fog). Numbers that
// do not change the code come from one uniform block, laid out as
// `UniformBlock` (std140).
#pragma once

#include "Platform/GX/GXState.h"

#include <cstdint>
#include <string>

namespace GX {

struct alignas(16) UniformBlock
{
    float posMtx[kPosMtxRows][4];
    float nrmMtx[kNrmMtxRows][4];
    float postMtx[kPostMtxRows][4];
    float proj[4][4];
    float viewport[4];   // left, top (with jitter), width, height
    float depth[4];      // near, far, frame-buffer width, height
    int32_t texGen[8][4]; // matrix row, post-matrix row
    float lightColor[8][4];
    float lightPos[8][4];
    float lightDir[8][4];
    float lightA[8][4];
    float lightK[8][4];
    int32_t chanAmb[2][4];
    int32_t chanMat[2][4];
    int32_t tevReg[4][4];
    int32_t kColor[4][4];
    int32_t misc[4]; // alpha reference 0, 1, current position matrix, fog centre
    float fog[4];    // A, B, C, point size
    int32_t fogColor[4];
    float fogAdj[3][4];
    float indMtx[6][4]; // matrix m row r at 2m + r, with 2^scale in w
    float texSize[8][4];
    int32_t pixel[4]; // destination alpha (-1: the combiners' alpha)
    int32_t chanLights[4]; // the light masks of colour 0, colour 1, alpha 0, alpha 1
    float zPlane[4];       // the co-planar reference plane: depth = x, y, 1 dotted with it
};

// Attribute locations of the host vertex (GXBackend.h VertexLayout).
enum VertexLocation
{
    LOC_POS = 0,
    LOC_NRM = 1,
    LOC_BINRM = 2,
    LOC_TANGENT = 3,
    LOC_CLR0 = 4,
    LOC_CLR1 = 5,
    LOC_TEX0 = 6, // .. 13
    LOC_PNMTX = 14,
    LOC_TEXMTX = 15,
};

struct ShaderSource
{
    std::string vertex;
    std::string fragment;
};

ShaderSource GenerateShaders(const Config& config);

// Fills the uniform block from the pipe's numbers; texture sizes are given per
// map (0 for an empty map).
void FillUniforms(const Pipe& pipe, const int texSize[8][2], UniformBlock& out);

} // namespace GX
