// The writer of skeleton blobs: the record (Schema/World/SkeletonAsset.h) from
// its JSON form, with the model's transform-to-group map placed right after the
// clusters, where the engine reads it.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace Tools {

// `record` is the SkeletonBlob record's JSON (evaluators, groups, clusters);
// `transformToGroupMap` holds one entry per child transform of the model (the
// group that drives it, -1 none).
Bytes WriteSkeletonBlob(const nlohmann::json& record, const std::vector<int8_t>& transformToGroupMap);

} // namespace Tools
