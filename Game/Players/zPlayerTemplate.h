// A player's combat and jump parameters, taken from its "Player Template"
// asset: the hit points and attack table of the template's combat asset, and
// the jump's height and time with the launch speed and deceleration they give.
#pragma once

#include <cstdint>

struct zCombatAttack;
namespace Sext {
struct NPC_Combat;
struct PlayerTemplate;
} // namespace Sext

struct zCombatParams
{
    float hitPoints;
    zCombatAttack* attackTable; // from the memory level it was built in; null: none
    uint32_t attackTableSize;
};

struct zJumpParams
{
    float height;          // units
    float time;            // seconds in the air
    float timeApex;        // seconds to the top
    float initialVelocity; // units a second, upward
    float deceleration;    // units a second squared (negative)
};

class zPlayerTemplate
{
public:
    static constexpr float kDefaultHitPoints = 1.0f;
    static constexpr float kDefaultJumpHeight = 2.1f;
    static constexpr float kDefaultJumpTime = 0.775f;

    // No asset, the default hit points and jump, no attack table.
    zPlayerTemplate();

    // Keeps the asset (null: none); the combat asset's attack table and hit
    // points (1.0 without one); then the jump.
    void Setup(const Sext::PlayerTemplate* asset);
    // Height and time from the asset's JumpParameter (2.1 and 0.775 without);
    // apex at half the time, the initial velocity that reaches the height at
    // the apex and the deceleration that stops it there.
    void InitJumpParams(const Sext::PlayerTemplate* asset);
    // One attack per stored attack of the combat asset (null: no table), from
    // the current memory level.
    void InitAttackTable(const Sext::NPC_Combat* combat);

    const Sext::PlayerTemplate* templateAsset;
    zCombatParams combatParams;
    zJumpParams jumpParams;
};
