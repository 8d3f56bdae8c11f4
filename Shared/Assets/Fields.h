// The one declaration of a stored record.
//
// A stored record is a plain struct of stored field types (be<T>, Sext::uid,
// Pointer32<T>, Array32<T>, Sext::EventWithParams, Fields::BlockOffset<T>, fixed
// arrays and nested records) with a `VisitFields` member that names its fields in
// one place. Every pass over stored data walks that list with its own visitor: the
// blob check and fix of the engine, the layout check of the tests, and the writers
// and readers of the tools. A record lists its fields with QX_FIELDS (or
// QX_FIELDS_BASE for a record derived from another) when every field follows the
// plain rules, and writes VisitFields by hand when its fix has rules of its own:
//
//   v(name, field)               any field by its type; a Pointer32<Fields::Opaque>
//                                is an offset whose target no record describes
//   v.Optional(name, pointer)    a reference that is relocated only when not zero
//   v.Counted(name, pointer, n)  a reference to n elements. n is a sibling field
//                                that is listed only here (writers set it from the
//                                data), or a number when its field is listed
//                                elsewhere (writers check the data against it)
//   v.Following(name, tail.Of<T>(align), n [, pointer])
//                                n elements of T that follow the record in its
//                                blob (Fields::Tail below); n as for Counted;
//                                `pointer`, when given, is a field that the fix
//                                points at the first element whatever it holds,
//                                or sets null when there are no elements
//   v.Nested(name, pointer, size)
//                                a nested blob of `size` bytes (a sibling field
//                                listed only here) holding one T, whose own
//                                offsets count from the nested blob's start
//   v.Unfixed(name, pointer)     a Pointer32 that the blob fix leaves as stored (its
//                                owner relocates it later against another base);
//                                tools see its stored value as a number
//   v.WithOrigin(pointer, body)  within body, the BlockOffset fields met (also in
//                                the elements that body's references reach) count
//                                from the target of `pointer`, a field already
//                                visited; a BlockOffset is left an offset, and the
//                                block it locates is walked as a nested blob
//   v.TypeKey(name, baseType)    the type key that the fix turns into a type index
//   v.Base(base)                 the fields of a base record, in place
//   v.CountCopy(name, copy, count)
//                                a second stored count of the elements that the
//                                count field `count` (visited before) counts: at
//                                most that count; writers set it equal and readers
//                                leave it out
//   v.RecordSize(name, size, tail)
//                                a stored size of the record with its following
//                                arrays, visited once `tail` has handed them all
//                                out: the check refuses a size smaller than they
//                                need; writers set it, readers leave it out
//   v.Require(name, holds, why)  a rule on stored values: the check refuses a
//                                blob, and writers a record, for which it fails
//   v.Note(name, holds, why)     a rule whose breach the field list itself makes
//                                safe (it visits less): the check passes the
//                                blob and reports the breach
//   v.Variant(name, variant, n)  the variant of an n-byte union that its selector
//                                chooses; the union's bytes past the variant are
//                                unused
//   v.Unused(at, n)              n bytes of a union that no variant uses (a
//                                selector value without a variant)
//
// An element whose field list has following arrays ends where they end: the
// elements of a referenced array are then laid one after another, each as long as
// its own data (a run of variable-size entries). The elements of a following
// array have a fixed size.
//
// A union is visited by reading its selector (visited first, wherever it is
// stored) and naming the variant the selector chooses; a reference whose target
// type depends on a selector is a union of Pointer32 of each type.
#pragma once

#include "Shared/Assets/BigEndian.h"
#include "Shared/Assets/Pointer32.h"
#include "Shared/Assets/Uid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace Sext {

// Base of every event-parameter record (no stored bytes of its own).
struct EventAny
{
    template <class V>
    void VisitFields(V&)
    {
    }
};

// An event id (or type key) with a reference to its parameter record. The
// parameter record is fixed by the id it is sent with; a stored offset of 0 means
// the event has no parameters, and `v` then reads as null.
struct EventWithParams
{
    be<int32_t> type;
    Pointer32<EventAny> v;
};
static_assert(sizeof(EventWithParams) == 8);

} // namespace Sext

