// Checks of static and skinned geometry against the raw blobs they name.
#include "Engine/Graphics/GeometryCheck.h"

#include "Engine/Graphics/IndexList.h"
#include "Engine/Graphics/SkinKernels.h"
#include "Engine/Graphics/StateOpTable.h"

#include <cstdio>
#include <vector>

namespace Graphics {

namespace {

// Validates geometry records by resolving each named blob through a lookup, then comparing the
// sizes, counts and indices the record claims with the bytes found. SkinGeometryCheck runs
// GeometryCheck first and relies on its result, then tests the skinning, morph and palette data.
// ChannelFormatCheck and ChannelCheck look instead at a state op's vertex channels, the first at
// their format values and the second at their reach into the vertex buffers. A check stops at its
// first failure and returns false, with the reason stored only if the caller passed a string.
bool GeomFail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string UidText(uint64_t uid)
{
    // Two characters of prefix, sixteen digits and the terminator take 19 bytes, so the text is
    // not cut short.
    char text[24];
    snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(uid));
    return text;
}

bool GeomFind(const RawBlobLookup& lookup, uint64_t uid, const uint8_t** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    // An empty lookup function, a failed lookup and a lookup that succeeds with a null pointer all
    // count as not found. The outputs are cleared first, so a lookup that writes nothing leaves
    // null and zero.
    return lookup && lookup(uid, data, size) && *data;
}

// Every draw of the list inside it and every u16 index of its vertices below
// `vertexCount`.
bool GeomIndexListCheck(const uint8_t* list, size_t size, int stride, bool skinIndex, int vertexCount,
                        const std::string& where, std::string* error)
{
    const int skip = skinIndex ? 1 : 0;
    // What follows the optional matrix byte must be one or more whole indices. With `skinIndex` a
    // stride of 7 leaves 6 bytes, three indices, while a stride of 8 leaves 7 and is refused. This
    // also rules out a zero or negative stride before it is cast to unsigned.
    if (stride <= skip || (stride - skip) % 2)
        return GeomFail(error, where + ": a list vertex of " + std::to_string(stride) +
                                   " bytes does not hold whole 16-bit indices");
    // The limit also keeps the cast of `size` to 32 bits below from losing anything.
    if (size >= (1u << 20))
        return GeomFail(error, where + ": " + std::to_string(size) + " bytes pass what a list size holds");
    // The walk ignores what its callback returns, so an index error cannot stop it. The first one
    // is kept here and reported once the walk is over.
    std::string bad;
    const bool drawn = ForEachIndexListDraw(
        list, static_cast<uint32_t>(size), static_cast<uint32_t>(stride),
        [&](const IndexListDraw& draw) {
            // Once `bad` is set, the remaining draws are still walked but their vertices are
            // skipped, so a later index cannot replace the first message.
            for (int v = 0; v < draw.count && bad.empty(); ++v)
            {
                const uint8_t* vertex = draw.vertices + v * stride;
                for (int at = skip; at < stride; at += 2)
                {
                    const int index = Endian::LoadBig<uint16_t>(vertex + at);
                    if (index >= vertexCount)
                    {
                        bad = where + ": index " + std::to_string(index) + " names no vertex of " +
                              std::to_string(vertexCount);
                        break;
                    }
                }
            }
        },
        error);
    if (!drawn)
    {
        // The walker has already written its reason, so only the place is put in front of it.
        if (error)
            *error = where + ": " + *error;
        return false;
    }
    return bad.empty() || GeomFail(error, bad);
}

} // namespace

bool GeometryCheck(const World::GeometryAsset& geometry, const RawBlobLookup& lookup, bool skinIndex,
                   std::string* error)
{
    PrimitiveType type;
    // The converted kind is not used further; the call only tests that the value has one.
    if (!PrimitiveTypeFromAsset(geometry.prim.get(), type))
        return GeomFail(error, "primitive kind " + std::to_string(geometry.prim.get()) + " is not 0 to 5");
    const int lodCount = geometry.lodCount.get();
    if (lodCount < 1 || lodCount > 2)
        return GeomFail(error, std::to_string(lodCount) + " index levels, not 1 or 2");
    const int vertexCount = geometry.vertexCount.get();
    for (int s = 0; s < geometry.streamCount.get(); ++s)
    {
        const World::VertexStream& stream = geometry.streams.Get()[s];
        const uint8_t* data;
        size_t size;
        const std::string where = "stream " + std::to_string(s);
        if (!GeomFind(lookup, stream.vertexBufferID.Get(), &data, &size))
            return GeomFail(error, where + " names no loaded raw blob (" + UidText(stream.vertexBufferID.Get()) + ")");
        // The product is formed in size_t, not int. 100 vertices of 12 bytes need 1200 bytes; a
        // longer blob passes, since only a shortfall matters.
        const size_t needed = size_t(vertexCount) * stream.stride.get();
        if (size < needed)
            return GeomFail(error, where + " holds " + std::to_string(size) + " bytes, less than " +
                                       std::to_string(vertexCount) + " vertices of " +
                                       std::to_string(stream.stride.get()));
    }
    for (int l = 0; l < lodCount; ++l)
    {
        const World::IndexLOD& lod = geometry.lods.Get()[l];
        const uint8_t* list;
        size_t size;
        const std::string where = "index level " + std::to_string(l);
        if (!GeomFind(lookup, lod.indexBufferID.Get(), &list, &size))
            return GeomFail(error, where + " names no loaded raw blob (" + UidText(lod.indexBufferID.Get()) + ")");
        // The list check puts `where` into its own message, so the failure is passed on unchanged.
        if (!GeomIndexListCheck(list, size, geometry.wiiIndexStride.get(), skinIndex, vertexCount, where, error))
            return false;
    }
    return true;
}

