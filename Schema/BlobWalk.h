// Checking and fixing a stored blob in place.
//
// A blob is fixed in two passes over its record's field list: the check pass reads
// every stored offset and count and proves that each reference, following array,
// nested blob and block lands inside the blob, suitably aligned, that each
// reference is reached once only, and that text ends inside the blob; only when
// the whole blob passes does the fix pass turn the offsets into self-relative
// references and type keys into type indices. A refused blob is left exactly as it
// was stored.
#pragma once

#include "Shared/Assets/Fields.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Schema {

struct RecordType;

class BlobWalk : public Fields::Visitor<BlobWalk>
{
public:
    // The blob's bytes are [begin, end); stored offsets count from `base`, which
    // lies in the blob. `fix` chooses the pass.
    BlobWalk(char* begin, char* end, char* base, bool fix);

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

    // Walks one record of type T at `record` (its own bounds and alignment are
    // checked before it is read).
    template <class T>
    void Walk(T* record)
    {
        if (!fix_ && !CheckSpan("record", record, Fields::StoredSize<T>, alignof(T)))
            return;
        record->VisitFields(*this);
    }

    // Walks a record of a registered type at `record`.
    void WalkType(const RecordType& type, void* record);

    template <class T>
    void Reference(const char* name, Pointer32<T>& pointer, uint64_t count, bool optional)
    {
        if (failed_)
            return;
        const uint32_t offset = pointer.StoredOffset();
        if (optional && offset == 0)
            return;
        char* target = base_ + offset;
        if (fix_)
            pointer.RelocateTo(target);
        else if (!CheckReference(name, &pointer, offset, count * Fields::StoredSize<T>, alignof(T),
                                 std::is_same_v<T, char>))
            return;
        if constexpr (!Fields::IsPlain<T>)
            WalkElements(name, reinterpret_cast<T*>(target), count);
    }

    template <class T, class C>
    void FollowingArray(const char* name, Fields::TailArray<T> at, be<C>*, uint64_t count, Pointer32<T>* pointer)
    {
        const uint64_t offset = at.tail->Take(count, Fields::StoredSize<T>, at.align);
        if (failed_)
            return;
        char* record = reinterpret_cast<char*>(at.tail->Record());
        if (!fix_ && (!CheckTail(name, record, offset, count, Fields::StoredSize<T>, alignof(T)) ||
                      (pointer && !MarkOnce(name, pointer))))
            return;
        T* elements = reinterpret_cast<T*>(record + offset);
        if (fix_ && pointer)
            pointer->RelocateTo(elements);
        if (record == extent_.record)
            extent_.end = std::max(extent_.end, at.tail->End());
        if constexpr (!Fields::IsPlain<T>)
        {
            const char* end = WalkElements(name, elements, count);
            if (!failed_ && count != 0 && end != reinterpret_cast<char*>(elements + count))
                Fail(name, "elements of a following array have following data of their own");
        }
    }

    template <class T, class C>
    void Nested(const char* name, Pointer32<T>& pointer, be<C>& size)
    {
        if (failed_)
            return;
        const uint32_t offset = pointer.StoredOffset();
        char* target = base_ + offset;
        if (fix_)
            pointer.RelocateTo(target);
        else if (!CheckReference(name, &pointer, offset, static_cast<uint64_t>(size.get()), alignof(T), false))
            return;
        WalkBlock(name, reinterpret_cast<T*>(target));
    }

    template <class F>
    void WithOrigin(Pointer32Base& origin, F&& body)
    {
        if (failed_ || !ResolveOrigin(origin))
            return;
        char* outer = origin_;
        origin_ = resolved_;
        body();
        origin_ = outer;
    }

    template <class T>
    void View(const char* name, Fields::BlockOffset<T>& block)
    {
        if (failed_)
            return;
        if (!origin_)
        {
            Fail(name, "is a block offset outside any origin");
            return;
        }
        const uint32_t offset = block.offset.get();
        if (!fix_ && offset > static_cast<uint64_t>(end_ - origin_))
        {
            Fail(name, "block offset " + std::to_string(offset) + " is past the blob's end");
            return;
        }
        WalkBlock(name, reinterpret_cast<T*>(origin_ + offset));
    }

    template <class C, class D>
    void CountCopy(const char* name, be<C>& copy, be<D>& count)
    {
        if (!fix_ && !failed_ && static_cast<uint64_t>(copy.get()) > static_cast<uint64_t>(count.get()))
            Fail(name, std::to_string(copy.get()) + " is more than the " + std::to_string(count.get()) +
                           " elements stored");
    }

    void TypeKey(const char* name, be<uint32_t>& baseType);
    void Event(const char* name, Sext::EventWithParams& event);

private:
    // Where the element being walked ends: past its following data, if any.
    struct Extent
    {
        const char* record = nullptr;
        uint64_t end = 0; // bytes from `record`
    };

    // Walks `count` elements laid one after another from `first`; an element with
    // following data ends where its data ends. Returns the end of the last one.
    template <class T>
    const char* WalkElements(const char* name, T* first, uint64_t count)
    {
        char* at = reinterpret_cast<char*>(first);
        if (!Enter(name))
            return at;
        for (uint64_t i = 0; i < count && !failed_; ++i)
        {
            // Past the first, a variable-size run may have left the span its
            // reference was checked for.
            if (!fix_ && i != 0 && !CheckSpan(name, at, Fields::StoredSize<T>, alignof(T)))
                break;
            const Extent outer = extent_;
            extent_ = {at, Fields::StoredSize<T>};
            (*this)(name, *reinterpret_cast<T*>(at));
            const uint64_t size = (extent_.end + alignof(T) - 1) / alignof(T) * alignof(T);
            extent_ = outer;
            if (failed_)
                break;
            at += size;
        }
        --depth_;
        return at;
    }

    // A nested blob or block: one T whose offsets count from its own start.
    template <class T>
    void WalkBlock(const char* name, T* block)
    {
        if (!Enter(name))
            return;
        char* outer = base_;
        base_ = reinterpret_cast<char*>(block);
        Walk(block);
        base_ = outer;
        --depth_;
    }

    bool CheckSpan(const char* name, const void* at, uint64_t size, size_t align);
    bool CheckTail(const char* name, const char* record, uint64_t offset, uint64_t count, size_t size, size_t align);
    bool CheckReference(const char* name, const Pointer32Base* field, uint32_t offset, uint64_t size, size_t align,
                        bool text);
    bool MarkOnce(const char* name, const Pointer32Base* field);
    bool ResolveOrigin(Pointer32Base& origin);
    bool Enter(const char* name);
    bool Fail(const char* name, const std::string& why);

    char* begin_;
    char* end_;
    char* base_;
    Extent extent_;            // of the array element being walked
    char* origin_ = nullptr;   // where block offsets count from; null outside WithOrigin
    char* resolved_ = nullptr; // the origin ResolveOrigin found
    bool fix_;
    bool failed_ = false;
    int depth_ = 0;
    std::string error_;
    std::vector<uint8_t> relocated_; // check pass: one flag per 4-byte word of the blob
};

} // namespace Schema
