// The NPC behaviour manager: the NPC's logic component. It borrows the NPC's
// behaviour client (made by the NPC class for the scene), starts its behaviour
// whenever the NPC is activated or reset, runs it from the NPC's update, and
// turns a few engine events into blackboard values before any other component
// sees them. The three event flags it writes hold for the one update after the
// event.
#pragma once

#include "Game/NPC/zNPCLogic.h"

class zNPCBTClientBase;

// Events the logic answers that have no name of their own in the program.
enum : uint32_t
{
    eEventNPCTrapEnter = 0xB8AF6E07, // the trap's position (three floats) and type (byte 12)
    eEventNPCTrapExit = 0x70CF2C2F,
    eEventNPCMeleePlayer = 0x784CBB4E, // from the player that is to fight the NPC
};

class zNPCBTManager final : public zNPCLogic
{
public:
    void Attached(const zNPCStatus* /*status*/) override {}
    // The client exits and is dropped.
    void Detached(zNPCStatus* status) override;
    // The client resets and starts its behaviour again.
    void Reset(const zNPCStatus* status) override;
    // Takes the NPC's client, resets it and starts its behaviour.
    void AllAttached() override;
    // The hit and trap flags back to 0.
    void PostUpdate(float dt) override;
    // The client first; then "Hit", the trap events, "NPC Set Flee Point", the
    // melee player and "Combat Finisher" into the blackboard. False without a
    // client.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;
    // The client's update (its tree's scheduler).
    void Update(float dt) override;

    zNPCBTClientBase* btClient = nullptr; // the NPC's; null when it has none
};
