// Generic shaders from their readable description: the four console ops
// (shader, material, geometry, renderable) in the JSON form of their records,
// each starting from "absent" (every parameter index and vertex channel
// absent) so that a description names only what the shader takes, and the
// GenericShader record that carries them as its state-op tables.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Tools {

// The GenericShader record (its JSON form, for WriteRecord) of a description:
//
//   {"flags": ["USES_PIPE", "DIFFUSE"] or a number, "matSource": "3D" | "screen" | "shadowCaster",
//    "uvMapping": 1,
//    "material": {Wii_MaterialSettings members}, "renderable": {...}, "materialFlags": 0,
//    "geometry": {Wii_GeometryStateOp members: "pos", "norm", "color", "uv": [...], "posMtx", "mat"},
//    "featureFlags": 0, "shaderFlags": 0,
//    "paramFormats": {MaterialParamFormatTableAsset}, "params": [MaterialParam, ...]}
//
// The shader op's channel count is the geometry's present channels and its
// stream count one past the highest vertex buffer they name. Throws (naming
// `where`) for an unknown flag, source or member.
nlohmann::json GenericShaderRecord(const nlohmann::json& shader, const std::string& where);

} // namespace Tools
