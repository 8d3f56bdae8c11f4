// Display lists drawn through matrix palettes in one draw: a skinned model's
// palettes each load their matrices into the slots its list's vertices name
// and call that list. Called one by one, every palette is a draw of its own
// (or one per primitive of its list) with the matrix memory uploaded again;
// CallPaletteLists draws the triangles of all of them at once, each vertex
// reading the matrix memory its palette left, uploaded once. The pictures
// are the same: the same triangles with the same corners in the same order.
#pragma once

#include "Platform/GX/GX.h"

#include <cstdint>

namespace GX {

// A matrix a palette loads: `matrix` of the set's arrays into position matrix
// `slot` (GX_PNMTX0 ... GX_PNMTX9) and, when the set has them, its texture
// matrix into GX_TEXMTX0 + slot (3x4) and its normal matrix into `slot`.
struct PaletteEntry
{
    uint16_t matrix;
    uint16_t slot;
};

struct Palette
{
    const PaletteEntry* entries;
    int entryCount;
    const void* list; // a display list, as GXCallDisplayList takes it
    uint32_t listSize;
};

struct PaletteSet
{
    const Mtx* pos;
    const Mtx* tex; // with nrm; both null: positions only
    const Mtx* nrm;
    const Palette* palettes;
    int paletteCount;
};

// Draws as the palettes in order would, each loading its entries' matrices
// (GXLoadPosMtxImm, GXLoadTexMtxImm, GXLoadNrmMtxImm) and then calling its
// list, and leaves the pipe as they would. With two palettes or more, the
// back ends that draw palettes (the GL pipe, where PrepareDraw readied the
// palette draw's program) take the triangles of consecutive lists in one
// vertex format as one draw; lines, points and the other back ends take each
// primitive as a draw of its own.
void CallPaletteLists(const PaletteSet& set);

} // namespace GX
