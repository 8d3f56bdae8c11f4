// Big-endian stored values. Stored records are big-endian and read where they
// lie; a be<T> field holds T's bytes in stored order and converts on access, so a
// record struct built of such fields has the stored layout byte for byte.
//
// be<T> keeps T's natural alignment, as the stored layouts do; code that reads a
// record in place checks the record's address for that alignment first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Endian {

template <class T>
constexpr T ByteSwap(T value)
{
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    if constexpr (sizeof(T) == 1)
        return value;
    else if constexpr (sizeof(T) == 2)
        u = static_cast<U>(__builtin_bswap16(u));
    else if constexpr (sizeof(T) == 4)
        u = static_cast<U>(__builtin_bswap32(u));
    else
        u = static_cast<U>(__builtin_bswap64(u));
    return static_cast<T>(u);
}

// The unsigned integer of T's size: the form in which T's bytes are swapped.
template <class T>
using RawOf = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// Reads a big-endian T from any address (no alignment needed).
template <class T>
inline T LoadBig(const void* p)
{
    RawOf<T> raw;
    std::memcpy(&raw, p, sizeof raw);
    return std::bit_cast<T>(ByteSwap(raw));
}

// Writes T big-endian to any address.
template <class T>
inline void StoreBig(void* p, T value)
{
    const RawOf<T> raw = ByteSwap(std::bit_cast<RawOf<T>>(value));
    std::memcpy(p, &raw, sizeof raw);
}

} // namespace Endian

template <class T>
struct be
{
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "be<T> holds numbers and enumerations");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    using value_type = T;

    T get() const
    {
        if constexpr (std::is_same_v<T, bool>)
            return bytes[0] != 0; // a stored bool is one byte; any non-zero byte is true
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(Endian::LoadBig<std::underlying_type_t<T>>(bytes));
        else
            return Endian::LoadBig<T>(bytes);
    }

    void set(T value)
    {
        if constexpr (std::is_enum_v<T>)
            Endian::StoreBig(bytes, static_cast<std::underlying_type_t<T>>(value));
        else
            Endian::StoreBig(bytes, value);
    }

    operator T() const { return get(); }
    be& operator=(T value)
    {
        set(value);
        return *this;
    }

    alignas(T) unsigned char bytes[sizeof(T)];
};

static_assert(sizeof(be<uint16_t>) == 2 && alignof(be<uint16_t>) == 2);
static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 4);
static_assert(sizeof(be<float>) == 4 && alignof(be<float>) == 4);
static_assert(sizeof(be<uint64_t>) == 8 && alignof(be<uint64_t>) == 8);
static_assert(std::is_trivially_copyable_v<be<uint32_t>> && std::is_standard_layout_v<be<uint32_t>>);
