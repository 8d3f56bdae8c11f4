// Model parameters: look-ups over the parameter area of a model-info blob.
#include "Game/Entities/zEntModelParams.h"

#include "Core/x/xString.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The record's size when the record lies whole within the `size` bytes left,
// else 0.
uint32_t RecordSizeWithin(const xModelAssetParam* record, uint32_t size)
{
    if (size < sizeof(xModelAssetParam))
        return 0;
    const uint32_t recordSize = record->RecordSize();
    return recordSize <= size ? recordSize : 0;
}

// The record's value, or null when it has no NUL inside its value area.
const char* TerminatedValue(const xModelAssetParam* record)
{
    const char* value = record->Value();
    return std::memchr(value, '\0', record->StringSize()) ? value : nullptr;
}

// The record itself when it lies whole within the `size` bytes left, else null
// with `size` 0.
xModelAssetParam* Whole(xModelAssetParam* record, uint32_t& size)
{
    if (record && RecordSizeWithin(record, size))
        return record;
    size = 0;
    return nullptr;
}

// The record after `record` (whole), with `size` reduced by its size; null
// with `size` 0 at the area's end or when the next record does not lie whole
// within it.
xModelAssetParam* Next(xModelAssetParam* record, uint32_t& size)
{
    size -= RecordSizeWithin(record, size);
    return Whole(reinterpret_cast<xModelAssetParam*>(reinterpret_cast<uint8_t*>(record) + record->RecordSize()), size);
}

void ReportDamaged(uint64_t modelId, const char* what, uint64_t blobSize)
{
    OSReport("zEntGetModelParams: model 0x%016llX: %s the blob's %llu bytes; it has no parameters\n",
             static_cast<unsigned long long>(modelId), what, static_cast<unsigned long long>(blobSize));
}

} // namespace

xModelAssetParam* zEntGetModelParams(uint64_t modelId, uint16_t* size)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(modelId) : nullptr;
    auto* blob = handle ? static_cast<uint8_t*>(handle->BlobData()) : nullptr;
    const uint64_t blobSize = handle && handle->blobSize > 0 ? uint64_t(handle->blobSize) : 0;
    const auto* header = reinterpret_cast<const Sext::ModelInfoHeader*>(blob);
    if (!blob || blobSize < sizeof(Sext::ModelInfoHeader) || header->tag.get() != Sext::kModelInfoTag)
    {
        *size = 0;
        return nullptr;
    }
    const uint64_t start = sizeof(Sext::ModelInfoHeader) + uint64_t(header->count.get()) * sizeof(Sext::ModelInfoEntry);
    if (start > blobSize || blobSize - start > Sext::kModelParamAreaMax)
    {
        ReportDamaged(modelId, "its entries and parameters do not fit", blobSize);
        *size = 0;
        return nullptr;
    }
    uint32_t area = uint32_t(blobSize - start);
    if (area == 0)
        return nullptr;
    xModelAssetParam* first = Whole(reinterpret_cast<xModelAssetParam*>(blob + start), area);
    if (!first)
        ReportDamaged(modelId, "its first parameter record runs past", blobSize);
    *size = uint16_t(area);
    return first;
}

xModelAssetParam* zParamGetNext(xModelAssetParam* record, uint16_t* size)
{
    uint32_t left = *size;
    xModelAssetParam* next = Whole(record, left) ? Next(record, left) : nullptr;
    *size = uint16_t(left);
    return next;
}

const char* zParamGetString(xModelAssetParam* records, uint32_t size, const char* name, const char* def)
{
    const uint32_t hash = xStrHash(name);
    for (xModelAssetParam* record = Whole(records, size); record; record = Next(record, size))
    {
        if (record->HashID.get() == hash)
        {
            const char* value = TerminatedValue(record);
            return value ? value : def;
        }
    }
    return def;
}

int zParamGetInt(xModelAssetParam* records, uint32_t size, const char* name, int def)
{
    const char* value = zParamGetString(records, size, name, nullptr);
    if (!value)
        return def;
    if (xStricmp(value, "TRUE") == 0)
        return 1;
    // atoi's reading without its undefined overflow: out-of-range values clamp.
    const long number = std::strtol(value, nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return int(number);
}

float zParamGetFloat(xModelAssetParam* records, uint32_t size, const char* name, float def)
{
    const char* value = zParamGetString(records, size, name, nullptr);
    return value ? xStrParseFloat(value) : def;
}

void zParamGetFloatList(xModelAssetParam* records, uint32_t size, const char* name, float* out, int count,
                        const float* defaults)
{
    for (int i = 0; i < count; ++i)
        out[i] = defaults[i];
    const char* text = zParamGetString(records, size, name, nullptr);
    if (!text)
        return;
    for (int i = 0; i < count && *text; ++i)
    {
        while (*text == ' ' || *text == ',' || *text == '\t')
            ++text;
        if (!*text)
            break;
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text)
            break;
        out[i] = value;
        text = end;
    }
}
