// PNG files of RGBA8 images (libpng): the content tools read their source images
// with it, and the host writes pictures of the screen with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// An RGBA8 picture: rows top to bottom, four bytes a pixel (R, G, B, A).
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Reads any PNG (palette, grey, 16-bit and interlaced ones converted) as RGBA8.
// False, with the reason in `error`, when the file cannot be read or is not a PNG.
bool ReadPng(const char* path, RgbaImage* image, std::string* error);

// Writes `image` as an 8-bit RGBA PNG. False, with the reason in `error`, when the
// file cannot be written.
bool WritePng(const char* path, const RgbaImage& image, std::string* error);

} // namespace Platform
