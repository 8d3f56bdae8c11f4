// Checking and fixing a stored blob in place.
//
// The check walks the record's field list and proves that each reference,
// following array, nested blob and block lands inside the blob, suitably aligned,
// that each reference is reached once only, and that text ends inside the blob; on
// the way it notes what the fix rewrites (offsets into self-relative references,
// type keys into type indices) and the blob's shape: where each array, block and
// parameter record lies and how many elements it has. Only a blob that passes is
// rewritten. Then the blob is walked once more through its fixed references, as
// readers walk it, and must show the same shape: a count, size, selector or key
// that lay on a rewritten word would now read differently, and such a blob gets
// its stored words back and is refused. A refused blob is left exactly as stored.
#pragma once

#include "Shared/Assets/Fields.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Schema {

struct RecordType;

// Where an array, block or parameter record lies and how many elements it has
// (the event id for a parameter record), in walk order.
struct ShapeEntry
{
    const void* at;
    uint64_t count;

    bool operator==(const ShapeEntry&) const = default;
};

// The walking common to the check and to the walk of the fixed blob: elements laid
// one after another (an element with following data ends where its data ends),
// and nested blobs and blocks, whose offsets count from their own start.
template <class Derived>
class RecordWalk : public Fields::Visitor<Derived>
{
public:
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

protected:
    explicit RecordWalk(char* base) : base_(base) {}

    Derived& self() { return static_cast<Derived&>(*this); }

