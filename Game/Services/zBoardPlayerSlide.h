// What the slopes ask of the balance-board hero: whether a player is one (only
// that class carries a slide surface and a slide cooldown), its slide cooldown
// and surface, and the speeds of its slide action. The balance-board hero
// installs its own; until then the stand-in knows no balance-board player, so
// a slope records nothing, and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

class xBase;

class zBoardPlayerSlide
{
public:
    virtual ~zBoardPlayerSlide() = default;
    // The player is of the balance-board hero's class.
    virtual bool IsBoardPlayer(const xBase* /*player*/) { return false; }
    // Seconds before the player may take a slide surface again.
    virtual float SlideCooldown(const xBase* /*player*/) { return 0.0f; }
    virtual void SetSlideCooldown(xBase* /*player*/, float /*seconds*/) {}
    // The slope the player slides on (null: none).
    virtual void SetSlideSurface(xBase* /*player*/, xBase* /*slope*/) {}
    // The player's running slide action's forward speed (units a second,
    // written back) and acceleration; null when it runs none.
    virtual float* SlideForwardSpeed(xBase* /*player*/, float& acceleration)
    {
        acceleration = 0.0f;
        return nullptr;
    }
};

// The installed zBoardPlayerSlide (the stand-in until one is installed).
inline zServiceSeam<zBoardPlayerSlide> g_boardPlayerSlide;
