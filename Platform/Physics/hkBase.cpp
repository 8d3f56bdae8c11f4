// The memory route of the physics layer and of Bullet beneath it.
#include "Platform/Physics/hkBase.h"

#include <cstdlib>

namespace {

void* CAllocate(size_t bytes, size_t align)
{
    // The C heap wants a size that is a multiple of the alignment, so it is rounded up: 20 bytes
    // at 16 become 32.
    align = align < 16 ? 16 : align;
    return std::aligned_alloc(align, (bytes + align - 1) / align * align);
}

hkAllocateFn s_hkAllocate = &CAllocate;
hkFreeFn s_hkFree = &std::free;
bool s_hkInitialized = false;

void* BulletAlignedAllocate(size_t bytes, int align)
{
    return s_hkAllocate(bytes, size_t(align > 0 ? align : 16));
}

void* BulletAllocate(size_t bytes)
{
    return s_hkAllocate(bytes, 16);
}

void BulletFree(void* p)
{
    if (p)
        s_hkFree(p);
}

// Bullet allocates through the same route from the first object on.
struct BulletRoute
{
    BulletRoute()
    {
        // Bullet gets these wrappers rather than the route's pointers; they read the pointers at
        // each call, so a later init reaches Bullet without registering again.
        btAlignedAllocSetCustomAligned(&BulletAlignedAllocate, &BulletFree);
        btAlignedAllocSetCustom(&BulletAllocate, &BulletFree);
    }
} s_bulletRoute;

} // namespace

namespace hkBaseSystem {

void init(hkAllocateFn allocate, hkFreeFn free)
{
    // Each null falls back on its own, so the two must be given as a pair that share one heap.
    s_hkAllocate = allocate ? allocate : &CAllocate;
    s_hkFree = free ? free : &std::free;
    s_hkInitialized = true;
}

void quit()
{
    s_hkInitialized = false;
}

bool isInitialized()
{
    return s_hkInitialized;
}

} // namespace hkBaseSystem

void* hkAllocate(size_t bytes, size_t align)
{
    return s_hkAllocate(bytes, align);
}

void hkDeallocate(void* p)
{
    if (p)
        s_hkFree(p);
}

void hkReferencedObject::removeReference() const
{
    // The count is a plain int, not atomic. The virtual destructor runs first, then the class's
    // operator delete returns the memory to the route.
    if (--m_referenceCount == 0)
        delete this;
}