    // Walks `count` elements from `first`. Returns the end of the last one.
    template <class T>
    const char* WalkElements(const char* name, T* first, uint64_t count)
    {
        char* at = reinterpret_cast<char*>(first);
        if (!Enter(name))
            return at;
        for (uint64_t i = 0; i < count && !failed_; ++i)
        {
            if (i != 0 && !self().NextElement(name, at, Fields::StoredSize<T>, alignof(T)))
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

    // The elements of a following array: each ends where the next begins.
    template <class T>
    void WalkFollowing(const char* name, const Fields::Tail& tail, T* elements, uint64_t count)
    {
        if (reinterpret_cast<unsigned char*>(extent_.record) == tail.Record())
            extent_.end = std::max(extent_.end, tail.End());
        if constexpr (!Fields::IsPlain<T>)
        {
            const char* end = WalkElements(name, elements, count);
            if (!failed_ && count != 0 && end != reinterpret_cast<char*>(elements + count))
                Fail(name, "elements of a following array have following data of their own");
        }
    }

    // One T whose offsets count from its own start.
    template <class T>
    void WalkBlock(const char* name, T* block)
    {
        if (!Enter(name))
            return;
        char* outer = base_;
        base_ = reinterpret_cast<char*>(block);
        self().Walk(block);
        base_ = outer;
        --depth_;
    }

    template <class F>
    void WalkWithOrigin(char* origin, F&& body)
    {
        char* outer = origin_;
        origin_ = origin;
        body();
        origin_ = outer;
    }

    bool Enter(const char* name);
    bool Fail(const char* name, const std::string& why);

    char* base_;
    char* origin_ = nullptr; // where block offsets count from; null outside WithOrigin
    bool failed_ = false;
    int depth_ = 0;
    std::string error_;

private:
    // Where the element being walked ends: past its following data, if any.
    struct Extent
    {
        char* record = nullptr;
        uint64_t end = 0; // bytes from `record`
    };

    Extent extent_;
};

class BlobWalk : public RecordWalk<BlobWalk>
{
public:
    // The blob's bytes are [begin, end); stored offsets count from `base`, which
    // lies in the blob.
    BlobWalk(char* begin, char* end, char* base);

    // Walks a record of a registered type at `record`.
    void WalkType(const RecordType& type, void* record);

    // Rewrites the blob as the check noted (only for a blob that passed), and
    // undoes that.
    void Apply() const;
    void Undo() const;

    const std::vector<ShapeEntry>& Shape() const { return shape_; }

    // Walks one record of type T at `record` (its own bounds and alignment are
    // checked before it is read).
    template <class T>
    void Walk(T* record)
    {
        if (CheckSpan("record", record, Fields::StoredSize<T>, alignof(T)))
            record->VisitFields(*this);
    }

    template <class T>
    void Reference(const char* name, Pointer32<T>& pointer, uint64_t count, bool optional)
    {
        if (failed_)
            return;
        const uint32_t offset = pointer.StoredOffset();
        if (optional && offset == 0)
            return;
        char* target = base_ + offset;
        if (!CheckReference(name, &pointer, offset, Bytes(count, Fields::StoredSize<T>), alignof(T),
                            std::is_same_v<T, char>))
            return;
        shape_.push_back({target, count});
        if constexpr (!Fields::IsPlain<T>)
            WalkElements(name, reinterpret_cast<T*>(target), count);
    }

    template <class T, class C>
    void Counted(const char* name, Pointer32<T>& pointer, be<C>& count)
    {
        if (MarkShape(name, &count, sizeof count))
            Reference(name, pointer, CountOf(count), false);
    }
    using Fields::Visitor<BlobWalk>::Counted;

    template <class T, class C>
    void FollowingArray(const char* name, Fields::TailArray<T> at, be<C>* countField, uint64_t count,
                        Pointer32<T>* pointer)
    {
        const uint64_t offset = at.tail->Take(count, Fields::StoredSize<T>, at.align);
        if (failed_)
            return;
        char* record = reinterpret_cast<char*>(at.tail->Record());
        if (!CheckTail(name, record, offset, count, Fields::StoredSize<T>, alignof(T)) ||
            (countField && !MarkShape(name, countField, sizeof *countField)))
            return;
        T* elements = reinterpret_cast<T*>(record + offset);
        // A slot for no elements is set null: relocated onto itself it reads as 0.
        if (pointer && !Relocate(name, pointer, count != 0 ? static_cast<void*>(elements) : pointer))
            return;
        shape_.push_back({elements, count});
        WalkFollowing(name, *at.tail, elements, count);
    }

    template <class T, class C>
    void Nested(const char* name, Pointer32<T>& pointer, be<C>& size)
    {
        if (failed_)
            return;
        // A nested blob holds its record whatever its size says.
        const uint32_t offset = pointer.StoredOffset();
        const uint64_t bytes = std::max<uint64_t>(static_cast<uint64_t>(size.get()), Fields::StoredSize<T>);
        if (!MarkShape(name, &size, sizeof size) || !CheckReference(name, &pointer, offset, bytes, alignof(T), false))
            return;
        shape_.push_back({base_ + offset, static_cast<uint64_t>(size.get())});
        WalkBlock(name, reinterpret_cast<T*>(base_ + offset));
    }

    template <class F>
    void WithOrigin(Pointer32Base& origin, F&& body)
    {
        if (!failed_ && ResolveOrigin(origin))
            WalkWithOrigin(base_ + origin.StoredOffset(), body);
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
        if (!MarkShape(name, &block.offset, sizeof block.offset))
            return;
        if (offset > static_cast<uint64_t>(end_ - origin_))
        {
            Fail(name, "block offset " + std::to_string(offset) + " is past the blob's end");
            return;
        }
        shape_.push_back({origin_ + offset, 1});
        WalkBlock(name, reinterpret_cast<T*>(origin_ + offset));
    }

    // A second count of the elements that `count` counts: readers take either.
    template <class C, class D>
    void CountCopy(const char* name, be<C>& copy, be<D>& count)
    {
        if (failed_ || !MarkShape(name, &copy, sizeof copy))
            return;
        if (static_cast<uint64_t>(copy.get()) > static_cast<uint64_t>(count.get()))
            Fail(name, std::to_string(copy.get()) + " is more than the " + std::to_string(count.get()) +
                           " elements stored");
    }

    template <class C>
    void RecordSize(const char* name, be<C>& size, const Fields::Tail& tail)
    {
        if (failed_ || !MarkShape(name, &size, sizeof size))
            return;
        const int64_t stored = static_cast<int64_t>(size.get());
        if (stored < 0 || static_cast<uint64_t>(stored) < tail.End())
            Fail(name, std::to_string(stored) + " bytes do not hold the record and its arrays (" +
                           (tail.End() >= kBeyondBlob ? std::string("more than any blob") : std::to_string(tail.End())) +
                           " bytes)");
    }

    void Require(const char* name, bool holds, const char* why)
    {
        if (!failed_ && !holds)
            Fail(name, why);
    }

    void Note(const char* name, bool holds, const char* why)
    {
        if (!failed_ && !holds)
            notes_.push_back(std::string("'") + name + "': " + why);
    }

    // The breaches of noted rules, in walk order.
    const std::vector<std::string>& Notes() const { return notes_; }

    void TypeKey(const char* name, be<uint32_t>& baseType);
    void Event(const char* name, Sext::EventWithParams& event);

    // Past the first element of a run, a variable-size element may have left the
    // span its reference was checked for.
    bool NextElement(const char* name, const void* at, size_t size, size_t align)
    {
        return CheckSpan(name, at, size, align);
    }

private:
    // A word the fix rewrites: a reference pointed at its target, or a type key
    // replaced by its type index; and the word's bytes as stored.
    struct Rewrite
    {
        void* field;
        const char* target; // null for a type key
        uint32_t typeIndex;
        unsigned char stored[4];
    };

    static constexpr uint64_t kBeyondBlob = uint64_t(1) << 31;

    // count * size, or a size no blob has when that overflows.
    static uint64_t Bytes(uint64_t count, size_t size)
    {
        return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : count * size;
    }

    bool CheckSpan(const char* name, const void* at, uint64_t size, size_t align);
    bool CheckTail(const char* name, const char* record, uint64_t offset, uint64_t count, size_t size, size_t align);
    // Checks a reference at `field` of `size` bytes at the stored `offset` and notes
    // its relocation.
    bool CheckReference(const char* name, Pointer32Base* field, uint32_t offset, uint64_t size, size_t align,
                        bool text);
    bool Relocate(const char* name, Pointer32Base* field, const void* target);
    bool MarkRewritten(const char* name, void* field);
    bool MarkShape(const char* name, const void* at, uint64_t bytes);
    bool ResolveOrigin(Pointer32Base& origin);

    char* begin_;
    char* end_;
    std::vector<uint8_t> words_; // WORD_* flags of each 4-byte word of the blob
    std::vector<Rewrite> rewrites_;
    std::vector<ShapeEntry> shape_;
    std::vector<std::string> notes_;
};

// The walk of a fixed blob through its references, comparing its shape with the
// one the check noted; it stops at the first difference, before following it.
class FixedWalk : public RecordWalk<FixedWalk>
{
public:
    FixedWalk(char* base, const std::vector<ShapeEntry>& shape) : RecordWalk(base), shape_(shape) {}

    // True when the walk met every entry of the shape, and only those.
    bool Matched() const { return !failed_ && next_ == shape_.size(); }

    void WalkType(const RecordType& type, void* record);

    template <class T>
    void Walk(T* record)
    {
        record->VisitFields(*this);
    }

    template <class T>
    void Reference(const char* name, Pointer32<T>& pointer, uint64_t count, bool optional)
    {
        T* target = static_cast<T*>(Target(pointer, optional));
        if (failed_ || (optional && !target) || !Expect(name, target, count))
            return;
        if constexpr (!Fields::IsPlain<T>)
            WalkElements(name, target, count);
    }

    template <class T, class C>
    void FollowingArray(const char* name, Fields::TailArray<T> at, be<C>*, uint64_t count, Pointer32<T>*)
    {
        const uint64_t offset = at.tail->Take(count, Fields::StoredSize<T>, at.align);
        T* elements = reinterpret_cast<T*>(at.tail->Record() + offset);
        if (!failed_ && Expect(name, elements, count))
            WalkFollowing(name, *at.tail, elements, count);
    }

    template <class T, class C>
    void Nested(const char* name, Pointer32<T>& pointer, be<C>& size)
    {
        T* target = static_cast<T*>(Target(pointer, false));
        if (!failed_ && Expect(name, target, static_cast<uint64_t>(size.get())))
            WalkBlock(name, target);
    }

    template <class F>
    void WithOrigin(Pointer32Base& origin, F&& body)
    {
        if (!failed_)
            WalkWithOrigin(static_cast<char*>(origin.GetRaw()), body);
    }

    template <class T>
    void View(const char* name, Fields::BlockOffset<T>& block)
    {
        T* target = origin_ ? block.From(origin_) : nullptr;
        if (!failed_ && Expect(name, target, 1))
            WalkBlock(name, target);
    }

    void Event(const char* name, Sext::EventWithParams& event);

    bool NextElement(const char*, const void*, size_t, size_t) { return true; }

private:
    // A fixed reference's target. One that was relocated onto its own field holds
    // 0, as one left at 0 does.
    static void* Target(Pointer32Base& pointer, bool optional)
    {
        return pointer.GetRaw() || optional ? pointer.GetRaw() : &pointer;
    }

    bool Expect(const char* name, const void* at, uint64_t count);

    const std::vector<ShapeEntry>& shape_;
    size_t next_ = 0;
};

} // namespace Schema
