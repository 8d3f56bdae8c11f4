// Glyph outlines of a TrueType font for a font movie, made with FreeType: each
// character's contours as quadratic paths in units of a 1024 em, y down, with
// its advance and the face's ascent and descent.
#pragma once

#include "Tools/SWF/SwfWriter.h"

#include <string>

namespace Tools {

// The glyphs of `chars` (UTF-8) from the font file `file`; characters the face
// lacks are left out. Throws naming `where` when the file is not a font.
SwfFont FontOutlines(const std::string& file, const std::string& name, const std::string& chars,
                     const std::string& where);

} // namespace Tools
