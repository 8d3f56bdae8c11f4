// The bounds, alignment, once-only and shape rules of the blob check, the rewrites
// of the fix, and the walk of the fixed blob.
#include "Schema/BlobWalk.h"

#include "Engine/Util/RTTID.h"
#include "Schema/RecordType.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Schema {
namespace {

// Nested references deeper than this are refused: stored data nests a handful of
// levels, and a deeper chain is a loop or a crafted blob.
constexpr int kMaxDepth = 32;

constexpr uint8_t WORD_REWRITTEN = 1; // an offset or a type key
constexpr uint8_t WORD_SHAPE = 2;     // a count, size or block offset, or the end of text

std::string Hex(uint64_t v)
{
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

} // namespace

template <class Derived>
bool RecordWalk<Derived>::Fail(const char* name, const std::string& why)
{
    if (!failed_)
    {
        failed_ = true;
        error_ = std::string("'") + (name ? name : "element") + "': " + why;
    }
    return false;
}

template <class Derived>
bool RecordWalk<Derived>::Enter(const char* name)
{
    if (++depth_ > kMaxDepth)
    {
        --depth_;
        return Fail(name, "references nest deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    return true;
}

template class RecordWalk<BlobWalk>;
template class RecordWalk<FixedWalk>;

BlobWalk::BlobWalk(char* begin, char* end, char* base)
    : RecordWalk(base), begin_(begin), end_(end), words_((static_cast<size_t>(end - begin) + 3) / 4, 0)
{
}

bool BlobWalk::CheckSpan(const char* name, const void* at, uint64_t size, size_t align)
{
    const char* p = static_cast<const char*>(at);
    if (p < begin_ || p > end_ || size > static_cast<uint64_t>(end_ - p))
        return Fail(name, "needs " + std::to_string(size) + " bytes at blob offset " +
                              std::to_string(p - begin_) + ", past the blob's " +
                              std::to_string(end_ - begin_) + " bytes");
    if (reinterpret_cast<uintptr_t>(p) % align != 0)
        return Fail(name, "blob offset " + std::to_string(p - begin_) + " is not aligned to " + std::to_string(align));
    return true;
}

bool BlobWalk::CheckTail(const char* name, const char* record, uint64_t offset, uint64_t count, size_t size,
                         size_t align)
{
    // The record itself passed its span check, so `record` lies in the blob.
    const uint64_t room = static_cast<uint64_t>(end_ - record);
    if (offset > room || (size != 0 && count > (room - offset) / size))
        return Fail(name, std::to_string(count) + " following elements of " + std::to_string(size) +
                              " bytes run past the blob's end");
    return CheckSpan(name, record + offset, count * size, size ? align : 1);
}

bool BlobWalk::MarkRewritten(const char* name, void* field)
{
    // A field reached twice would be rewritten twice: shared or cyclic data.
    uint8_t& word = words_[static_cast<size_t>(static_cast<const char*>(field) - begin_) / 4];
    if (word & WORD_REWRITTEN)
        return Fail(name, "reached twice (shared or cyclic references)");
    if (word & WORD_SHAPE)
        return Fail(name, "lies on a count, size or offset that other fields read");
    word |= WORD_REWRITTEN;
    return true;
}

bool BlobWalk::MarkShape(const char* name, const void* at, uint64_t bytes)
{
    // Every caller has checked that the bytes lie in the blob.
    const size_t first = static_cast<size_t>(static_cast<const char*>(at) - begin_) / 4;
    const size_t last = static_cast<size_t>(static_cast<const char*>(at) - begin_ + bytes - 1) / 4;
    for (size_t w = first; w <= last; ++w)
    {
        if (words_[w] & WORD_REWRITTEN)
            return Fail(name, "lies on an offset or type key that the fix rewrites");
        words_[w] |= WORD_SHAPE;
    }
    return true;
}

bool BlobWalk::Relocate(const char* name, Pointer32Base* field, const void* target)
{
    if (!MarkRewritten(name, field))
        return false;
    rewrites_.push_back({field, static_cast<const char*>(target), 0, {}});
    std::memcpy(rewrites_.back().stored, field, 4);
    return true;
}

bool BlobWalk::ResolveOrigin(Pointer32Base& origin)
{
    // The origin's field lies in a checked record, and its own check (which has
    // already run) proved its target inside the blob.
    const size_t word = static_cast<size_t>(reinterpret_cast<char*>(&origin) - begin_) / 4;
    if (!(words_[word] & WORD_REWRITTEN))
        return Fail("origin", "is named before its reference is checked, or is an optional reference left at 0");
    if (base_ + origin.StoredOffset() == reinterpret_cast<char*>(&origin))
        return Fail("origin", "refers to itself");
    return true;
}

bool BlobWalk::CheckReference(const char* name, Pointer32Base* field, uint32_t offset, uint64_t size, size_t align,
                              bool text)
{
    // The base lies inside the blob and the blob is smaller than 2 GiB, so every
    // reference that passes fits a 32-bit self-relative offset.
    const char* target = base_ + offset;
    if (offset > static_cast<uint64_t>(end_ - base_))
        return Fail(name, "offset " + Hex(offset) + " is past the blob's end");
    if (!CheckSpan(name, target, size, size ? align : 1))
        return false;
    // A range holding its own pointer word would have that word rewritten by
    // the fix under the data it names.
    const char* fieldAt = reinterpret_cast<const char*>(field);
    if (size != 0 && fieldAt < target + size && target < fieldAt + sizeof(Pointer32Base))
        return Fail(name, "refers to itself");
    if (text)
    {
        // The text may change where the fix rewrites words, but its end must stay.
        const void* nul = std::memchr(target, 0, static_cast<size_t>(end_ - target));
        if (!nul)
            return Fail(name, "text at offset " + Hex(offset) + " runs past the blob's end");
        if (!MarkShape(name, nul, 1))
            return false;
    }
    return Relocate(name, field, target);
}

void BlobWalk::TypeKey(const char* name, be<uint32_t>& baseType)
{
    if (!failed_ && MarkRewritten(name, &baseType))
    {
        rewrites_.push_back({&baseType, nullptr, Util::RTTID_FindKey(baseType.get()), {}});
        std::memcpy(rewrites_.back().stored, &baseType, 4);
    }
}

void BlobWalk::Event(const char* name, Sext::EventWithParams& event)
{
    if (failed_)
        return;
    const uint32_t offset = event.v.StoredOffset();
    const RecordType* params = FindEventParamsType(static_cast<uint32_t>(event.type.get()));
    if (!MarkShape(name, &event.type, sizeof event.type))
        return;
    // Offset 0 would be the record's own start: the event has no parameters, and
    // the field stays 0, which reads as null.
    if (offset == 0)
    {
        shape_.push_back({nullptr, static_cast<uint32_t>(event.type.get())});
        return;
    }
    // Fixed onto its own field it would read as null too.
    if (base_ + offset == reinterpret_cast<char*>(&event.v))
    {
        Fail(name, "parameters refer to themselves");
        return;
    }
    // The event's id picks its parameter record; the record's own walk checks
    // the record's alignment.
    if (!CheckReference(name, &event.v, offset, params ? params->size : 0, 1, false))
        return;
    shape_.push_back({base_ + offset, static_cast<uint32_t>(event.type.get())});
    if (params && Enter(name))
    {
        WalkType(*params, base_ + offset);
        --depth_;
    }
}

void BlobWalk::WalkType(const RecordType& type, void* record)
{
    type.walk(*this, record);
}

void BlobWalk::Apply() const
{
    for (const Rewrite& r : rewrites_)
    {
        if (r.target)
            static_cast<Pointer32Base*>(r.field)->RelocateTo(r.target);
        else
            *static_cast<be<uint32_t>*>(r.field) = r.typeIndex;
    }
}

void BlobWalk::Undo() const
{
    for (const Rewrite& r : rewrites_)
        std::memcpy(r.field, r.stored, 4);
}

bool FixedWalk::Expect(const char* name, const void* at, uint64_t count)
{
    if (next_ < shape_.size() && shape_[next_] == ShapeEntry{at, count})
    {
        ++next_;
        return true;
    }
    return Fail(name, "reads differently once the fix has rewritten the blob (a count, size or selector lies on an "
                      "offset or type key)");
}

void FixedWalk::Event(const char* name, Sext::EventWithParams& event)
{
    void* target = event.v.GetRaw(); // null: no parameters
    if (failed_ || !Expect(name, target, static_cast<uint32_t>(event.type.get())) || !target)
        return;
    if (const RecordType* params = FindEventParamsType(static_cast<uint32_t>(event.type.get())); params && Enter(name))
    {
        WalkType(*params, target);
        --depth_;
    }
}

void FixedWalk::WalkType(const RecordType& type, void* record)
{
    type.walkFixed(*this, record);
}

bool CheckAndFix(const RecordType& type, char* begin, char* end, char* record, std::string* error, std::string* note)
{
    if (end - begin > INT32_MAX)
    {
        if (error)
            *error = "blob larger than 2 GiB";
        return false;
    }
    BlobWalk check(begin, end, record);
    check.WalkType(type, record);
    if (check.Failed())
    {
        if (error)
            *error = check.Error();
        return false;
    }
    check.Apply();
    FixedWalk fixed(record, check.Shape());
    fixed.WalkType(type, record);
    if (!fixed.Matched())
    {
        check.Undo();
        if (error)
            *error = fixed.Failed() ? fixed.Error() : "the fixed blob has fewer parts than the stored one";
        return false;
    }
    if (note)
    {
        note->clear();
        for (const std::string& n : check.Notes())
            *note += (note->empty() ? "" : "; ") + n;
    }
    return true;
}

} // namespace Schema
