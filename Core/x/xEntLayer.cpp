// The entity layer as the base objects reach it.
#include "Core/x/xEntLayer.h"

#include "Core/x/xBase.h"

// Starts with every slot null; the functions below test their slot before calling it, so they can
// be used before the entity layer is installed.
xEntLayer g_xEntLayer = {};

void xEntSetCollisionEventReceived(xBase* object, uint8_t value)
{
    const bool entity = object && (object->baseFlags & XBASE_ENTITY);
    uint8_t* byte = entity && g_xEntLayer.cullByte ? g_xEntLayer.cullByte(object) : nullptr;
    // Only the low four bits of value are kept: 0xA1 with value 2 becomes 0xA2.
    if (byte)
        *byte = static_cast<uint8_t>((*byte & 0xF0) | (value & 0x0F));
}

bool xEntIsVisible(const xBase* object)
{
    return object && (object->baseFlags & XBASE_ENTITY) && g_xEntLayer.isVisible && g_xEntLayer.isVisible(object);
}

bool xEntShowOrHide(xBase* object, bool show)
{
    if (!object || !(object->baseFlags & XBASE_ENTITY))
        return false;
    void (*const fn)(xBase*) = show ? g_xEntLayer.show : g_xEntLayer.hide;
    // A disabled entity or an empty slot skips the call but still returns true, because the result
    // says whether the object is an entity, not whether its visibility changed.
    if (xBaseIsEnabled(object) && fn)
        fn(object);
    return true;
}

xHavokPhysicsObject* xEntGetPhysicsObject(xBase* object)
{
    const bool entity = object && (object->baseFlags & XBASE_ENTITY);
    return entity && g_xEntLayer.physicsObject ? g_xEntLayer.physicsObject(object) : nullptr;
}

hkpRigidBody* xEntGetOwnRigidBody(xBase* object)
{
    const bool entity = object && (object->baseFlags & XBASE_ENTITY);
    return entity && g_xEntLayer.ownRigidBody ? g_xEntLayer.ownRigidBody(object) : nullptr;
}
