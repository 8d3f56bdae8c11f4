// The board hero's contact listener on its character proxy.
#pragma once

#include "Game/Hero/zQXHeroContacts.h"

class zBoardPlayer;

// Hears the board hero's proxy inside each step and support check: the floor
// from the first upright contact normal (a low one is the floor object), the
// moving and turning floor under the hero (its velocity and yaw rate at the
// hero), conveyor surfaces and inflating platforms, the bodies that want to
// know who touches them, fast projectiles, invincibility damage (each object
// once a step, at most eight, none during a support check), trampolines and
// bouncy NPCs (only below 0.4 above the feet), and last the camera's planes
// that keep the hero on screen. It edits only the solver's input, its
// player's fields and properties of the bodies touched.
class zBoardPlayerCharacterProxyCollisionListener : public zQXHeroProxyListener
{
public:
    static constexpr int kMaxInvincibilityHits = zQXInvincibleTouches::kMax;
    // A trampoline or bouncy NPC bounces the hero only when touched no higher
    // than this above its feet (metres).
    static constexpr float kBounceHeight = 0.4f;

    explicit zBoardPlayerCharacterProxyCollisionListener(zBoardPlayer* owner) : player(owner) {}

    void processConstraintsCallback(const hkpCharacterProxy* proxy, const hkArray<hkpRootCdPoint>& manifold,
                                    hkpSimplexSolverInput& input) override;
    void contactPointAddedCallback(const hkpCharacterProxy* proxy, const hkpRootCdPoint& point) override;

    zBoardPlayer* player = nullptr;

protected:
    bool RidesFloor(const xBase* floor) const override;
};
