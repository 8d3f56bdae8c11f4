// Walking stored records without knowing their types at compile time: the tools
// write and read records of any registered type through this interface, so the
// record declarations stay free of any tool's formats.
#pragma once

#include "Shared/Assets/Fields.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Fields {

class DynamicVisitor;

enum class NumberKind : uint8_t
{
    SIGNED,
    UNSIGNED,
    FLOAT,
    BOOL,
};

// The names of an enumeration's members, for readable forms of stored data.
struct EnumName
{
    std::string_view name;
    int64_t value;
};

class EnumNames
{
public:
    // From the enumerator list as written: "A = 0, B = 1, ..." (every value given
    // as a decimal number, possibly negative).
    explicit EnumNames(std::string_view list)
    {
        while (!list.empty())
        {
            const size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos)
                continue;
            int64_t value = 0;
            bool negative = false;
            for (char c : Trim(item.substr(eq + 1)))
            {
                if (c == '-')
                    negative = true;
                else
                    value = value * 10 + (c - '0');
            }
            names_.push_back({Trim(item.substr(0, eq)), negative ? -value : value});
        }
    }

    // The member of a value, or null.
    const EnumName* Find(int64_t value) const
    {
        for (const EnumName& n : names_)
            if (n.value == value)
                return &n;
        return nullptr;
    }
    // The member of a name, or null.
    const EnumName* Find(std::string_view name) const
    {
        for (const EnumName& n : names_)
            if (n.name == name)
                return &n;
        return nullptr;
    }
    const std::vector<EnumName>& All() const { return names_; }

private:
    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    }

    std::vector<EnumName> names_;
};

// One stored number: its bytes (big-endian), size and kind. Enumerations are
// numbers of their underlying type; those that declare their names (QX_ENUM)
// carry them.
struct NumberRef
{
    unsigned char* bytes;
    uint8_t size;
    NumberKind kind;
    const EnumNames* names = nullptr;
};

// What a reference points at.
struct TypeInfo
{
    size_t size;       // stored bytes of one element
    size_t align;      // of an element in an array
    size_t placeAlign; // of an element placed alone: also its following arrays' alignment
    bool text;         // NUL-terminated characters
    bool number;       // a be<> number: its kind and size below
    NumberKind kind;
    // Visits one element at `at` (a structure's fields, or the number itself).
    void (*visit)(void* at, DynamicVisitor& visitor);
};

// The elements that a reference or a following array holds.
struct Elements
{
    const TypeInfo& type;
    uint64_t count;        // as the data stands
    NumberRef* countField; // the stored count that a writer sets; null when it is listed elsewhere
    bool array;            // an array of `count` elements; false: one element
};

class DynamicVisitor
{
public:
    virtual ~DynamicVisitor() = default;

    virtual void Number(const char* name, NumberRef number) = 0;
    virtual void Uid(const char* name, Sext::uid& id) = 0;
    virtual void TypeKey(const char* name, be<uint32_t>& baseType) = 0;
    virtual void Event(const char* name, Sext::EventWithParams& event) = 0;
    // A nested structure (name null for an element of an array).
    virtual void BeginStruct(const char* name) = 0;
    virtual void EndStruct() = 0;
    virtual void BeginFixedArray(const char* name, size_t count) = 0;
    virtual void EndFixedArray() = 0;
    virtual void Reference(const char* name, Pointer32Base& pointer, const Elements& elements, bool optional) = 0;
    // An offset whose target no record describes.
    virtual void Offset(const char* name, Pointer32Base& pointer, bool optional) = 0;
    // The elements that follow `record` in its blob, `offset` bytes from its start
    // (computed from the counts as they stand). `pointer`: a field that the fix
    // points at the first element, or null.
    virtual void Following(const char* name, unsigned char* record, uint64_t offset, const Elements& elements,
                           Pointer32Base* pointer) = 0;
    // A nested blob of `size` bytes holding one `type`, its offsets counting from its start.
    virtual void Nested(const char* name, Pointer32Base& pointer, const TypeInfo& type, NumberRef size) = 0;
    // BlockOffset fields between these two count from the target of `origin`.
    virtual void BeginOrigin(Pointer32Base& origin) = 0;
    virtual void EndOrigin() = 0;
    // A block of one `type` at the origin plus `offset`, its offsets counting from its start.
    virtual void View(const char* name, be<uint32_t>& offset, const TypeInfo& type) = 0;
    // A second stored count of the elements that `count` counts (writers copy it).
    virtual void CountCopy(const char* /*name*/, NumberRef /*copy*/, NumberRef /*count*/) {}
    // Bytes of a union that its chosen variant leaves unused.
    virtual void Unused(void* /*at*/, size_t /*size*/) {}
    // A stored size of the record with its following arrays, which end `extent`
    // bytes from the record's start (writers set it).
    virtual void RecordSize(const char* /*name*/, NumberRef /*size*/, uint64_t /*extent*/) {}
    // A rule on the stored values (writers refuse a record that breaks it).
    virtual void Require(const char* /*name*/, bool /*holds*/, const char* /*why*/) {}
};

