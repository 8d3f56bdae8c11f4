// Fuzzes the check and fix of stored records. Input: a 4-byte big-endian type key
// (a key no record has picks a registered type by its value), then the blob. A
// blob that passes its check is fixed and then read as readers read it, every
// reference, following array, nested blob and block followed, so that a fix that
// let anything point out of the blob shows as an out-of-bounds read.
#include "Schema/RecordType.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class ReadEverything : public Fields::DynamicVisitor
{
public:
    void Number(const char*, Fields::NumberRef n) override { Touch(n.bytes, n.size); }
    void Uid(const char*, Sext::uid& id) override { Touch(&id, sizeof id); }
    void TypeKey(const char*, be<uint32_t>& key) override { Touch(&key, sizeof key); }
    void Event(const char*, Sext::EventWithParams& event) override
    {
        const Schema::RecordType* params = Schema::FindRecordType(static_cast<uint32_t>(event.type.get()));
        if (params && event.v.GetRaw())
            params->visit(event.v.GetRaw(), *this);
    }
    void BeginStruct(const char*) override {}
    void EndStruct() override {}
    void BeginFixedArray(const char*, size_t) override {}
    void EndFixedArray() override {}
    void Reference(const char*, Pointer32Base& pointer, const Fields::Elements& elements, bool) override
    {
        char* at = static_cast<char*>(pointer.GetRaw());
        if (at && elements.type.text)
            sum_ += std::strlen(at);
        else if (at)
            Elements(elements, at);
    }
    void Offset(const char*, Pointer32Base&, bool) override {}
    void Following(const char*, unsigned char* record, uint64_t offset, const Fields::Elements& elements,
                   Pointer32Base*) override
    {
        if (reinterpret_cast<char*>(record) == extent_.record)
            extent_.end = std::max<uint64_t>(extent_.end, offset + elements.count * elements.type.size);
        Elements(elements, reinterpret_cast<char*>(record) + offset);
    }
    void Nested(const char*, Pointer32Base& pointer, const Fields::TypeInfo& type, Fields::NumberRef) override
    {
        Elements({type, 1, nullptr, false}, static_cast<char*>(pointer.GetRaw()));
    }
    void BeginOrigin(Pointer32Base& origin) override { origins_.push_back(static_cast<char*>(origin.GetRaw())); }
    void EndOrigin() override { origins_.pop_back(); }
    void View(const char*, be<uint32_t>& offset, const Fields::TypeInfo& type) override
    {
        Elements({type, 1, nullptr, false}, origins_.back() + offset.get());
    }

private:
    struct Extent
    {
        const char* record = nullptr;
        uint64_t end = 0;
    };

    // Elements one after another, each as long as its following data makes it.
    void Elements(const Fields::Elements& elements, char* at)
    {
        for (uint64_t i = 0; i < elements.count; ++i)
        {
            const Extent outer = extent_;
            extent_ = {at, elements.type.size};
            elements.type.visit(at, *this);
            at += (extent_.end + elements.type.align - 1) / elements.type.align * elements.type.align;
            extent_ = outer;
        }
    }

    void Touch(const void* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            sum_ += static_cast<const unsigned char*>(p)[i];
    }

    Extent extent_;
    std::vector<char*> origins_;
    uint64_t sum_ = 0;

public:
    uint64_t Sum() const { return sum_; }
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

    // Blobs lie 16-byte aligned, as the asset manager holds them.
    std::vector<char> storage(size - 4 + 16);
    char* blob = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    std::memcpy(blob, data + 4, size - 4);
    if (Schema::CheckAndFix(*type, blob, blob + (size - 4), blob, nullptr))
    {
        ReadEverything reader;
        type->visit(blob, reader);
        g_sink = reader.Sum();
    }
    return 0;
}
