// The four-character ids of the scenes that the game's code names, each packed
// with its first character in the most significant byte. The hub and boss
// levels' ids are the level data's.
#pragma once

#include "Engine/Util/FourCC.h"

#include <cstdint>

constexpr uint32_t kSceneIDMenuStart = Util::FourCC("MNUS"); // the start menu
constexpr uint32_t kSceneIDHub = Util::FourCC("HB01");
constexpr uint32_t kSceneIDBoss1 = Util::FourCC("BS01");
constexpr uint32_t kSceneIDBoss2 = Util::FourCC("BS02");
constexpr uint32_t kSceneIDBoss3 = Util::FourCC("BS03");
// The story levels are "SL01" to "SL09".
constexpr uint32_t kSceneIDStoryFirst = Util::FourCC("SL01");
