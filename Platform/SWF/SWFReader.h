// The SWF reader: turns the bytes of a movie file into its MovieData. The
// subset read and what is ignored are written down tag by tag in README.md.
#pragma once

#include "Platform/SWF/SWFMovieData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace SWF {

// Tag codes the reader knows.
enum TagCode : uint16_t
{
    Tag_End = 0,
    Tag_ShowFrame = 1,
    Tag_DefineShape = 2,
    Tag_SetBackgroundColor = 9,
    Tag_DoAction = 12,
    Tag_DefineBitsLossless = 20,
    Tag_DefineShape2 = 22,
    Tag_PlaceObject2 = 26,
    Tag_RemoveObject2 = 28,
    Tag_DefineShape3 = 32,
    Tag_DefineBitsLossless2 = 36,
    Tag_DefineEditText = 37,
    Tag_DefineSprite = 39,
    Tag_FrameLabel = 43,
    Tag_ExportAssets = 56,
    Tag_DoInitAction = 59,
    Tag_PlaceObject3 = 70,
    Tag_DefineFontAlignZones = 73,
    Tag_DefineFont3 = 75,
    Tag_DefineShape4 = 83,
};

// The movie in `data`, or null with `error` naming the fault and the byte
// offset (in the file, or in the inflated body of a compressed file) of the
// tag it lies in.
std::unique_ptr<MovieData> ReadMovie(const uint8_t* data, size_t size, std::string* error);

} // namespace SWF
