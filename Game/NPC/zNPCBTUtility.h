// What NPC behaviour actions share: the steering limits of a way of moving, and
// the height a flying NPC holds at a position.
#pragma once

#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class xBase;
class xMovePoint;
class zBlackboard;
class zNPCBase;
struct zVariableEventData;
class zNPCSteering;
class zNPCSteeringControl;
class zWallNet;
namespace Sext {
struct FlyingNPCHeightAdjustment;
}

namespace BT_Utility {

// A stored move type: a value past Custom (7) counts as Walk.
Sext::eNPCMoveType MoveTypeOf(Sext::eNPCMoveType stored);
Sext::eNPCMoveType MoveTypeOf(uint32_t stored);

// The sideways shift (percent of a move point's path variance) of `lane` among
// `lanes` lanes spread evenly from -100 to +100; 0 for one lane or none.
float LaneShift(uint32_t lane, uint32_t lanes);

// The control's speed, acceleration and turn limits and the steering's turn
// spring for a way of moving: the NPC template's entry for `moveType` (a value
// past Custom counts as Walk), or the four values given for
// eNPCMoveType_Custom. A limit of 0 or less, or a turn spring of -1, leaves the
// control's or steering's as it is; the turning radius r makes the sideways
// acceleration limit speedLimitXZ² / r (the centripetal acceleration of a circle
// of radius r at full speed). Nothing without a control; -1 for all four
// without a template.
void SetMovementLimits(const zNPCBase* npc, zNPCSteering* steering, zNPCSteeringControl* control,
                       Sext::eNPCMoveType moveType, float maxSpeed, float maxAcceleration, float turningRadius,
                       float turnSpring);

// The y a flying NPC holds at `position` by the rule: its own y (None and
// unknown rules), plus YOffset (Fixed), the surface of the NPC's wall net under
// it plus Height (HeightFromWN; its own y off the net or without one), the
// NPC's placed height (SpawnHeight). A null rule keeps the position's y.
float CalcFlyingNPCsAdjustedY(const Sext::FlyingNPCHeightAdjustment* rule, const zNPCBase* npc,
                              const xVec3& position);

// The event kept in the event-data variable `key` when it is the event `id`
// and has a payload; false otherwise (key 0, no board, no such variable).
bool ReadEventWithPayload(const zBlackboard* board, uint32_t key, uint32_t id, zVariableEventData& out);
// The big-endian word at byte `offset` of the event's payload copy, and the
// 64-bit object id there (high word first); 0 past the copy's end.
uint32_t EventPayloadWord(const zVariableEventData& event, uint32_t offset);
uint64_t EventPayloadID(const zVariableEventData& event, uint32_t offset);
// The scene's move point that the payload's id at `offset` names, or null.
xMovePoint* EventMovePoint(const zVariableEventData& event, uint32_t offset);

// The human player (not played by the computer) nearest to the NPC in 3D, as
// a players list index (a strictly nearer one replaces the best); -1 for none.
int ClosestHumanPlayer(const zNPCBase* npc);

// The wall net of the NPC's steering; null when it has no steering (handled
// as having no net) or its steering none.
const zWallNet* NPCWallNet(const zNPCBase* npc);

// The surface of the net under (x, z) into y; false without a net or a
// triangle there.
bool WallNetHeightAt(const zWallNet* net, const xVec3& position, float& y);

} // namespace BT_Utility
