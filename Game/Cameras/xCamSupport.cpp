// The line-of-sight bar.
#include "Game/Cameras/xCamSupport.h"

#include <algorithm>

xCamSupportLOSBar::config xCamSupportLOSBar::cfg = {};

void xCamSupportLOSBar::reset(const xVec3& newOrigin, const xVec3& stern)
{
    rail_yoffset = cfg.rail_ymin;
    origin = newOrigin;
    stern_loc = stern;
}

void xCamSupportLOSBar::begin_update(const xVec3& newOrigin)
{
    last_origin = origin;
    last_rail_yoffset = rail_yoffset;
    last_stern_loc = stern_loc;
    origin = newOrigin;
    // Not std::clamp, which needs its bounds in order: limits the wrong way
    // round give rail_ymax.
    rail_yoffset = std::min(std::max(rail_yoffset - (newOrigin.y - last_origin.y), cfg.rail_ymin), cfg.rail_ymax);
}
