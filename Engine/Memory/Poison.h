// Marks free memory inside the engine's own allocators as unaddressable under
// AddressSanitizer, so that a use after free inside an arena or pool is caught.
// Without the sanitizer these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QX_MEMORY_POISONING 1
#endif

namespace Memory {

inline void PoisonRange(const void* p, size_t size)
{
#if defined(QX_MEMORY_POISONING)
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

inline void UnpoisonRange(const void* p, size_t size)
{
#if defined(QX_MEMORY_POISONING)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

// True when p lies in poisoned memory (always false without the sanitizer).
inline bool IsPoisoned(const void* p)
{
#if defined(QX_MEMORY_POISONING)
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return false;
#endif
}

} // namespace Memory
