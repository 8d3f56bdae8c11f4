// Writers of the generic shaders' state-op tables: the console op of a table's
// level first (shader, material or renderable, geometry), then any other ops,
// each with its header, as Schema/World/StateOps.h lays them out.
#pragma once

#include "Schema/World/StateOps.h"
#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <vector>

namespace Tools {

// Every input absent.
World::Wii_MaterialSettings NoMaterialSettings();
// A vertex channel that is not there.
World::ChannelInfo AbsentChannel();
// A vertex channel: component type and count (GXCompType, GXCompCnt), fraction
// bits, index format (GXAttrType), its vertex buffer, offset and stride.
World::ChannelInfo Channel(uint8_t type, uint8_t count, uint8_t frac, uint8_t indexFormat, uint8_t buffer,
                           uint8_t offset, uint8_t stride);
// A geometry op with every input absent and every channel absent.
World::Wii_GeometryStateOp EmptyGeometryOp();

class StateOpTableWriter
{
public:
    StateOpTableWriter& ShaderOp(uint32_t flags, uint8_t matSource, uint8_t channelCount, uint8_t streamCount,
                                 uint8_t uvMapping);
    // A material op (also the head of a renderable table).
    StateOpTableWriter& MaterialOp(const World::Wii_MaterialSettings& settings, uint8_t flags = 0);
    StateOpTableWriter& GeometryOp(const World::Wii_GeometryStateOp& op);
    // An op of another kind with its body (the header is added).
    StateOpTableWriter& Op(World::StateOpTypeEnum type, const std::vector<uint8_t>& body);

    const Bytes& Table() const { return bytes_; }

private:
    template <class T>
    StateOpTableWriter& Append(T op, World::StateOpTypeEnum type);

    Bytes bytes_;
};

} // namespace Tools
