// Writes the home-button menu's layout files (Platform/HBM/README.md) that a
// game root keeps under "hbm/HomeButton2", one per console language.
#pragma once

#include "Platform/HBM/HBMLayout.h"

#include <string>

namespace Tools {

// The file of `layout`, whose texts are in the console font's encoding. Throws
// std::runtime_error for a layout the menu would refuse.
std::string WriteHomeMenuLayout(const HBM::Layout& layout);

// `utf8` in the console font's encoding: Shift-JIS for the Japanese layout,
// Windows-1252 for the others. Throws when a character has no code there.
std::string HomeMenuText(const std::string& utf8, bool japanese);

// The layout file's name under "hbm/HomeButton2" for a language key of the
// description (JPN, ENG, GER, FRA, SPA, ITA, NED, CHN, KOR); empty for another.
std::string HomeMenuLayoutFile(const std::string& language);

} // namespace Tools
