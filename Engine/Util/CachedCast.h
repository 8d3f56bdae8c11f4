// dynamic_cast for hot paths. What a cast gives for an object depends only on
// the object's dynamic type (its most derived class), as long as the source
// type is a base the object has once: the same displacement, or none. Each pair
// of source and target types remembers the answers for the last few dynamic
// types it met, per thread, and asks the run-time type information only for
// a dynamic type it has not met lately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace Util {

template <class To, class From>
To* CachedCast(From* from)
{
    static_assert(std::is_polymorphic_v<From>, "the source must have a dynamic type");
    static_assert(std::is_const_v<To> || !std::is_const_v<From>, "a cast keeps the source's const");
    if (!from)
        return nullptr;
    // An answer: the displacement from the source to the target, or none.
    struct Answer
    {
        const std::type_info* type;
        std::ptrdiff_t offset;
    };
    constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    constexpr unsigned kAnswers = 4;
    thread_local Answer answers[kAnswers] = {};
    thread_local unsigned oldest = 0;

    const std::type_info* type = &typeid(*from);
    const auto* bytes = reinterpret_cast<const volatile char*>(from);
    for (const Answer& answer : answers)
    {
        if (answer.type != type)
            continue;
        if (answer.offset == kNone)
            return nullptr;
        return reinterpret_cast<To*>(const_cast<char*>(bytes + answer.offset));
    }
    To* to = dynamic_cast<To*>(from);
    answers[oldest] = {type, to ? reinterpret_cast<const volatile char*>(to) - bytes : kNone};
    oldest = (oldest + 1) % kAnswers;
    return to;
}

} // namespace Util
