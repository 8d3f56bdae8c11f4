// A simple palette quantiser for the palette (colour-index) texture formats.
#pragma once

#include "Tools/Texture/TexEncode.h"

#include <vector>

namespace Tools {

// A palette of at most `maxEntries` entries of `tlutFmt` for the pixels of
// `images` (all mipmap levels share one palette). When the distinct colours of the
// format fit, each gets its own entry, so the images keep their pixels; otherwise
// the colours are split by median cut (the box of most pixels times widest
// channel range is halved at its median) and each box gives its mean colour.
TexPalette QuantisePalette(const std::vector<const RgbaImage*>& images, int tlutFmt, int maxEntries);

} // namespace Tools
