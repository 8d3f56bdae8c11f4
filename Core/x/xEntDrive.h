// The blended ride: a rider (a player on a floor object, an NPC body) follows a
// driver's motion and yaw with an influence that blends in over the mount time
// and, for the driver being left, out over the dismount time. Mounting the
// driver being left reverses its blend from the weight it has. The rider calls
// the update before its own motion; its frame's dpos carries the displacement.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"

#include <cstdint>

class xEnt;
struct xScene;

// Bits of xEntDrive::flags.
enum : uint32_t
{
    XENTDRIVE_MOUNTED = 0x01,     // the update runs
    XENTDRIVE_YAW = 0x02,         // the rider turns with the driver's yaw
    XENTDRIVE_KEEP_DPOS = 0x04,   // cleared by a dismount; nothing sets it
};

struct xEntDrive
{
    struct triData
    {
        uint32_t index;
        float r;
        float d;
        xVec3 loc;
        float yaw;
        xMat4x3 trioldmat; // the driver's matrix after the last update
    };

    uint32_t flags;
    float outroTime;            // seconds: length of the running dismount blend
    float outroTimer;           // seconds left in it
    float influenceOfOldDriver; // 0..1
    float introTime;            // seconds: length of the mount blend; negative: at once
    float introTimer;           // seconds left in it
    float influenceOfDriver;    // 0..1
    xEnt* oldDriver;            // the driver being left, or null
    xEnt* driver;
    xEnt* driven; // the rider that owns the record
    xVec3 drivenPosInOldDriver;
    xVec3 drivenPosInDriver;
    xVec3 lastDrivenPos; // the rider's position after the last update
    float yawInDriver;   // radians: the driver's yaw at the last update
    xVec3 dLoc;          // the drivers' displacement of the rider in the last update
    triData tri;
};

// No drivers, every time and influence 0.
void xEntDriveInit(xEntDrive* drv, xEnt* driven);
// Mounts `driver` blending in over mt seconds (mt < 0: at once).
void xEntDriveMount(xEntDrive* drv, xEnt* driver, float mt);
// The driver becomes the driver being left, blending out over dmt seconds from
// its present weight; nothing without a driver.
void xEntDriveDismount(xEntDrive* drv, float dmt);
// Advances the blends and moves the rider by the drivers' motion since the last
// update; clears both drivers once neither has any weight.
void xEntDriveUpdate(xEntDrive* drv, xScene* scene, float dt);
