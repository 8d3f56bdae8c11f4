// Collision meshes from their readable description (qxpack): a static triangle
// mesh from an OBJ or glTF file with a surface per material, one primitive
// shape, or a system of bodies on a glTF skeleton's joints with constraints.
#pragma once

#include "Tools/Physics/CollisionMeshWriter.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace Tools {

// The blob of a description; `resolve` turns a surface's name into its uid.
// Throws naming `where` and the fault for a description it cannot write.
Bytes CollisionMeshFromDescription(const nlohmann::json& json, const std::filesystem::path& sourceDir,
                                   const std::function<uint64_t(const std::string&)>& resolve,
                                   const std::string& where);

} // namespace Tools
