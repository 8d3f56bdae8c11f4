// Objects between the older engine (xBase) and the physics layer: the bodies and
// phantoms of objects keep their xBase in the user data; level geometry and
// bodies of no object keep zero.
#pragma once

#include "Platform/Physics/hkpRigidBody.h"

class xBase;

// The object a body or phantom stands for; null for none.
inline xBase* xBaseFromHavok(const hkpWorldObject* object)
{
    return object ? reinterpret_cast<xBase*>(object->getUserData()) : nullptr;
}

// The object of the body or phantom a collidable belongs to; null for none and
// for a query's own collidable.
inline xBase* xBaseFromHavok(const hkpCollidable* collidable)
{
    return collidable ? xBaseFromHavok(collidable->getOwner()) : nullptr;
}