namespace Fields {

// Stored bytes of a type: an empty record (a bare base) has none.
template <class T>
constexpr size_t StoredSize = std::is_empty_v<T> ? 0 : sizeof(T);

// The target of an offset whose bytes no record describes: the fix relocates a
// Pointer32<Opaque> and reads nothing at its target.
struct Opaque
{
};

// A 32-bit offset from an origin that the enclosing record names (WithOrigin) to
// a block holding one T whose own offsets count from the block's start. The fix
// leaves it an offset: readers add it to the origin.
template <class T>
struct BlockOffset
{
    using element_type = T;
    T* From(void* origin) const { return reinterpret_cast<T*>(static_cast<char*>(origin) + offset.get()); }

    be<uint32_t> offset;
};

template <class T>
struct TailArray;

// The bytes that follow a record in its blob, handed out in order to the record's
// following arrays. Offsets count from the record's start; each array begins at
// the next multiple of its alignment, counted from the record's start (records
// lie at their blob's start or at an offset with at least that alignment).
class Tail
{
public:
    template <class R>
    explicit Tail(R& record) : record_(reinterpret_cast<unsigned char*>(&record)), end_(StoredSize<R>)
    {
    }

    template <class T>
    TailArray<T> Of(size_t align = alignof(T));

    unsigned char* Record() const { return record_; }
    // The offset just past the last array handed out (past the record before any).
    uint64_t End() const { return end_; }

    // The offset of `count` elements of `size` bytes at the next multiple of
    // `align`, and moves past them. Counts come from stored fields: an extent
    // beyond any blob saturates, so that every later array is out of bounds too.
    uint64_t Take(uint64_t count, size_t size, size_t align)
    {
        const uint64_t at = end_ >= kBeyond ? kBeyond : (end_ + align - 1) / align * align;
        end_ = size != 0 && count > (kBeyond - at) / size ? kBeyond : at + count * size;
        return at;
    }

private:
    static constexpr uint64_t kBeyond = uint64_t(1) << 62;

    unsigned char* record_;
    uint64_t end_;
};

// One following array of a Tail: its element type and alignment.
template <class T>
struct TailArray
{
    Tail* tail;
    size_t align;
};

template <class T>
TailArray<T> Tail::Of(size_t align)
{
    return {this, align};
}

template <class T>
struct IsBe : std::false_type
{
};
template <class T>
struct IsBe<be<T>> : std::true_type
{
};

template <class T>
struct IsArray32 : std::false_type
{
};
template <class T>
struct IsArray32<Array32<T>> : std::true_type
{
};

template <class T>
constexpr bool IsPointer32 = std::is_base_of_v<Pointer32Base, T>;

template <class T>
struct IsBlockOffset : std::false_type
{
};
template <class T>
struct IsBlockOffset<BlockOffset<T>> : std::true_type
{
};

// Stored values that hold no reference: walks that only follow references skip them.
template <class T>
constexpr bool IsPlain =
    IsBe<T>::value || std::is_same_v<T, Sext::uid> || std::is_same_v<T, char> || std::is_same_v<T, Opaque>;

// A type whose fields are listed (a record or a nested stored structure).
class NullVisitor;
template <class T>
concept Listed = requires(T& t, NullVisitor& v) { t.VisitFields(v); };

// Walks the fields of stored data. Derived visitors override the operations they
// care about; every default either does nothing or recurses, so a visitor only
// says what it does differently. All operations are called with the field's
// address in the data being walked.
template <class Derived>
class Visitor
{
public:
    template <class T>
    void operator()(const char* name, T& field)
    {
        if constexpr (IsBe<T>::value)
            self().Number(name, field);
        else if constexpr (std::is_same_v<T, Sext::uid>)
            self().Uid(name, field);
        else if constexpr (std::is_same_v<T, Sext::EventWithParams>)
            self().Event(name, field);
        else if constexpr (IsArray32<T>::value)
            self().Counted(name, field.data, field.count);
        else if constexpr (std::is_same_v<T, Pointer32<Opaque>>)
            self().Offset(name, field, false);
        else if constexpr (IsPointer32<T>)
            self().Reference(name, field, 1, false);
        else if constexpr (IsBlockOffset<T>::value)
            self().View(name, field);
        else if constexpr (std::is_array_v<T>)
            self().FixedArray(name, field);
        else
            self().Struct(name, field);
    }

    template <class B>
    void Base(B& base)
    {
        base.VisitFields(self());
    }

    template <class T>
    void Optional(const char* name, Pointer32<T>& pointer)
    {
        if constexpr (std::is_same_v<T, Opaque>)
            self().Offset(name, pointer, true);
        else
            self().Reference(name, pointer, 1, true);
    }

