// Reading of texture palettes in place, every offset and size checked first.
#include "Platform/GX/TPL.h"

#include "Platform/GX/TexDecode.h"
#include "Platform/OS/OS.h"

#include <cstdarg>
#include <cstdio>

namespace {

// True when `bytes` bytes from `offset` lie inside the palette.
bool TplInside(size_t size, uint64_t offset, uint64_t bytes)
{
    // Testing the offset first keeps size - offset from wrapping, and no sum is formed that could
    // overflow. With size 100 and offset 96, 4 bytes pass and 5 fail; offset 100 passes only for 0
    // bytes.
    return offset <= size && bytes <= size - offset;
}

// `count` records of T at `offset`, read in place: null, with the reason in
// `why`, unless they lie inside the palette and on their alignment.
template <class T>
const T* TplRecords(const uint8_t* base, size_t size, uint64_t offset, uint64_t count, const char** why)
{
    *why = !TplInside(size, offset, count * sizeof(T))                    ? "past the end"
           : reinterpret_cast<uintptr_t>(base + offset) % alignof(T) != 0 ? "misaligned"
                                                                          : nullptr;
    // Alignment is judged on the final address, so it depends on where the palette was loaded as
    // well as on the offset.
    return *why ? nullptr : reinterpret_cast<const T*>(base + offset);
}

// Writes the description of a fault; returns false.
__attribute__((format(printf, 3, 4))) bool TplFault(char* fault, size_t faultSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut and still terminated. The constant false result lets a
    // caller describe the fault and fail in one return statement.
    std::vsnprintf(fault, faultSize, format, args);
    va_end(args);
    return false;
}

// Reads image `index`; on a fault writes its description into `fault`.
bool TplReadImage(const uint8_t* base, size_t size, int index, GX::TPLImage* image, char* fault, size_t faultSize)
{
    const char* why = "";
    const auto* file = TplRecords<TPLFileHeader>(base, size, 0, 1, &why);
    if (!file)
        return TplFault(fault, faultSize, "%zu bytes hold no palette header (%s)", size, why);
    if (file->versionNumber.get() != TPL_VERSION)
        return TplFault(fault, faultSize, "unknown version 0x%08X", file->versionNumber.get());
    const uint32_t count = file->numDescriptors.get();
    // The sign is tested before the cast, which would turn a negative index into a huge unsigned
    // one. A count of 0 refuses every index.
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        return TplFault(fault, faultSize, "image %d of %u asked for", index, count);
    // The whole table must fit, not just the wanted entry, so a wrong count is refused whichever
    // image is asked for.
    const auto* entries = TplRecords<TPLDescriptorEntry>(base, size, file->descriptorArray.get(), count, &why);
    if (!entries)
        return TplFault(fault, faultSize, "%u descriptors at %u %s (%zu bytes)", count, file->descriptorArray.get(),
                        why, size);
    const TPLDescriptorEntry& entry = entries[index];
    const auto* header = TplRecords<TPLHeader>(base, size, entry.textureHeader.get(), 1, &why);
    if (!header)
        return TplFault(fault, faultSize, "image %d: header at %u %s (%zu bytes)", index, entry.textureHeader.get(),
                        why, size);

    // Filled locally and copied to the caller only after the last check, so a refused image leaves
    // *image untouched.
    GX::TPLImage out;
    out.width = header->width.get();
    out.height = header->height.get();
    out.format = static_cast<int>(header->format.get());
    if (GX::TextureBlockShape(out.format).bytes == 0 || header->format.get() > 0xFF)
        return TplFault(fault, faultSize, "image %d: unknown format %u", index, header->format.get());
    // Both sides are bounded before the level count and data size are worked out from them.
    if (out.width < 1 || out.height < 1 || out.width > GX::kMaxTextureSize || out.height > GX::kMaxTextureSize)
        return TplFault(fault, faultSize, "image %d: size %d x %d is not 1 to %d a side", index, out.width, out.height,
                        GX::kMaxTextureSize);
    out.minLOD = header->minLOD;
    out.maxLOD = header->maxLOD;
    // maxLOD is the index of the last level, so 0 means one level. Levels below minLOD are still
    // stored and counted.
    out.levels = out.maxLOD + 1;
    const int maxLevels = GX::MipLevelCount(out.width, out.height);
    // An 8 x 4 image goes 8x4, 4x2, 2x1, 1x1: four levels, so maxLOD 3 passes and 4 is refused.
    if (out.minLOD > out.maxLOD || out.levels > maxLevels)
        return TplFault(fault, faultSize, "image %d: levels %d to %d of a %d x %d image", index, out.minLOD, out.maxLOD,
                        out.width, out.height);
    // Each level is rounded up to whole blocks. For GX_TF_CMPR, with 32 bytes per 8x8 block, three
    // levels from 16 x 16 take 128 + 32 + 32 = 192 bytes.
    out.dataSize = GX::TextureMipChainSize(out.format, out.width, out.height, out.levels);
    if (!TplInside(size, header->data.get(), out.dataSize))
        return TplFault(fault, faultSize, "image %d: %zu bytes of texels at %u past the end (%zu bytes)", index,
                        out.dataSize, header->data.get(), size);
    // Points into the caller's memory, which must outlive the image. Texels are read bytewise, so
    // only their range is checked, not their alignment.
    out.data = base + header->data.get();
    out.wrapS = static_cast<int>(header->wrapS.get());
    out.wrapT = static_cast<int>(header->wrapT.get());
    out.minFilter = static_cast<int>(header->minFilter.get());
    out.magFilter = static_cast<int>(header->magFilter.get());
    // The raw unsigned words are compared, so a value that turned negative in the int fields is
    // refused too.
    if (header->wrapS.get() > GX_MIRROR || header->wrapT.get() > GX_MIRROR)
        return TplFault(fault, faultSize, "image %d: unknown wrap modes %u, %u", index, header->wrapS.get(),
                        header->wrapT.get());
    if (header->minFilter.get() > GX_LIN_MIP_LIN || header->magFilter.get() > GX_LINEAR)
        return TplFault(fault, faultSize, "image %d: unknown filters %u, %u", index, header->minFilter.get(),
                        header->magFilter.get());
    out.lodBias = header->LODBias.get();
    out.edgeLOD = header->edgeLODEnable != 0;

    // For other formats the CLUT offset is ignored and tlut stays null.
    if (GX::IsPaletteFormat(out.format))
    {
        const uint32_t clutAt = entry.CLUTHeader.get();
        // Offset 0 would pass the range check below, and the file header would then be read as a
        // palette header.
        if (!clutAt)
            return TplFault(fault, faultSize, "image %d: colour-index format %d without a palette", index, out.format);
        const auto* clut = TplRecords<TPLClutHeader>(base, size, clutAt, 1, &why);
        if (!clut)
            return TplFault(fault, faultSize, "image %d: palette header at %u %s (%zu bytes)", index, clutAt, why,
                            size);
        out.tlutEntries = clut->numEntries.get();
        out.tlutFormat = static_cast<int>(clut->format.get());
        if (!GX::IsTlutFormat(out.tlutFormat) || clut->format.get() > 0xFF)
            return TplFault(fault, faultSize, "image %d: unknown palette format %u", index, clut->format.get());
        // Fewer entries than the indices can reach are allowed: the decoder's lookup gives
        // transparent black for an index past the count.
        if (out.tlutEntries < 1 || out.tlutEntries > GX::PaletteIndexCount(out.format))
            return TplFault(fault, faultSize, "image %d: %d palette entries for format %d", index, out.tlutEntries,
                            out.format);
        if (!TplInside(size, clut->data.get(), uint64_t(out.tlutEntries) * 2))
            return TplFault(fault, faultSize, "image %d: %d palette entries at %u past the end (%zu bytes)", index,
                            out.tlutEntries, clut->data.get(), size);
        out.tlut = base + clut->data.get();
    }
    *image = out;
    return true;
}

} // namespace

