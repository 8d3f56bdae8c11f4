// The bounds, alignment and once-only rules of the blob check, and the fix of
// type keys and event parameters.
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

std::string Hex(uint64_t v)
{
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

} // namespace

BlobWalk::BlobWalk(char* begin, char* end, char* base, bool fix)
    : begin_(begin), end_(end), base_(base), fix_(fix)
{
    if (!fix_)
        relocated_.assign((static_cast<size_t>(end_ - begin_) + 3) / 4, 0);
}

bool BlobWalk::Fail(const char* name, const std::string& why)
{
    if (!failed_)
    {
        failed_ = true;
        error_ = std::string("'") + (name ? name : "element") + "': " + why;
    }
    return false;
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

bool BlobWalk::MarkOnce(const char* name, const Pointer32Base* field)
{
    // A field reached twice would be relocated twice: shared or cyclic data.
    const size_t word = static_cast<size_t>(reinterpret_cast<const char*>(field) - begin_) / 4;
    if (relocated_[word])
        return Fail(name, "reached twice (shared or cyclic references)");
    relocated_[word] = 1;
    return true;
}

bool BlobWalk::ResolveOrigin(Pointer32Base& origin)
{
    if (fix_)
    {
        resolved_ = static_cast<char*>(origin.GetRaw());
        return true;
    }
    // The origin's field lies in a checked record, and its own check (which has
    // already run) proved its target inside the blob.
    const size_t word = static_cast<size_t>(reinterpret_cast<char*>(&origin) - begin_) / 4;
    resolved_ = base_ + origin.StoredOffset();
    if (!relocated_[word])
        return Fail("origin", "is named before its reference is checked, or is an optional reference left at 0");
    if (resolved_ == reinterpret_cast<char*>(&origin))
        return Fail("origin", "refers to itself");
    return true;
}

bool BlobWalk::CheckReference(const char* name, const Pointer32Base* field, uint32_t offset, uint64_t size,
                              size_t align, bool text)
{
    // The base lies inside the blob and the blob is smaller than 2 GiB, so every
    // reference that passes fits a 32-bit self-relative offset.
    const char* target = base_ + offset;
    if (offset > static_cast<uint64_t>(end_ - base_))
        return Fail(name, "offset " + Hex(offset) + " is past the blob's end");
    if (!CheckSpan(name, target, size, size ? align : 1))
        return false;
    if (target == reinterpret_cast<const char*>(field) && size != 0)
        return Fail(name, "refers to itself");
    if (text && !std::memchr(target, 0, static_cast<size_t>(end_ - target)))
        return Fail(name, "text at offset " + Hex(offset) + " runs past the blob's end");
    return MarkOnce(name, field);
}

bool BlobWalk::Enter(const char* name)
{
    if (++depth_ > kMaxDepth)
    {
        --depth_;
        return Fail(name, "references nest deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    return true;
}

void BlobWalk::TypeKey(const char*, be<uint32_t>& baseType)
{
    if (fix_)
        baseType = Util::RTTID_FindKey(baseType.get());
}

void BlobWalk::Event(const char* name, Sext::EventWithParams& event)
{
    if (failed_)
        return;
    const uint32_t offset = event.v.StoredOffset();
    const RecordType* params = FindRecordType(static_cast<uint32_t>(event.type.get()));
    char* target = base_ + offset;
    if (fix_)
        event.v.RelocateTo(target);
    // The parameter record's own walk checks its alignment.
    else if (!CheckReference(name, &event.v, offset, params ? params->size : 0, 1, false))
        return;
    if (params && Enter(name))
    {
        WalkType(*params, target);
        --depth_;
    }
}

void BlobWalk::WalkType(const RecordType& type, void* record)
{
    type.walk(*this, record);
}

bool CheckAndFix(const RecordType& type, char* begin, char* end, char* record, std::string* error)
{
    if (end - begin > INT32_MAX)
    {
        if (error)
            *error = "blob larger than 2 GiB";
        return false;
    }
    BlobWalk check(begin, end, record, false);
    check.WalkType(type, record);
    if (check.Failed())
    {
        if (error)
            *error = check.Error();
        return false;
    }
    BlobWalk fix(begin, end, record, true);
    fix.WalkType(type, record);
    return true;
}

} // namespace Schema
