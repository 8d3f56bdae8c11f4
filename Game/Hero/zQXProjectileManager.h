// The hero's puck launcher: one puck in front of a player, or a fan of them,
// handed to the world's projectile manager with the puck asset of the
// player's power-up.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class zPlayer;

class zQXProjectileManager
{
public:
    // More active pucks than this refuse a launch.
    static constexpr int kMaxActivePucks = 20;
    // The projectile type of pucks (Sext::eProjectileType_QX_Puck).
    static constexpr int32_t kPuckProjectileType = 2;

    // The asset name of the puck a player with this power-up fires.
    static const char* PuckAssetName(int powerupState);

    // One puck from 0.9 ahead of and 0.5 above the model, along its forward
    // axis; true when launched.
    static bool GeneratePlayerPuck(zPlayer* player);
    // One puck from the model position + offset along direction. False, and
    // nothing launched, with too many pucks active or without the puck asset.
    static bool GeneratePlayerPuck(zPlayer* player, xVec3& direction, xVec3& offset);
    // `count` pucks fanned `spreadDegrees` apart about the vertical axis and
    // `spacing` apart sideways, centred on the model's forward axis, from 1.45
    // ahead and 0.5 up; true only when every puck was launched (a refused one
    // does not stop the later ones).
    static bool GeneratePlayerPuckSalvo(zPlayer* player, int count, float spreadDegrees, float spacing);
};
