// What NPC behaviour actions share when they configure steering.
#pragma once

#include "Schema/Sext/Events.h"

class zNPCBase;
class zNPCSteering;
class zNPCSteeringControl;

namespace BT_Utility {

// The control's speed, acceleration and turn limits and the steering's turn
// spring for a way of moving: the NPC template's entry for `moveType`, or the
// four values given for eNPCMoveType_Custom. A limit of 0 or less (-1: none)
// leaves the control's as it is; the turning radius r makes the sideways
// acceleration limit speedLimitXZ² / r (that of a circle of radius r at full
// speed). Nothing without a control; -1 for all four without a template.
void SetMovementLimits(const zNPCBase* npc, zNPCSteering* steering, zNPCSteeringControl* control,
                       Sext::eNPCMoveType moveType, float maxSpeed, float maxAcceleration, float turningRadius,
                       float turnSpring);

} // namespace BT_Utility
