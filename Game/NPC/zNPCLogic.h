// What an NPC's logic component sees of its NPC, and the component's hooks.
// The enemies build the NPCs and call the hooks; a logic component (the
// animation viewer is one) is written against these alone.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

struct xModelInstance;

// The NPC's body as its logic reads it; the enemies' NPC entity implements it.
class zNPCLogicEntity
{
public:
    virtual ~zNPCLogicEntity() = default;
    // The body's model, whose animation player the logic may drive.
    virtual xModelInstance* GetModel() = 0;
    // The centre of the body's bounding box (world).
    virtual void GetAABBCenter(xVec3& center) const = 0;
};

// The base of NPC logic components. The NPC sets `npcEntity` (null for an NPC
// without a body), calls Attached on each component, then AllAttached on each,
// Update once a frame and Detached when the component leaves.
class zNPCLogic
{
public:
    virtual ~zNPCLogic() = default;
    virtual void Attached(uint32_t /*status*/) {}
    virtual void AllAttached() {}
    virtual void Detached() {}
    virtual void Update(float /*dt*/) {}

    zNPCLogicEntity* npcEntity = nullptr;
};
