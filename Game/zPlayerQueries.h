// What the older engine's core asks of the players. The player framework answers
// it; until that exists the installed answer knows no player (it says so once at
// start-up), and tests install their own.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"

#include <cstdint>

// The type index of the players' objects (PlayerOG).
constexpr uint32_t kPlayerOGType = 85;

class zPlayerQueries
{
public:
    virtual ~zPlayerQueries() = default;

    // Player `index` (0 to 3) of the scene, or null.
    virtual xBase* Player(int index) const = 0;
    // The uid of the player that script events for "the current player" reach; 0
    // for none.
    virtual uint64_t ThisPlayerID() const = 0;
    // The index of a character tag in the player-tag table; -1 when it is not there.
    virtual int PlayerTagIndex(uint32_t tag) const = 0;
    // The current action of a player's action manager; -1 for none.
    virtual int CurrentActionID(const xBase* player) const = 0;
    virtual float CurrentHitPoints(const xBase* player) const = 0;
    // The hero's power-up state (1: Tumbelbuff).
    virtual int PowerupState(const xBase* player) const = 0;
    // The current and maximum hit points of player `index`'s combat record; false
    // when it has none.
    virtual bool CombatHitPoints(int index, float& current, float& maximum) const = 0;
    // The position of player `index`'s model; false without the player.
    virtual bool ModelPosition(int index, xVec3& position) const = 0;
    // Player `index` is hidden (left out of its viewport's players).
    virtual bool IsHidden(int index) const = 0;
    // The split-screen viewport (0 to 3) that player `index` plays in.
    virtual int ViewportIndex(int index) const = 0;
    // Player `index` is in cheat mode.
    virtual bool CheatMode(int index) const = 0;
    // The game port (0 to 3) of player `index`'s input; -1 without one.
    virtual int InputGamePort(int index) const = 0;
    // zPlayer::AllControlOff: no player of the scene has control on.
    virtual bool AllControlOff() const = 0;
    // The pad at a game port shows any action or a stick off its centre this
    // frame (the attract timeout's idle test).
    virtual bool PadActive(int port) const = 0;
};

// The answer that knows no player (installed until the player framework
// installs its own); tests derive from it.
class zPlayerQueriesNone : public zPlayerQueries
{
public:
    xBase* Player(int) const override { return nullptr; }
    uint64_t ThisPlayerID() const override { return 0; }
    int PlayerTagIndex(uint32_t) const override { return -1; }
    int CurrentActionID(const xBase*) const override { return -1; }
    float CurrentHitPoints(const xBase*) const override { return 0.0f; }
    int PowerupState(const xBase*) const override { return 0; }
    bool CombatHitPoints(int, float&, float&) const override { return false; }
    bool ModelPosition(int, xVec3&) const override { return false; }
    bool IsHidden(int) const override { return true; }
    int ViewportIndex(int) const override { return -1; }
    bool CheatMode(int) const override { return false; }
    int InputGamePort(int) const override { return -1; }
    bool AllControlOff() const override { return true; }
    bool PadActive(int) const override { return false; }
};

// The installed answer.
const zPlayerQueries& zPlayers();
// Installs `queries` (null: the answer that knows no player).
void zSetPlayerQueries(const zPlayerQueries* queries);
