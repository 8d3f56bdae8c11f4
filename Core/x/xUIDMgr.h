// Objects by name: the "UID Reference" records of the loaded assets pair the
// xStrHash of an object's name with its uid, and the "UID Model Reference"
// records a name with a model placement.
#pragma once

#include <cstdint>

namespace World {
struct ModelInstanceAsset;
}

// The uid of the object whose name hashes to `nameHash`; 0 when none.
uint64_t xUIDMgrFindUID(uint32_t nameHash);
// The model placement of the "UID Model Reference" record with that name hash;
// null when none.
World::ModelInstanceAsset* xUIDMgrFindModelInstanceAsset(uint32_t nameHash);
// The model placement inside the "UID Model Reference" record of `uid`; null
// for 0 or when no such record is loaded.
World::ModelInstanceAsset* xUIDMgrModelReference(uint64_t uid);
// `asset` when it names a model; otherwise (also for null) the placement of
// the "MissingModel_ModelReference" record that objects without a model of
// their own show, null when none is loaded.
const World::ModelInstanceAsset* xUIDMgrModelOrMissing(const World::ModelInstanceAsset* asset);
// The blob data of the named object (and its size in bytes when `size` is given);
// null when the name is unknown or no blob is loaded under its uid.
void* xUIDMgrFindAsset(uint32_t nameHash, uint32_t* size);
