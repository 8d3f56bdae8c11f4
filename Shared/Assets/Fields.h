// The one declaration of a stored record.
//
// A stored record is a plain struct of stored field types (be<T>, Sext::uid,
// Pointer32<T>, Array32<T>, Sext::EventWithParams, fixed arrays and nested
// records) with a `VisitFields` member that names its fields in one place. Every
// pass over stored data walks that list with its own visitor: the blob check and
// fix of the engine, the layout check of the tests, and the writers and readers of
// the tools. A record lists its fields with QX_FIELDS (or QX_FIELDS_BASE for a
// record derived from another) when every field follows the plain rules, and
// writes VisitFields by hand when its fix has rules of its own:
//
//   v(name, field)               any field by its type
//   v.Optional(name, pointer)    a reference that is relocated only when not zero
//   v.Counted(name, pointer, n)  a reference to n elements, n a sibling field that
//                                is listed only here (writers set it from the data)
//   v.TypeKey(name, baseType)    the type key that the fix turns into a type index
//   v.Base(base)                 the fields of a base record, in place
//
// A union is visited by reading its selector (visited first) and naming the
// variant the selector chooses.
#pragma once

#include "Shared/Assets/BigEndian.h"
#include "Shared/Assets/Pointer32.h"
#include "Shared/Assets/Uid.h"

#include <cstddef>
#include <cstdint>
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
// parameter record is fixed by the id it is sent with.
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

// Stored values that hold no reference: walks that only follow references skip them.
template <class T>
constexpr bool IsPlain = IsBe<T>::value || std::is_same_v<T, Sext::uid> || std::is_same_v<T, char>;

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
        else if constexpr (IsPointer32<T>)
            self().Reference(name, field, 1, false);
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
        self().Reference(name, pointer, 1, true);
    }

    // `count` is a sibling be<> field; a writer sets it from the data it writes.
    template <class T, class C>
    void Counted(const char* name, Pointer32<T>& pointer, be<C>& count)
    {
        self().Reference(name, pointer, static_cast<uint64_t>(count.get()), false);
    }

    void TypeKey(const char* name, be<uint32_t>& baseType) { self().Number(name, baseType); }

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

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// A visitor that does nothing: the probe of Listed.
class NullVisitor : public Visitor<NullVisitor>
{
};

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
#define QX_VISIT_FIELD_(field) v(#field, field);

// The record's fields, each visited by its type, in the order given.
#define QX_FIELDS(...)                                                                                               \
    template <class V>                                                                                               \
    void VisitFields([[maybe_unused]] V& v)                                                                          \
    {                                                                                                                \
        QX_FOR_EACH_(QX_VISIT_FIELD_, __VA_ARGS__)                                                                   \
    }

// The fields of a record derived from `BaseRecord`: the base's first.
#define QX_FIELDS_BASE(BaseRecord, ...)                                                                              \
    template <class V>                                                                                               \
    void VisitFields(V& v)                                                                                           \
    {                                                                                                                \
        v.Base(static_cast<BaseRecord&>(*this));                                                                     \
        QX_FOR_EACH_(QX_VISIT_FIELD_, __VA_ARGS__)                                                                   \
    }