template <class T>
constexpr NumberKind KindOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return NumberKind::BOOL;
    else if constexpr (std::is_enum_v<T>)
        return std::is_signed_v<std::underlying_type_t<T>> ? NumberKind::SIGNED : NumberKind::UNSIGNED;
    else if constexpr (std::is_floating_point_v<T>)
        return NumberKind::FLOAT;
    else
        return std::is_signed_v<T> ? NumberKind::SIGNED : NumberKind::UNSIGNED;
}

// An enumeration declares its names with a function found by argument-dependent
// look-up: `const Fields::EnumNames& EnumNamesOf(E)` (QX_ENUM writes it).
template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T e) {
    { EnumNamesOf(e) } -> std::same_as<const EnumNames&>;
};

template <class T>
NumberRef RefOf(be<T>& number)
{
    NumberRef ref{number.bytes, static_cast<uint8_t>(sizeof(T)), KindOf<T>(), nullptr};
    if constexpr (NamedEnum<T>)
        ref.names = &EnumNamesOf(T{});
    return ref;
}

template <class T>
const TypeInfo& TypeInfoOf();

// Forwards a record's static field walk to a DynamicVisitor.
class DynamicAdapter : public Visitor<DynamicAdapter>
{
public:
    explicit DynamicAdapter(DynamicVisitor& visitor) : out_(visitor) {}

    template <class T>
    void Number(const char* name, be<T>& number)
    {
        out_.Number(name, RefOf(number));
    }
    void Uid(const char* name, Sext::uid& id) { out_.Uid(name, id); }
    void TypeKey(const char* name, be<uint32_t>& baseType) { out_.TypeKey(name, baseType); }
    void Event(const char* name, Sext::EventWithParams& event) { out_.Event(name, event); }

    template <class T>
    void Reference(const char* name, Pointer32<T>& pointer, uint64_t count, bool optional)
    {
        out_.Reference(name, pointer, {TypeInfoOf<T>(), count, nullptr, false}, optional);
    }

    template <class T, class C>
    void Counted(const char* name, Pointer32<T>& pointer, be<C>& count)
    {
        NumberRef countRef = RefOf(count);
        out_.Reference(name, pointer, {TypeInfoOf<T>(), CountOf(count), &countRef, true}, false);
    }

    template <class T>
    void Counted(const char* name, Pointer32<T>& pointer, uint64_t count)
    {
        out_.Reference(name, pointer, {TypeInfoOf<T>(), count, nullptr, true}, false);
    }

    void Offset(const char* name, Pointer32<Opaque>& pointer, bool optional) { out_.Offset(name, pointer, optional); }

    template <class T, class C>
    void FollowingArray(const char* name, TailArray<T> at, be<C>* countField, uint64_t count, Pointer32<T>* pointer)
    {
        const uint64_t offset = at.tail->Take(count, StoredSize<T>, at.align);
        NumberRef countRef = countField ? RefOf(*countField) : NumberRef{};
        out_.Following(name, at.tail->Record(), offset, {TypeInfoOf<T>(), count, countField ? &countRef : nullptr, true},
                       pointer);
    }

