// What the dispatcher and the widgets ask of the entity layer (xEnt, the older
// engine's physical entities, objects with XBASE_ENTITY). The entity layer
// installs its functions when it is built; until then no object is one of its
// entities and they are null.
#pragma once

#include <cstdint>

class xBase;
class xHavokPhysicsObject;
class hkpRigidBody;

struct xEntLayer
{
    // Where an entity keeps its culling byte: its collision-event value in the
    // low half (1: collision on, 2: off), its culling result in the high half;
    // null for an object that is none of its entities.
    uint8_t* (*cullByte)(xBase* object);
    // xEntShow and xEntHide: the entity's visible flag and its model.
    void (*show)(xBase* entity);
    void (*hide)(xBase* entity);
    // The entity's visible flag (bit 0 of its flags byte); false for an object
    // that is none of its entities.
    bool (*isVisible)(const xBase* object);
    // The entity's physics object, null when it has no bodies (or is none of
    // its entities).
    xHavokPhysicsObject* (*physicsObject)(xBase* object);
    // A body the entity keeps outside its physics object (a tiki's), or null.
    hkpRigidBody* (*ownRigidBody)(xBase* object);
};

extern xEntLayer g_xEntLayer;

// Sets the collision-event value of an entity, keeping the high half of its
// culling byte; nothing for an object that is no entity.
void xEntSetCollisionEventReceived(xBase* object, uint8_t value);
// The visible flag of an entity; false for an object that is no entity.
bool xEntIsVisible(const xBase* object);
// The entity's physics object with bodies, and the body it keeps outside it;
// null for an object that is no entity or has none.
xHavokPhysicsObject* xEntGetPhysicsObject(xBase* object);
hkpRigidBody* xEntGetOwnRigidBody(xBase* object);
// Shows or hides an entity item directly; false when the object is no entity
// (the caller then sends the event instead). A disabled entity is left alone.
bool xEntShowOrHide(xBase* object, bool show);
