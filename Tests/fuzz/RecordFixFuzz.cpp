// Fuzzes the check and fix of stored records. Input: a 4-byte big-endian type key
// (a key no record has picks a registered type by its value), then the blob. A
// blob that passes its check is fixed and then read as readers read it, every
// reference, following array, nested blob and block followed, so that a fix that
// let anything point out of the blob shows as an out-of-bounds read.
#include "Schema/RecordType.h"
#include "Tests/fixtures/FixedRecordWalk.h"
#include "Tests/fuzz/FuzzBlob.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class ReadEverything : public Fixtures::FixedRecordWalk
{
public:
    void Number(const char*, Fields::NumberRef n) override { Touch(n.bytes, n.size); }
    void Uid(const char*, Sext::uid& id) override { Touch(&id, sizeof id); }
    void TypeKey(const char*, be<uint32_t>& key) override { Touch(&key, sizeof key); }
    void Reference(const char* name, Pointer32Base& pointer, const Fields::Elements& elements, bool optional) override
    {
        if (const char* at = static_cast<const char*>(pointer.GetRaw()); at && elements.type.text)
            sum_ += std::strlen(at);
        FixedRecordWalk::Reference(name, pointer, elements, optional);
    }

    uint64_t Sum() const { return sum_; }

private:
    void Touch(const void* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            sum_ += static_cast<const unsigned char*>(p)[i];
    }

    uint64_t sum_ = 0;
};

// Keeps the reads: their sum goes somewhere the compiler cannot see through.
volatile uint64_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<const Schema::RecordType*> types = [] {
        std::vector<const Schema::RecordType*> all;
        for (const Schema::RecordType* t = Schema::FirstRecordType(); t; t = t->next)
            all.push_back(t);
        return all;
    }();
    if (size < 4 || types.empty())
        return 0;
    const uint32_t key = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    const Schema::RecordType* type = Schema::FindRecordType(key);
    if (!type)
        type = types[key % types.size()];

    FuzzBlob stored(data + 4, size - 4);
    char* blob = stored.data;
    if (Schema::CheckAndFix(*type, blob, stored.end(), blob, nullptr))
    {
        ReadEverything reader;
        type->visit(blob, reader);
        g_sink = reader.Sum();
    }
    return 0;
}
