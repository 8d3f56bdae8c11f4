// Model parameters: the tuning values characters read by name from their
// model's parameter blob (Schema/Sext/ModelParams.h), as text, integers or
// floats, with the caller's default for a missing or unreadable value.
//
// Every size here is the number of bytes left in the parameter area from the
// record given. The walk checks each record against it before reading the
// record, and a value counts only when it ends with a NUL inside its record;
// a damaged record ends the walk. Nothing is written into the blob.
#pragma once

#include "Schema/Sext/ModelParams.h"

#include <cstdint>

// The first parameter record of the blob with asset id `modelId`, its area's
// size in *size. Null with *size 0 when no blob has the id, the blob carries no
// model-info tag, or its header, entries or area do not fit in it (reported);
// null with *size untouched when the area is empty.
xModelAssetParam* zEntGetModelParams(uint64_t modelId, uint16_t* size);

// The record after `record`, *size reduced by the record's size; null (*size 0)
// at the area's end or when the record runs past it.
xModelAssetParam* zParamGetNext(xModelAssetParam* record, uint16_t* size);

// The value of the first record named `name` (its xStrHash), else `def`.
const char* zParamGetString(xModelAssetParam* records, uint32_t size, const char* name, const char* def);
// 1 for "true" in any letter case, else the value's leading decimal integer
// (clamped to the range of int), else `def`.
int zParamGetInt(xModelAssetParam* records, uint32_t size, const char* name, int def);
float zParamGetFloat(xModelAssetParam* records, uint32_t size, const char* name, float def);
// `count` floats into `out`: the defaults, then over them up to `count` values
// of the named text separated by blanks or commas (the first that is no
// number ends the list).
void zParamGetFloatList(xModelAssetParam* records, uint32_t size, const char* name, float* out, int count,
                        const float* defaults);
