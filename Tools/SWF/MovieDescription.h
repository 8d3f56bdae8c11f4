// SWF movies from readable descriptions (JSON), as qxpack builds them for
// Content/. Positions and sizes are pixels of the stage, colours "#rrggbb" or
// "#rrggbbaa":
//
//   { "stage": [640, 480], "frameRate": 30, "background": "#000000", "compress": true,
//     "fonts": { "sans": { "family": "DejaVu Sans", "name": "$font_bodyText", "chars": "abc" } },
//     "characters": [
//       { "name": "box", "shape": { "rect": [x, y, w, h], "fill": FILL, "line": { "width": 2, "color": "#fff" } } },
//       { "name": "star", "shape": { "fills": [FILL...], "lines": [LINE...],
//                  "paths": [ { "fill": 1, "fill0": 0, "line": 0, "d": "M 0 0 L 10 0 Q 10 10 0 10 Z" } ] } },
//       { "name": "spin", "sprite": { "frames": [FRAME...] } },
//       { "name": "note", "text": { "font": "sans", "size": 20, "color": "#fff", "rect": [x, y, w, h],
//                                   "text": "Hello", "align": "left", "variable": "noteText" } } ],
//     "frames": [FRAME...],
//     "exports": { "box": "BoxSymbol" } }
//
// FILL: { "color": C } | { "linear": [[ratio, C]...], "from": [x, y], "to": [x, y] }
//     | { "radial": [[ratio, C]...], "centre": [x, y], "radius": r }
//     | { "image": "file.png", "at": [x, y], "scale": s, "clipped": true }
// Characters are written in order: a sprite places only characters before it.
// FRAME: { "label": "name", "place": [PLACE...], "move": [PLACE...], "remove": [depth...] }
// PLACE: { "depth": d, "character": "box", "at": [x, y], "scale": s | [sx, sy], "rotate": degrees,
//          "name": "inst", "clipDepth": d, "blend": "add", "alpha": 0.5, "color": [r, g, b, a multipliers] }
//
// A font movie is a description with fonts and no frames: each font is written
// (glyphs made with FreeType from the face fontconfig finds for "family", or
// from "file") and exported under its name.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace Tools {

// The SWF file of a description; file paths in it start at `sourceDir`.
// Throws naming `where` and the place in the description on any fault.
Bytes WriteMovieDescription(const nlohmann::ordered_json& description, const std::filesystem::path& sourceDir,
                            const std::string& where);

} // namespace Tools
