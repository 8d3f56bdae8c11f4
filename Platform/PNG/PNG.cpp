// PNG reading and writing through libpng's simplified interface, which reports
// errors in the image record instead of jumping out of the caller.
#include "Platform/PNG/PNG.h"

#include <png.h>

#include <cstring>

namespace Platform {

bool ReadPng(const char* path, RgbaImage* image, std::string* error)
{
    png_image png;
    // libpng requires a zeroed record with the version set before the first call on it.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path))
    {
        *error = png.message;
        return false;
    }
    // Has to come between the two read calls: the first fills in the size from the header, and the
    // format decides both the conversion and PNG_IMAGE_SIZE. A 3 x 2 picture takes 3 * 2 * 4 = 24
    // bytes.
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->pixels.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding, top row first, as RgbaImage::At
    // expects.
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr))
    {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool WritePng(const char* path, const RgbaImage& image, std::string* error)
{
    // The write call is given no buffer length, so a short pixel vector would be read past its
    // end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    {
        *error = "the image has no pixels or the wrong number of them";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, the second for packed rows.
    if (!png_image_write_to_file(&png, path, 0, image.pixels.data(), 0, nullptr))
    {
        *error = png.message;
        return false;
    }
    return true;
}

} // namespace Platform
