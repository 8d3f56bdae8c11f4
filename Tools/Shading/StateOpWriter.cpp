// State-op tables for the generic shaders.
#include "Tools/Shading/StateOpWriter.h"

namespace Tools {

// Builds state-op tables as one run of bytes, along with the blank structs that ops start from.
// Each call on StateOpTableWriter appends one op with its header and returns the writer, so calls
// can be chained and the table keeps their order. Absence is a marker value, not zero: here each
// byte is set to kNoParam, and then the padding is put back to 0.
World::Wii_MaterialSettings NoMaterialSettings()
{
    World::Wii_MaterialSettings settings;
    std::memset(&settings, World::Wii_MaterialSettings::kNoParam, sizeof settings);
    settings.pad[0] = 0;
    settings.pad[1] = 0;
    return settings;
}

// Only `ifmt` marks the channel as absent, and it is the one field GenericShaderRecord tests; the
// rest stay zero.
World::ChannelInfo AbsentChannel()
{
    World::ChannelInfo channel = {};
    channel.ifmt = World::ChannelInfo::kAbsent;
    return channel;
}

// The arguments are not in the order of the fields: `buffer` goes to vindex and `indexFormat` to
// ifmt.
World::ChannelInfo Channel(uint8_t type, uint8_t count, uint8_t frac, uint8_t indexFormat, uint8_t buffer,
                           uint8_t offset, uint8_t stride)
{
    World::ChannelInfo channel = {};
    channel.vtype = type;
    channel.vfrac = frac;
    channel.vindex = buffer;
    channel.vcmp = count;
    channel.ifmt = indexFormat;
    channel.voffset = offset;
    channel.vstride = stride;
    return channel;
}

// The header stays zero here; it is filled in when the op is written.
World::Wii_GeometryStateOp EmptyGeometryOp()
{
    World::Wii_GeometryStateOp op = {};
    op.mat = NoMaterialSettings();
    op.pos = op.norm = op.color = AbsentChannel();
    for (World::ChannelInfo& uv : op.uv)
        uv = AbsentChannel();
    return op;
}

// Takes the op by value so the header can be set on a copy; whatever header the caller left in it
// is ignored.
template <class T>
StateOpTableWriter& StateOpTableWriter::Append(T op, World::StateOpTypeEnum type)
{
    op.header.type = type;
    op.header.pad = 0;
    op.header.size = uint16_t(sizeof op);
    const auto* p = reinterpret_cast<const uint8_t*>(&op);
    bytes_.insert(bytes_.end(), p, p + sizeof op);
    return *this;
}

StateOpTableWriter& StateOpTableWriter::ShaderOp(uint32_t flags, uint8_t matSource, uint8_t channelCount,
                                                 uint8_t streamCount, uint8_t uvMapping)
{
    World::Wii_ShaderStateOp op = {};
    op.flags = flags;
    op.matSource = matSource;
    op.channelCount = channelCount;
    op.streamCount = streamCount;
    op.uvMapping = uvMapping;
    return Append(op, World::STATEOP_WII_SHADER);
}

StateOpTableWriter& StateOpTableWriter::MaterialOp(const World::Wii_MaterialSettings& settings, uint8_t flags)
{
    World::Wii_MaterialStateOp op = {};
    op.mat = settings;
    op.flags = flags;
    return Append(op, World::STATEOP_WII_MATERIAL);
}

StateOpTableWriter& StateOpTableWriter::GeometryOp(const World::Wii_GeometryStateOp& op)
{
    return Append(op, World::STATEOP_WII_GEOMETRY);
}

StateOpTableWriter& StateOpTableWriter::Op(World::StateOpTypeEnum type, const std::vector<uint8_t>& body)
{
    // The stored size includes the header, so a body of 0xFFFF bytes is already too long. The
    // check runs before anything is appended, since a total of 0x10000 would be stored as 0.
    const size_t size = sizeof(World::StateOpHeader) + body.size();
    if (size > 0xFFFF)
        Fail("state op", "a body of " + std::to_string(body.size()) + " bytes does not fit the 16-bit size");
    World::StateOpHeader header = {};
    header.type = type;
    header.size = uint16_t(size);
    const auto* p = reinterpret_cast<const uint8_t*>(&header);
    bytes_.insert(bytes_.end(), p, p + sizeof header);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

} // namespace Tools
