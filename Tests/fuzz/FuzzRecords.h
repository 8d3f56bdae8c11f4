// Typed records for the fuzz targets: written by the tools from their JSON
// form, registered as live blobs of exactly their size, and removed again.
#pragma once

#include "Engine/World/EntityManager.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tools/Records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace FuzzRecords {

// The stored bytes of a record of type `type`.
inline std::vector<uint8_t> Record(const char* type, const nlohmann::json& record)
{
    return Tools::WriteRecord(*Schema::FindRecordType(type), record);
}

// `bytes` registered under `uid` as a record of type `type`; null for no bytes
// or when the entity manager refuses it.
inline World::EntityHandleBase* Register(uint64_t uid, const char* type, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return nullptr;
    return Fixtures::RegisterExactBlob(uid, Schema::FindRecordType(type)->key, bytes.data(), bytes.size());
}

// Lets every reference of `handle` go and removes it, which frees its blob.
inline void Remove(World::EntityHandleBase* handle)
{
    if (!handle)
        return;
    while (handle->rc.count > 0)
        handle->Deactivate();
    World::GetEntityManager()->RemoveHandle(handle);
}

} // namespace FuzzRecords
