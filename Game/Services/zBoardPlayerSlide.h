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
    virtual bool IsBoardPlayer(const xBase* /*player*/) = 0;
    // Seconds before the player may take a slide surface again.
    virtual float SlideCooldown(const xBase* /*player*/) = 0;
    virtual void SetSlideCooldown(xBase* /*player*/, float /*seconds*/) = 0;
    // The slope the player slides on (null: none).
    virtual void SetSlideSurface(xBase* /*player*/, xBase* /*slope*/) = 0;
    // The player's running slide action's forward speed (units a second,
    // written back) and acceleration; null when it runs none.
    virtual float* SlideForwardSpeed(xBase* /*player*/, float& acceleration) = 0;
};

// The stand-in: no player is a balance-board hero.
class zBoardPlayerSlideStandIn : public zBoardPlayerSlide
{
public:
    bool IsBoardPlayer(const xBase* /*player*/) override { return false; }
    float SlideCooldown(const xBase* /*player*/) override { return 0.0f; }
    void SetSlideCooldown(xBase* /*player*/, float /*seconds*/) override {}
    void SetSlideSurface(xBase* /*player*/, xBase* /*slope*/) override {}
    float* SlideForwardSpeed(xBase* /*player*/, float& acceleration) override
    {
        acceleration = 0.0f;
        return nullptr;
    }
};

// The installed zBoardPlayerSlide (the stand-in until one is installed).
inline zServiceSeam<zBoardPlayerSlide, zBoardPlayerSlideStandIn> g_boardPlayerSlide{
    zSubsystems::balanceBoardHero, "the balance-board hero's slide surface on slopes"};
