// Placements that are no finite number, refused and set to the level's default
// start.
#include "Core/x/xRecordFinite.h"

#include "Schema/Sext/Vectors.h"

// Checks orientation, then position, then scale, and stops at the first bad field, so a placement
// with several bad values still gives one report line. A refusal overwrites every component, the
// finite ones included, through the references in the placement, so the caller's own record
// changes.
bool xPlacementFinite(const char* kind, uint64_t id, const xPlacementFields& placement)
{
    Fields::NonFinite bad = Fields::FindNonFinite(placement.orientation, placement.orientationName);
    if (!bad)
        bad = Fields::FindNonFinite(placement.pos, placement.posName);
    if (!bad && placement.scale)
        bad = Fields::FindNonFinite(*placement.scale, placement.scaleName);
    if (!bad)
        return true;
    OSReport("%s 0x%016llX: its %s is %g, not a finite number; it is placed at the level's default start, the "
             "origin, unturned%s\n",
             kind, static_cast<unsigned long long>(id), bad.path.c_str(), bad.value,
             placement.scale ? " and at unit scale" : "");
    for (be<float>* v : {&placement.orientation.yaw, &placement.orientation.pitch, &placement.orientation.roll,
                         &placement.pos.x, &placement.pos.y, &placement.pos.z})
        *v = 0.0f;
    // Scale resets to 1, since 0 would shrink the object to a point.
    if (placement.scale)
        for (be<float>* v : {&placement.scale->x, &placement.scale->y, &placement.scale->z})
            *v = 1.0f;
    return false;
}
