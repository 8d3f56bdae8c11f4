// What NPC behaviour actions share: the steering limits of a way of moving, and
// the height a flying NPC holds at a position.
#pragma once

#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"

class zNPCBase;
class zNPCSteering;
class zNPCSteeringControl;
class zWallNet;
namespace Sext {
struct FlyingNPCHeightAdjustment;
}

namespace BT_Utility {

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

// The wall net of the NPC's steering; null when it has no steering (handled
// as having no net) or its steering none.
const zWallNet* NPCWallNet(const zNPCBase* npc);

// The surface of the net under (x, z) into y; false without a net or a
// triangle there.
bool WallNetHeightAt(const zWallNet* net, const xVec3& position, float& y);

} // namespace BT_Utility
