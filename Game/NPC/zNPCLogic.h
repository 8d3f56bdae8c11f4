// The behaviour-logic component of an NPC: a component that the NPC's own
// update runs once a frame (Update) and that hears first of every event the
// NPC offers its components. The NPC behaviour manager (zNPCBTManager) is the
// game's logic; the animation viewer's logic shows a character's animations.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCComponent.h"

#include <cstdint>

struct xModelInstance;
struct zNPCGetsDamageInfo;
struct zNPCGivesDamageInfo;

// The NPC's body as a logic reads it, for a logic written against the body
// alone (the animation viewer's).
class zNPCLogicEntity
{
public:
    virtual ~zNPCLogicEntity() = default;
    // The body's model, whose animation player the logic may drive.
    virtual xModelInstance* GetModel() = 0;
    // The centre of the body's bounding box (world).
    virtual void GetAABBCenter(xVec3& center) const = 0;
};

class zNPCLogic : public zNPCComponent
{
public:
    // The NPC's behaviour for one frame, called from the NPC's own update.
    virtual void Update(float dt) = 0;
    // Behind the NPC's damage hooks (zNPCBase::NPCGetsDamage, NPCGivesDamage);
    // nothing by default.
    virtual void LogicGetsDamage(const zNPCGetsDamageInfo& /*info*/) {}
    virtual void LogicGivesDamage(const zNPCGivesDamageInfo& /*info*/) {}
};