    // `count` is a sibling be<> field; a writer sets it from the data it writes.
    template <class T, class C>
    void Counted(const char* name, Pointer32<T>& pointer, be<C>& count)
    {
        self().Reference(name, pointer, CountOf(count), false);
    }

    // A count whose field is listed elsewhere (shared by several arrays, or
    // computed from fields).
    template <class T>
    void Counted(const char* name, Pointer32<T>& pointer, uint64_t count)
    {
        self().Reference(name, pointer, count, false);
    }

    template <class T, class C>
    void Following(const char* name, TailArray<T> at, be<C>& count)
    {
        self().FollowingArray(name, at, &count, CountOf(count), static_cast<Pointer32<T>*>(nullptr));
    }
    template <class T>
    void Following(const char* name, TailArray<T> at, uint64_t count)
    {
        self().FollowingArray(name, at, kListedElsewhere, count, static_cast<Pointer32<T>*>(nullptr));
    }
    template <class T, class C>
    void Following(const char* name, TailArray<T> at, be<C>& count, Pointer32<T>& pointer)
    {
        self().FollowingArray(name, at, &count, CountOf(count), &pointer);
    }
    template <class T>
    void Following(const char* name, TailArray<T> at, uint64_t count, Pointer32<T>& pointer)
    {
        self().FollowingArray(name, at, kListedElsewhere, count, &pointer);
    }

    template <class F>
    void WithOrigin(Pointer32Base&, F&& body)
    {
        body();
    }

    void Unfixed(const char*, Pointer32Base&) {}

    void TypeKey(const char* name, be<uint32_t>& baseType) { self().Number(name, baseType); }

    template <class C, class D>
    void CountCopy(const char*, be<C>& /*copy*/, be<D>& /*count*/)
    {
    }

    template <class C>
    void RecordSize(const char*, be<C>& /*size*/, const Tail& /*tail*/)
    {
    }

    void Require(const char*, bool /*holds*/, const char* /*why*/) {}
    void Note(const char*, bool /*holds*/, const char* /*why*/) {}

    template <class T>
    void Variant(const char* name, T& variant, size_t unionBytes)
    {
        (*this)(name, variant);
        if (StoredSize<T> < unionBytes)
            self().Unused(reinterpret_cast<unsigned char*>(&variant) + StoredSize<T>, unionBytes - StoredSize<T>);
    }

    void Unused(void*, size_t) {}

    template <class T>
    void Number(const char*, be<T>&)
    {
    }
    void Uid(const char*, Sext::uid&) {}
    void Event(const char*, Sext::EventWithParams&) {}

    // `count` elements at the reference; `optional`: relocated only when not zero.
    template <class T>
    void Reference(const char*, Pointer32<T>&, uint64_t /*count*/, bool /*optional*/)
    {
    }

    // An offset whose target holds no described data: relocated, nothing read.
    void Offset(const char* name, Pointer32<Opaque>& pointer, bool optional)
    {
        self().Reference(name, pointer, 0, optional);
    }

    // `count` elements following the record; `countField` is null when the count
    // is listed elsewhere, `pointer` null when no field is pointed at them.
    template <class T, class C>
    void FollowingArray(const char*, TailArray<T> at, be<C>* /*countField*/, uint64_t count, Pointer32<T>*)
    {
        at.tail->Take(count, StoredSize<T>, at.align);
    }

    template <class T, class C>
    void Nested(const char*, Pointer32<T>&, be<C>& /*size*/)
    {
    }

    template <class T>
    void View(const char*, BlockOffset<T>&)
    {
    }

    template <class T, size_t N>
    void FixedArray(const char* name, T (&elements)[N])
    {
        if constexpr (IsBe<T>::value)
            return; // numbers hold no references: walkers that need them override
        else
            for (T& element : elements)
                (*this)(name, element);
    }

    template <class T>
    void Struct(const char*, T& structure)
    {
        static_assert(Listed<T>, "a nested stored structure lists its fields with VisitFields");
        structure.VisitFields(self());
    }

protected:
    static constexpr be<uint32_t>* kListedElsewhere = nullptr;

