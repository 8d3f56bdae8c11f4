// The registry of stored record types.
#include "Schema/RecordType.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace Schema {
namespace {

RecordType* s_types = nullptr;

// Sorted by key on first look-up; registration is over by then.
const std::vector<const RecordType*>& ByKey()
{
    static const std::vector<const RecordType*> sorted = [] {
        std::vector<const RecordType*> v;
        for (const RecordType* t = s_types; t; t = t->next)
            v.push_back(t);
        std::sort(v.begin(), v.end(), [](const RecordType* a, const RecordType* b) { return a->key < b->key; });
        return v;
    }();
    return sorted;
}

} // namespace

void RegisterRecordType(RecordType* type)
{
    type->next = s_types;
    s_types = type;
}

const RecordType* FindRecordType(uint32_t key)
{
    const auto& types = ByKey();
    auto it = std::lower_bound(types.begin(), types.end(), key,
                               [](const RecordType* t, uint32_t k) { return t->key < k; });
    return it != types.end() && (*it)->key == key ? *it : nullptr;
}

const RecordType* FindRecordType(const char* name)
{
    if (const RecordType* type = FindRecordType(xStrHash(name)))
        return type;
    // Registered under a key that is not its name's hash (an event id, a key
    // given by value): found by its name.
    for (const RecordType* t = s_types; t; t = t->next)
    {
        if (strcasecmp(t->name, name) == 0)
            return t;
    }
    return nullptr;
}

const RecordType* FirstRecordType()
{
    return s_types;
}

} // namespace Schema
