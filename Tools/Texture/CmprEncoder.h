// The block encoder of the compressed (CMPR) texture format: 4x4 texels as two
// RGB565 end colours and 2-bit indices.
#pragma once

#include <cstdint>

namespace Tools {

// Encodes 16 RGBA8 texels (rows of 4) into one 8-byte sub-block as the console
// stores it (end colours big-endian, one index byte a row, first texel in the top
// bits). Texels with alpha below 128 become transparent (the three-colour form);
// the end colours are fitted along the colours' principal axis, refined by least
// squares and by small steps, keeping the choice of least squared error as the
// decoder reproduces it.
void EncodeCmprBlock(const uint8_t texels[16][4], uint8_t out[8]);

} // namespace Tools