    // A stored count as a number of elements; a negative signed count is taken as
    // huge, so that the bounds checks refuse it.
    template <class C>
    static uint64_t CountOf(const be<C>& count)
    {
        return static_cast<uint64_t>(count.get());
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// A visitor that does nothing: the probe of Listed.
class NullVisitor : public Visitor<NullVisitor>
{
};

// The alignment a T needs so that the arrays that follow it lie on their own
// alignment both from its start and in memory: the largest of T's own and of its
// following arrays' (probed on a zeroed T, so arrays behind a selector's other
// values are not seen).
class FollowingAlignProbe : public Visitor<FollowingAlignProbe>
{
public:
    template <class E, class C>
    void FollowingArray(const char*, TailArray<E> at, be<C>*, uint64_t count, Pointer32<E>*)
    {
        at.tail->Take(count, StoredSize<E>, at.align);
        align = std::max({align, at.align, alignof(E)});
    }

    size_t align = 1;
};

template <class T>
size_t AlignWithFollowing()
{
    if constexpr (Listed<T>)
    {
        alignas(T) unsigned char zeroed[sizeof(T)] = {};
        FollowingAlignProbe probe;
        reinterpret_cast<T*>(zeroed)->VisitFields(probe);
        return std::max(alignof(T), probe.align);
    }
    else
        return alignof(T);
}

// Finds where a record's following array of T named `name` lies.
template <class T>
class FollowingFinder : public Visitor<FollowingFinder<T>>
{
public:
    explicit FollowingFinder(const char* name) : name_(name) {}

    template <class E, class C>
    void FollowingArray(const char* name, TailArray<E> at, be<C>*, uint64_t count, Pointer32<E>*)
    {
        const uint64_t offset = at.tail->Take(count, StoredSize<E>, at.align);
        if constexpr (std::is_same_v<E, std::remove_const_t<T>>)
        {
            if (!found_ && std::strcmp(name, name_) == 0)
            {
                found_ = true;
                array_ = {reinterpret_cast<T*>(at.tail->Record() + offset), static_cast<size_t>(count)};
            }
        }
    }

    std::span<T> Found() const { return array_; }

private:
    const char* name_;
    bool found_ = false;
    std::span<T> array_;
};

// The following array `name` of a record whose blob has passed its check, as the
// record's field list lays it out; empty when the record has none of that name
// and element type. For readers: one definition of the layout serves them and the
// check.
template <class T, class R>
std::span<T> FollowingOf(R& record, const char* name)
{
    FollowingFinder<T> finder(name);
    const_cast<std::remove_const_t<R>&>(record).VisitFields(finder);
    return finder.Found();
}

} // namespace Fields

// --- Field lists --------------------------------------------------------------

#define QX_PARENS_ ()
#define QX_EXPAND_(...) QX_EXPAND4_(QX_EXPAND4_(QX_EXPAND4_(QX_EXPAND4_(__VA_ARGS__))))
#define QX_EXPAND4_(...) QX_EXPAND3_(QX_EXPAND3_(QX_EXPAND3_(QX_EXPAND3_(__VA_ARGS__))))
#define QX_EXPAND3_(...) QX_EXPAND2_(QX_EXPAND2_(QX_EXPAND2_(QX_EXPAND2_(__VA_ARGS__))))
#define QX_EXPAND2_(...) __VA_ARGS__
#define QX_FOR_EACH_(macro, ...) __VA_OPT__(QX_EXPAND_(QX_FOR_EACH_STEP_(macro, __VA_ARGS__)))
#define QX_FOR_EACH_STEP_(macro, first, ...) macro(first) __VA_OPT__(QX_FOR_EACH_AGAIN_ QX_PARENS_(macro, __VA_ARGS__))
#define QX_FOR_EACH_AGAIN_() QX_FOR_EACH_STEP_
// The visitor's names are reserved-looking so that any field name can be listed.
#define QX_VISIT_FIELD_(field) qxVisitor_(#field, field);

// The record's fields, each visited by its type, in the order given.
#define QX_FIELDS(...)                                                                                               \
    template <class QxVisitor_>                                                                                      \
    void VisitFields([[maybe_unused]] QxVisitor_& qxVisitor_)                                                        \
    {                                                                                                                \
        QX_FOR_EACH_(QX_VISIT_FIELD_, __VA_ARGS__)                                                                   \
    }

// The fields of a record derived from `BaseRecord`: the base's first.
#define QX_FIELDS_BASE(BaseRecord, ...)                                                                              \
    template <class QxVisitor_>                                                                                      \
    void VisitFields(QxVisitor_& qxVisitor_)                                                                         \
    {                                                                                                                \
        qxVisitor_.Base(static_cast<BaseRecord&>(*this));                                                            \
        QX_FOR_EACH_(QX_VISIT_FIELD_, __VA_ARGS__)                                                                   \
    }
