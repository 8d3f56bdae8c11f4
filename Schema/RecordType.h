// Registered stored record types: every record that a type key or an event id
// names registers itself here (QX_RECORD), and the blob fix, the type tables and
// the tools find it by key or by schema name.
#pragma once

#include "Core/x/xStrHash.h"
#include "Schema/BlobWalk.h"
#include "Shared/Assets/DynamicFields.h"
#include "Shared/Assets/Fields.h"

#include <cstddef>
#include <cstdint>

namespace Schema {

struct RecordType
{
    const char* name;  // schema name
    uint32_t key;      // type key or event id (xStrHash of the name unless given)
    size_t size;       // stored bytes
    size_t align;      // its alignment, and that of the arrays that follow it
    void (*walk)(BlobWalk& walk, void* record);           // the check
    void (*walkFixed)(FixedWalk& walk, void* record);     // the walk of the fixed blob
    void (*visit)(void* record, Fields::DynamicVisitor& visitor);
    RecordType* next;
};

// Adds a record type; the tables are complete once static construction is over.
void RegisterRecordType(RecordType* type);

// The record type of a key or event id, or null.
const RecordType* FindRecordType(uint32_t key);
// The record that the parameters of an event with this id (an event id or a type
// key) are fixed as, or null: that of FindRecordType, except for the render
// assets and wall nets.
const RecordType* FindEventParamsType(uint32_t id);
// The record type of a schema name (compared without case, as keys are), or null:
// the type registered under the name's hash, else the one registered with that name.
const RecordType* FindRecordType(const char* name);
// Every registered record type, in no particular order.
const RecordType* FirstRecordType();

// Checks the record of `type` at `record` inside the blob [begin, end) whose offsets
// count from `record`, and fixes it when it passes. Returns false (with the reason
// in `error`) for a refused blob, which is left untouched. `note`, when given,
// receives what a blob that passed breaks of its field list's noted rules (empty
// for none).
bool CheckAndFix(const RecordType& type, char* begin, char* end, char* record, std::string* error,
                 std::string* note = nullptr);

template <class T>
struct RecordRegistration
{
    RecordRegistration(const char* name, uint32_t key)
    {
        type = {name,
                key,
                Fields::StoredSize<T>,
                Fields::AlignWithFollowing<T>(),
                [](BlobWalk& walk, void* record) { walk.Walk(static_cast<T*>(record)); },
                [](FixedWalk& walk, void* record) { walk.Walk(static_cast<T*>(record)); },
                &Fields::VisitDynamic<T>,
                nullptr};
        RegisterRecordType(&type);
    }
    RecordType type;
};

} // namespace Schema

#define QX_RECORD_CAT2_(a, b) a##b
#define QX_RECORD_CAT_(a, b) QX_RECORD_CAT2_(a, b)

// Registers Type as the record of `schemaName`, keyed by the name's xStrHash, and
// checks its stored size.
#define QX_RECORD(Type, schemaName, storedSize) QX_RECORD_KEY(Type, schemaName, xStrHash(schemaName), storedSize)

// The same with a key given by value (types and events whose key is not the hash
// of a known name).
#define QX_RECORD_KEY(Type, schemaName, key, storedSize)                                                             \
    static_assert(Fields::StoredSize<Type> == (storedSize), "stored size of " schemaName);                          \
    static Schema::RecordRegistration<Type> QX_RECORD_CAT_(s_record_, __COUNTER__)(schemaName, key)
