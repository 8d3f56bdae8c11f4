// The blended ride.
#include "Core/x/xEntDrive.h"

#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"

#include <cmath>

namespace {

// The matrix a rider measures against: its model matrix, or null.
xMat4x3* MatOf(const xEnt* ent)
{
    // A driver without a model gives null here and so moves nobody; a rider without one can
    // neither mount nor dismount.
    World::xOGModel* model = ent ? ent->Model() : nullptr;
    return model ? &model->Mat : nullptr;
}

// The rider's position in the local space of `mat`.
void LocalTo(const xMat4x3* mat, const xVec3& pos, xVec3& out)
{
    if (mat)
        xMat4x3ToLocal(&out, mat, &pos);
}

// The rider moved by the driver's motion since the last update: the rider's
// position stored in the driver's space, placed by where the driver is now.
xVec3 Follow(const xEntDrive* drv, const xEnt* driver, const xVec3& posInDriver, float influence)
{
    // Only the shift of the stored point counts, so steps the rider took itself since the last
    // update are kept. If that point was at x = 10 and is now at 14, an influence of 0.25 gives 1.
    const xMat4x3* mat = MatOf(driver);
    if (!mat)
        return g_O3;
    xVec3 p;
    xMat4x3Toworld(&p, mat, &posInDriver);
    return (p - drv->lastDrivenPos) * influence;
}

} // namespace

// The flags are cleared too, so XENTDRIVE_YAW has to be set after this call, and before a mount if
// the starting yaw is to be sampled there.
void xEntDriveInit(xEntDrive* drv, xEnt* driven)
{
    *drv = xEntDrive{};
    drv->driven = driven;
}

void xEntDriveMount(xEntDrive* drv, xEnt* driver, float mt)
{
    xMat4x3* riderMat = MatOf(drv->driven);
    if (!driver || !riderMat)
        return;
    drv->dLoc = g_O3;
    drv->flags |= XENTDRIVE_MOUNTED;
    drv->driver = driver;
    // The weight is tested as well because oldDriver can stay set after its blend has run out,
    // while another driver still carries the rider.
    if (driver == drv->oldDriver && drv->influenceOfOldDriver > 0.0f)
    {
        // Back onto the driver being left: its blend turns round from its weight.
        if (mt < 0.0f)
        {
            drv->influenceOfDriver = 1.0f;
            drv->introTimer = 0.0f;
        }
        else
        {
            drv->influenceOfDriver = drv->influenceOfOldDriver;
            // Only the missing part of the blend is left to run. With mt = 2 and a weight of 0.25
            // the timer gets 1.5, and 1 - 1.5 / 2 is 0.25 again, so the weight does not jump.
            drv->introTimer = mt * (1.0f - drv->influenceOfDriver);
        }
        drv->oldDriver = nullptr;
        drv->influenceOfOldDriver = 0.0f;
        drv->outroTime = 0.0f;
        drv->outroTimer = 0.0f;
    }
    else if (mt < 0.0f)
    {
        drv->influenceOfDriver = 1.0f;
        drv->introTimer = 0.0f;
    }
    else
    {
        drv->influenceOfDriver = 0.0f;
        drv->introTimer = mt;
    }
    drv->introTime = mt;
    if (drv->flags & XENTDRIVE_YAW)
    {
        if (const xMat4x3* mat = MatOf(driver))
            drv->yawInDriver = xEntDriveYaw(*mat);
    }
    drv->lastDrivenPos = riderMat->pos;
    // Against the driver's matrix at the start of this frame.
    LocalTo(driver->frame ? &driver->frame->oldmat : MatOf(driver), drv->lastDrivenPos, drv->drivenPosInDriver);
}

