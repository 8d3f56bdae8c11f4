// The line-of-sight bar the two-player camera keeps: a bar from an origin to a
// stern point whose rail offset keeps its world height while the origin moves
// up or down, within the rail's limits.
#pragma once

#include "Core/x/xVec3.h"

class xCamSupportLOSBar
{
public:
    // Shared by every bar; the two-player camera writes it before each reset.
    struct config
    {
        float rail_ymin, rail_ymax;
        float pivot_bar_radius;
        float compress_bar_radius, compress_ball_radius, compress_dist_min;
    };

    // The rail offset at its lowest; origin and stern set.
    void reset(const xVec3& newOrigin, const xVec3& stern);
    // The last state kept; the origin moves, and the rail offset takes up its
    // vertical move within [rail_ymin, rail_ymax].
    void begin_update(const xVec3& newOrigin);
    // Changes nothing.
    void precollide() {}
    // Queries no collision: nothing corrected (false).
    bool collide_pivot() { return false; }

    static config cfg;

    xVec3 origin{};
    xVec3 last_origin{};
    xVec3 stern_loc{};
    xVec3 last_stern_loc{};
    float rail_yoffset = 0.0f;
    float last_rail_yoffset = 0.0f;
};
