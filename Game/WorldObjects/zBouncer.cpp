// The bounce of a player off a bouncer (a trampoline's, or an NPC's bouncer
// info node): the fall reflected about the bounce plane, the speed window, the
// angle limit about the normal, the velocity handed to the player's frame and
// character controller, and the hero's trampoline links with the enter and
// leave events.
#include "Game/Services/zBouncer.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayer.h"
#include "Game/WorldObjects/zBounceObjects.h"

#include <algorithm>
#include <cmath>

namespace {

// The balance-board hero's hammer attack: it always leaves at full speed.
constexpr uint32_t kBoardHammerAttackAction = 21;
constexpr float kRestingSpeed = 0.00001f;  // below this the player stands still on it
constexpr float kParallelCosine = 0.9999f; // normal and direction too close to turn between

} // namespace

bool zBouncer::BouncePlayer(zPlayer* player, const xVec3&)
{
    if (!player || !player->frame)
        return false;
    zQXPlayer* hero = player->eName == PLAYER_TUMBELZUNT ? zQXPlayerFrom(player) : nullptr;
    // 1. One bounce a landing for the hero.
    if (hero && hero->trampolineLink == owner)
        return false;

    // 2. The fall reflected about the plane whose normal is n.
    const xVec3 v = player->frame->vel;
    const xVec3& n = normal;
    const xVec3 r = v - n * (2.0f * v.dot(n));
    float speed = r.length();
    xVec3 dir = speed < kRestingSpeed ? n : r * (1.0f / speed);
    if (speed < kRestingSpeed)
        speed = minBounce;

    // 3. The hero's links and the enter and leave events.
    if (hero)
    {
        hero->activeTrampoline = true;
        if (hero->prevTrampoline != owner)
        {
            zEntEvent(player, 0, owner, zBounceEvents::kBounceEnter, nullptr, 0, FE_NO);
            if (hero->prevTrampoline)
                zEntEvent(player, 0, hero->prevTrampoline, zBounceEvents::kBounceLeave, nullptr, 0, FE_NO);
        }
        hero->prevTrampoline = hero->trampolineLink = owner;
        if (const World::xOGModel* model = player->Model())
            hero->lastTrampolineBounceY = model->Mat.pos.y;
    }

    // 4. The board hero's hammer attack leaves straight along n at full speed.
    if (player->actionManager.GetCurrentActionID() == kBoardHammerAttackAction)
    {
        dir = n;
        speed = maxBounce;
    }

    // 5. The speed window; minBounce wins when it exceeds maxBounce.
    speed = std::max(std::min(speed, maxBounce), minBounce);

    // 6. At most maxBounceAngle from n: n turned towards dir by that angle.
    const float c = std::min(dir.dot(n), 1.0f);
    if (std::acos(c) > maxBounceAngle)
    {
        const xVec3 axis = xVec3::cross(n, dir);
        const float axisLength = axis.length();
        if (c < -kParallelCosine || axisLength <= 0.0f)
            dir = n;
        else
        {
            // The axis is perpendicular to n, so (axis x n) is the unit
            // direction within the plane of n and dir, on dir's side.
            const xVec3 side = xVec3::cross(axis * (1.0f / axisLength), n);
            dir = n * std::cos(maxBounceAngle) + side * std::sin(maxBounceAngle);
        }
    }

    // 7 and 8. The velocity into the frame and the character controller.
    zBounceLaunchPlayer(player, dir * speed);

    // 9.
    zEntEvent(owner, 0, owner, zBounceEvents::kBounced, nullptr, 0, FE_NO);
    return true;
}

void zBounceLaunchPlayer(zPlayer* player, const xVec3& velocity)
{
    if (!player || !player->frame)
        return;
    player->frame->mode |= XENT_FRAME_VEL;
    player->frame->vel = velocity;
    player->characterController.SetLinearVelocity(hkVector4(velocity.x, velocity.y, velocity.z));
}
