// The physics layer's base: its vector types (Bullet's), the memory route every
// allocation of the layer and of Bullet takes, and reference counting.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

using hkReal = float;
using hkVector4 = btVector3; // x, y, z and a w the layer uses for distances
using hkQuaternion = btQuaternion;
using hkTransform = btTransform;
using hkRotation = btMatrix3x3;

// A sub-shape's key: a triangle's index in its mesh, a child's index in a list.
using hkpShapeKey = uint32_t;
constexpr hkpShapeKey HK_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

// The memory route: the engine gives its heap at start-up; until then the C heap.
// The route stays after quit, so that objects that outlive one world (shapes of
// loaded meshes) are freed where they were made; a process sets it once.
using hkAllocateFn = void* (*)(size_t bytes, size_t align);
using hkFreeFn = void (*)(void* p);

namespace hkBaseSystem {
void init(hkAllocateFn allocate, hkFreeFn free);
void quit();
bool isInitialized();
} // namespace hkBaseSystem

void* hkAllocate(size_t bytes, size_t align = 16);
void hkDeallocate(void* p);

// Objects shared by reference: they start with one reference, the creator's.
class hkReferencedObject
{
public:
    virtual ~hkReferencedObject() = default;
    hkReferencedObject(const hkReferencedObject&) = delete;
    hkReferencedObject& operator=(const hkReferencedObject&) = delete;

    void addReference() const { ++m_referenceCount; }
    // Deletes the object when the last reference goes.
    void removeReference() const;
    int getReferenceCount() const { return m_referenceCount; }

    static void* operator new(size_t bytes) { return hkAllocate(bytes, 16); }
    static void operator delete(void* p) { hkDeallocate(p); }

protected:
    hkReferencedObject() = default;

private:
    mutable int m_referenceCount = 1;
};

// A plain object on the layer's route (objects that are not shared).
template <class T, class... Args>
T* hkNew(Args&&... args)
{
    void* p = hkAllocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void hkDelete(T* p)
{
    if (!p)
        return;
    p->~T();
    hkDeallocate(p);
}

// Allocator for standard containers of the layer.
template <class T>
struct hkContainerAllocator
{
    using value_type = T;
    hkContainerAllocator() = default;
    template <class U>
    hkContainerAllocator(const hkContainerAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        void* p = hkAllocate(n * sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { hkDeallocate(p); }
    template <class U>
    bool operator==(const hkContainerAllocator<U>&) const
    {
        return true;
    }
};