namespace {

// Indexed in step with the result of GeometryChannels, so a change of channel order there needs
// the same change here.
const char* const kChannelNames[kGeometryChannels] = {"position", "normal", "colour", "uv 0", "uv 1", "uv 2"};

} // namespace

bool ChannelFormatCheck(const World::Wii_GeometryStateOp& op, std::string* error)
{
    const std::array<GeometryChannel, kGeometryChannels> channels = GeometryChannels(op);
    for (int i = 0; i < kGeometryChannels; ++i)
    {
        const GXAttr attr = channels[size_t(i)].attr;
        const World::ChannelInfo& c = channels[size_t(i)].channel;
        const int type = c.ifmt.get();
        // An absent channel is skipped before its other fields are looked at, so their values do
        // not matter.
        if (type == World::ChannelInfo::kAbsent)
            continue;
        const std::string where = std::string("the ") + kChannelNames[i] + " channel";
        // The allowed range depends on the attribute: normals have a third component count, and
        // colours count their component types on a scale of their own, up to GX_RGBA8 instead of
        // GX_F32.
        const int maxCount = attr == GX_VA_NRM ? GX_NRM_NBT3 : 1;
        const int maxComponent = attr == GX_VA_CLR0 ? GX_RGBA8 : GX_F32;
        if (type > GX_INDEX16)
            return GeomFail(error, where + " has index format " + std::to_string(type) + ", not 0 to 3 or absent");
        if (c.vcmp.get() > maxCount)
            return GeomFail(error, where + " has component count " + std::to_string(c.vcmp.get()) + ", not 0 to " +
                                       std::to_string(maxCount));
        if (c.vtype.get() > maxComponent)
            return GeomFail(error, where + " has component type " + std::to_string(c.vtype.get()) + ", not 0 to " +
                                       std::to_string(maxComponent));
    }
    return true;
}

bool ChannelCheck(const World::Wii_GeometryStateOp& op, int vertexCount, const size_t* bufferSizes, int bufferCount,
                  std::string* error)
{
    const std::array<GeometryChannel, kGeometryChannels> channels = GeometryChannels(op);
    for (int i = 0; i < kGeometryChannels; ++i)
    {
        const World::ChannelInfo& c = channels[size_t(i)].channel;
        const int type = c.ifmt.get();
        // Only 8-bit and 16-bit indexed channels fetch from a vertex buffer; direct data sits in
        // the display list itself.
        if (type != GX_INDEX8 && type != GX_INDEX16)
            continue;
        const std::string where = std::string("the ") + kChannelNames[i] + " channel";
        const int buffer = c.vindex.get();
        // Tested before `bufferSizes` is read at this index, and even when there are no vertices.
        if (buffer >= bufferCount)
            return GeomFail(error, where + " reads vertex buffer " + std::to_string(buffer) + " of " +
                                       std::to_string(bufferCount));
        // With no vertices nothing is read, and `vertexCount - 1` below would wrap to a huge
        // unsigned value.
        if (vertexCount <= 0)
            continue;
        // The last element needs only its own bytes, not a full stride. Offset 12, 100 vertices,
        // stride 24 and a 12-byte element end at 12 + 99 * 24 + 12 = 2400, so an interleaved
        // buffer of exactly 2400 bytes passes. The sum is 64-bit so that large strides do not
        // overflow it.
        const uint64_t end = uint64_t{c.voffset.get()} + uint64_t(vertexCount - 1) * c.vstride.get() +
                             ChannelElementBytes(channels[size_t(i)].attr, c);
        if (end > bufferSizes[buffer])
            return GeomFail(error, where + " reads " + std::to_string(vertexCount) + " vertices of " +
                                       std::to_string(c.vstride.get()) + " bytes from byte " +
                                       std::to_string(c.voffset.get()) + " to byte " + std::to_string(end) +
                                       " of vertex buffer " + std::to_string(buffer) + ", which holds " +
                                       std::to_string(bufferSizes[buffer]));
    }
    return true;
}