namespace GX {

bool TPLGetImage(const void* tpl, size_t size, int index, const char* name, TPLImage* image)
{
    char fault[160];
    // A null palette skips the reader and leaves fault unwritten, which is why the report below
    // picks its text by testing tpl again.
    if (!tpl || !TplReadImage(static_cast<const uint8_t*>(tpl), size, index, image, fault, sizeof fault))
    {
        OSReport("%s: texture palette refused: %s\n", name, tpl ? fault : "no data");
        return false;
    }
    return true;
}

// Runs TPLGetImage over every image and discards the results, stopping at the first refusal;
// *count is written only on success.
bool TPLBind(const void* tpl, size_t size, const char* name, int* count)
{
    const char* why = "";
    const auto* file = tpl ? TplRecords<TPLFileHeader>(static_cast<const uint8_t*>(tpl), size, 0, 1, &why) : nullptr;
    // Without this case the loop below would run zero times and an empty palette would be
    // accepted.
    if (file && file->numDescriptors.get() == 0)
    {
        OSReport("%s: texture palette refused: it holds no image\n", name);
        return false;
    }
    // The first image checks the header too; every image is read once.
    const uint32_t images = file ? file->numDescriptors.get() : 1;
    // With no readable header, images is 1, so the call for image 0 fails and reports the reason.
    // A wild count also ends there, because that call checks the version and the full descriptor
    // table.
    for (uint32_t i = 0; i < images; ++i)
    {
        TPLImage image;
        if (!TPLGetImage(tpl, size, static_cast<int>(i), name, &image))
            return false;
    }
    *count = static_cast<int>(images);
    return true;
}

} // namespace GX
