// The check a static or skinned geometry passes before a builder is made over
// it: beyond the record's own walk (every array inside the blob), the raw blobs
// it names hold what drawing and skinning will read: streams of vertexCount
// vertices, index display lists whose draws stay inside the list and whose
// indices name vertices of the geometry, skin input for every section, morph
// runs inside the input, palettes inside the first index list, bone spheres of
// the geometry's joints.
#pragma once

#include "Schema/World/GeometryAsset.h"
#include "Schema/World/StateOps.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Graphics {

// Finds the raw blob of a uid: its bytes and their count; false when no such
// blob is loaded.
using RawBlobLookup = std::function<bool(uint64_t uid, const uint8_t** data, size_t* size)>;

// Static geometry (or the geometry part of skinned geometry, whose list
// vertices open with a position-matrix byte when `skinIndex` is set). False,
// with the reason in `error`, otherwise.
bool GeometryCheck(const World::GeometryAsset& geometry, const RawBlobLookup& lookup, bool skinIndex,
                   std::string* error);

// The formats of a geometry op's present channels: index format, component
// count and component type each one its attribute knows. False, with the
// channel and the value in `error`, otherwise.
bool ChannelFormatCheck(const World::Wii_GeometryStateOp& op, std::string* error);

// The indexed vertex channels of a geometry's shader op against the vertex
// buffers they read (`bufferSizes`, one per buffer): each channel's buffer
// exists and holds `vertexCount` elements from the channel's offset at its
// stride. False, with the channel and the reason in `error`, otherwise.
bool ChannelCheck(const World::Wii_GeometryStateOp& op, int vertexCount, const size_t* bufferSizes, int bufferCount,
                  std::string* error);

// Skinned geometry in a fixed blob of `blobSize` bytes from `blob` (morph targets
// run to the blob's end at most): the geometry part, the output configuration
// and its input, static streams, bone spheres, morphs and palettes.
bool SkinGeometryCheck(const World::SkinGeometryAsset& geometry, const uint8_t* blob, size_t blobSize,
                       const RawBlobLookup& lookup, std::string* error);

} // namespace Graphics