void xEntDriveDismount(xEntDrive* drv, float dmt)
{
    xMat4x3* riderMat = MatOf(drv->driven);
    if (!drv->driver || !riderMat)
        return;
    drv->oldDriver = drv->driver;
    drv->influenceOfOldDriver = drv->influenceOfDriver;
    drv->outroTime = dmt;
    // Scaled so that outroTimer / outroTime starts at the present weight: 0.5 with dmt = 2 gives 1
    // / 2. With dmt = 0 the next update drops the weight to 0.
    drv->outroTimer = dmt * drv->influenceOfOldDriver;
    drv->driver = nullptr;
    drv->influenceOfDriver = 0.0f;
    drv->introTime = 0.0f;
    drv->introTimer = 0.0f;
    // XENTDRIVE_MOUNTED stays set, since the update still has to run the blend-out.
    drv->flags &= ~XENTDRIVE_KEEP_DPOS;
    drv->lastDrivenPos = riderMat->pos;
    LocalTo(MatOf(drv->oldDriver), drv->lastDrivenPos, drv->drivenPosInOldDriver);
}

void xEntDriveUpdate(xEntDrive* drv, xScene*, float dt)
{
    if ((!drv->driver && !drv->oldDriver) || !(drv->flags & XENTDRIVE_MOUNTED))
        return;
    if (drv->outroTimer > 0.0f)
    {
        drv->outroTimer -= dt;
        if (drv->outroTimer <= 0.0f)
        {
            drv->influenceOfOldDriver = 0.0f;
            drv->outroTimer = 0.0f;
        }
        else
            drv->influenceOfOldDriver =
                std::fabs(drv->outroTime) <= 0.00001f ? 0.0f : drv->outroTimer / drv->outroTime;
    }
    else
        drv->influenceOfOldDriver = 0.0f;
    if (drv->introTimer > 0.0f)
    {
        drv->introTimer -= dt;
        if (drv->introTimer <= 0.0f)
        {
            drv->introTimer = 0.0f;
            drv->influenceOfDriver = 1.0f;
        }
        else
            drv->influenceOfDriver = 1.0f - drv->introTimer / drv->introTime;
    }
    if (drv->influenceOfDriver == 0.0f && drv->influenceOfOldDriver == 0.0f)
    {
        drv->driver = nullptr;
        drv->oldDriver = nullptr;
        return;
    }

    xEnt* rider = drv->driven;
    xMat4x3* riderMat = MatOf(rider);
    // The blends have already advanced, so they run out on time even while the rider cannot be
    // moved.
    if (!riderMat || !rider->frame)
        return;
    const bool driving = drv->influenceOfDriver != 0.0f && drv->driver;
    const bool leaving = drv->influenceOfOldDriver != 0.0f && drv->oldDriver;
    if (driving && (drv->flags & XENTDRIVE_YAW))
    {
        if (const xMat4x3* mat = MatOf(drv->driver))
        {
            const float yaw = xEntDriveYaw(*mat);
            // Applies just the yaw change since the last update, by weight: from 1.0 to 1.2 at 0.5
            // turns the rider by 0.1. A driver being left no longer turns it.
            xMat3x3RMulRotY(riderMat, riderMat, drv->influenceOfDriver * (yaw - drv->yawInDriver));
            drv->yawInDriver = yaw;
        }
    }
    drv->dLoc = g_O3;
    xVec3& dpos = rider->frame->dpos;
    if (leaving)
    {
        dpos = Follow(drv, drv->oldDriver, drv->drivenPosInOldDriver, drv->influenceOfOldDriver);
        riderMat->pos += dpos;
        drv->dLoc += dpos;
    }
    if (driving)
    {
        // lastDrivenPos still holds the position before either displacement, so both are measured
        // from the same point and add up in dLoc.
        dpos = Follow(drv, drv->driver, drv->drivenPosInDriver, drv->influenceOfDriver);
        drv->dLoc += dpos;
        riderMat->pos += dpos;
        dpos = g_O3;
    }
    // Measured again after the move, so a partly weighted rider does not catch up later on what it
    // failed to follow.
    drv->lastDrivenPos = riderMat->pos;
    if (leaving)
        LocalTo(MatOf(drv->oldDriver), drv->lastDrivenPos, drv->drivenPosInOldDriver);
    if (driving)
    {
        LocalTo(MatOf(drv->driver), drv->lastDrivenPos, drv->drivenPosInDriver);
        if (const xMat4x3* mat = MatOf(drv->driver))
            drv->tri.trioldmat = *mat;
    }
}