bool SkinGeometryCheck(const World::SkinGeometryAsset& geometry, const uint8_t* blob, size_t blobSize,
                       const RawBlobLookup& lookup, std::string* error)
{
    // Must come first: it proves that every stream's blob is found and that index level 0 exists,
    // and the later lookups here do not test their result again.
    if (!GeometryCheck(geometry, lookup, geometry.wiiIndexSkin.get() != 0, error))
        return false;
    const int streamCount = geometry.streamCount.get();
    const int jointCount = geometry.jointCount.get();
    for (int i = 0; i < geometry.staticStreamCount.get(); ++i)
    {
        if (geometry.staticStreamMap.Get()[i].get() >= streamCount)
            return GeomFail(error, "static stream " + std::to_string(i) + " names stream " +
                                       std::to_string(geometry.staticStreamMap.Get()[i].get()) + " of " +
                                       std::to_string(streamCount));
    }
    for (int i = 0; i < geometry.animBoundDataCount.get(); ++i)
    {
        if (geometry.animBoundBoneIndexData.Get()[i].get() >= jointCount)
            return GeomFail(error, "bone sphere " + std::to_string(i) + " follows joint " +
                                       std::to_string(geometry.animBoundBoneIndexData.Get()[i].get()) + " of " +
                                       std::to_string(jointCount));
    }

    const int dynConfig = geometry.dynConfig.get();
    // Only values above 3 are refused here. A negative one passes and skips the skin input and
    // morph checks below.
    if (dynConfig > 3)
        return GeomFail(error, "output configuration " + std::to_string(dynConfig) + " is not 0 to 3");
    if (dynConfig >= 0)
    {
        const int inputStream = geometry.dynStreamMap[0].get();
        // The map entry is signed, so both ends are tested before it indexes the streams.
        if (inputStream < 0 || inputStream >= streamCount)
            return GeomFail(error, "the skin input is stream " + std::to_string(inputStream) + " of " +
                                       std::to_string(streamCount));
        const uint8_t* input;
        size_t inputSize;
        // The result can be ignored because GeometryCheck has already found this stream's blob.
        // `inputSize` then bounds both the skin sections and the morphs.
        GeomFind(lookup, geometry.streams.Get()[inputStream].vertexBufferID.Get(), &input, &inputSize);
        const SkinInput skin{geometry.influenceSections.Get(), geometry.influenceSectionCount.get(), input};
        if (!SkinInputCheck(dynConfig, skin, inputSize, jointCount, geometry.vertexCount.get(), error))
            return false;
        std::vector<size_t> dataSize(geometry.morphCount.get());
        for (uint32_t j = 0; j < geometry.morphCount.get(); ++j)
        {
            const auto* data = reinterpret_cast<const uint8_t*>(geometry.morphList.Get()[j].data.Get());
            // The pointer must lie within the blob before the subtraction below means anything.
            // One exactly at the end is accepted and gets a size of 0.
            if (data < blob || data > blob + blobSize)
                return GeomFail(error, "the targets of morph " + std::to_string(j) + " lie outside the blob");
            // This is the room up to the blob's end, an upper limit and not the morph's own
            // length. Targets starting at byte 600 of a 1000-byte blob get 400.
            dataSize[j] = static_cast<size_t>(blob + blobSize - data);
        }
        if (!MorphCheck(geometry.morphList.Get(), geometry.morphCount.get(), dataSize.data(), inputSize, error))
            return false;
    }

    // Palettes: their lists one after another inside the first index list, each
    // loading matrices into the slots 0, 3, ... 27.
    const uint8_t* list;
    size_t listSize;
    GeomFind(lookup, geometry.lods.Get()[0].indexBufferID.Get(), &list, &listSize);
    size_t listEnd = 0;
    for (int p = 0; p < geometry.wiiPaletteCount.get(); ++p)
    {
        const World::WiiSkinPalette& palette = geometry.wiiPaletteList.Get()[p];
        const std::string where = "palette " + std::to_string(p);
        // The size is stored in units of 32 bytes, and each list starts where the previous one
        // ended. Sizes 3 and 2 end at bytes 96 and 160, so the running sum has to fit the blob,
        // not each size alone.
        listEnd += size_t(palette.displayListSize.get()) * 32;
        if (listEnd > listSize)
            return GeomFail(error, where + "'s list ends at byte " + std::to_string(listEnd) + " of an index list of " +
                                       std::to_string(listSize));
        for (int m = 0; m < palette.matCount.get(); ++m)
        {
            const int slot = palette.matList.Get()[m].slot.get();
            // A position matrix fills three rows of matrix memory, so slots go up in threes, ten
            // in all. Slot 10 fails on the remainder and slot 30 on the limit.
            if (slot > 27 || slot % 3)
                return GeomFail(error, where + " loads matrix slot " + std::to_string(slot) + ", not 0, 3, ... 27");
        }
    }
    return true;
}

} // namespace Graphics