    template <class T, class C>
    void Nested(const char* name, Pointer32<T>& pointer, be<C>& size)
    {
        out_.Nested(name, pointer, TypeInfoOf<T>(), RefOf(size));
    }

    template <class F>
    void WithOrigin(Pointer32Base& origin, F&& body)
    {
        out_.BeginOrigin(origin);
        body();
        out_.EndOrigin();
    }

    void Unfixed(const char* name, Pointer32Base& slot)
    {
        out_.Number(name, {reinterpret_cast<unsigned char*>(&slot), 4, NumberKind::UNSIGNED});
    }

    template <class T>
    void View(const char* name, BlockOffset<T>& block)
    {
        out_.View(name, block.offset, TypeInfoOf<T>());
    }

    template <class C, class D>
    void CountCopy(const char* name, be<C>& copy, be<D>& count)
    {
        out_.CountCopy(name, RefOf(copy), RefOf(count));
    }

    void Unused(void* at, size_t size) { out_.Unused(at, size); }

    template <class C>
    void RecordSize(const char* name, be<C>& size, const Tail& tail)
    {
        out_.RecordSize(name, RefOf(size), tail.End());
    }

    void Require(const char* name, bool holds, const char* why) { out_.Require(name, holds, why); }

    template <class T, size_t N>
    void FixedArray(const char* name, T (&elements)[N])
    {
        out_.BeginFixedArray(name, N);
        for (T& element : elements)
            (*this)(nullptr, element);
        out_.EndFixedArray();
    }

    template <class T>
    void Struct(const char* name, T& structure)
    {
        out_.BeginStruct(name);
        structure.VisitFields(*this);
        out_.EndStruct();
    }

private:
    DynamicVisitor& out_;
};

// The dynamic walk of a whole record's fields (no enclosing structure).
template <class T>
void VisitDynamic(void* record, DynamicVisitor& visitor)
{
    DynamicAdapter adapter(visitor);
    static_cast<T*>(record)->VisitFields(adapter);
}

template <class T>
const TypeInfo& TypeInfoOf()
{
    static const TypeInfo info = [] {
        TypeInfo t{StoredSize<T>, alignof(T), AlignWithFollowing<T>(), std::is_same_v<T, char>,
                   IsBe<T>::value, NumberKind::UNSIGNED, nullptr};
        if constexpr (IsBe<T>::value)
            t.kind = KindOf<typename T::value_type>();
        if constexpr (!std::is_same_v<T, char>)
        {
            t.visit = [](void* at, DynamicVisitor& v) {
                DynamicAdapter adapter(v);
                adapter(nullptr, *static_cast<T*>(at));
            };
        }
        return t;
    }();
    return info;
}

} // namespace Fields

// An enumeration stored in records, with its member names for the tools:
//   QX_ENUM(FogInterpolationMode, int32_t, FOGMODE_None = 0, FOGMODE_Linear = 1)
// Every member's value is written out. QX_NESTED_ENUM declares one inside a
// record (its names are then a friend of the record).
#define QX_ENUM_BODY_(Name, Underlying, ...)                                                                         \
    enum class Name : Underlying                                                                                     \
    {                                                                                                                \
        __VA_ARGS__                                                                                                  \
    };
#define QX_ENUM_NAMES_(...)                                                                                          \
    {                                                                                                                \
        static const Fields::EnumNames names(#__VA_ARGS__);                                                          \
        return names;                                                                                                \
    }
#define QX_ENUM(Name, Underlying, ...)                                                                               \
    QX_ENUM_BODY_(Name, Underlying, __VA_ARGS__)                                                                     \
    inline const Fields::EnumNames& EnumNamesOf(Name) QX_ENUM_NAMES_(__VA_ARGS__)
#define QX_NESTED_ENUM(Name, Underlying, ...)                                                                        \
    QX_ENUM_BODY_(Name, Underlying, __VA_ARGS__)                                                                     \
    friend const Fields::EnumNames& EnumNamesOf(Name) QX_ENUM_NAMES_(__VA_ARGS__)
