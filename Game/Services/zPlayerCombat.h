// What combat asks of the players: whether a player is dead, its damage
// handling, its combat object and the id of its running attack. The player
// framework installs its own; until then the stand-in knows no player (none is
// dead, none takes a hit, none has a combat object) and says so once at
// start-up. Which character a player is and where it stands come from the
// player queries (Core/x/xGameServices.h).
#pragma once

#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;
class zCombat;
struct xVec3;
struct zCombatDamageInfo;

// Which character a player is.
enum ePlayerName : int32_t
{
    PLAYER_ODROW = 0,
    PLAYER_WIMBLY = 1,
    PLAYER_TOBBIN = 2,
    PLAYER_SKAWK = 3,
    PLAYER_HOUSE = 4,
    PLAYER_BIPLANE = 5,
    PLAYER_TUMBELZUNT = 6, // the hero
    PLAYER_BORLOFF = 7,
    PLAYER_GRUMWICK = 8, // the villain player
    PLAYER_BOARD_TUMBELZUNT = 11,
    PLAYER_SHOOTING = 12,
    PLAYER_UNKNOWN = 13,
};

class zPlayerCombat
{
public:
    virtual ~zPlayerCombat() = default;
    // zPlayer::IsDead.
    virtual bool IsDead(xBase* /*player*/) = 0;
    // zPlayer::Damage: the player takes the hit; false when it is not taken.
    virtual bool Damage(xBase* /*player*/, const zCombatDamageInfo&) = 0;
    // zPlayer::GetCombat: the player's combat object (its hit points live there).
    virtual zCombat* GetCombat(xBase* /*player*/) = 0;
    // zPlayer::attackID: the id of the player's current attack (the hero
    // advances it at the end of every hammer attack); -1 for none.
    virtual int AttackID(const xBase* /*player*/) = 0;
    // zPlayer::ImpartAcceleration: an acceleration added to the player's
    // motion for its next step.
    virtual void ImpartAcceleration(xBase* /*player*/, const xVec3& /*acceleration*/) = 0;
};

// The stand-in: no player is dead, takes a hit or has a combat object.
class zPlayerCombatStandIn : public zPlayerCombat
{
public:
    bool IsDead(xBase* /*player*/) override { return false; }
    bool Damage(xBase* /*player*/, const zCombatDamageInfo&) override { return false; }
    zCombat* GetCombat(xBase* /*player*/) override { return nullptr; }
    int AttackID(const xBase* /*player*/) override { return -1; }
    void ImpartAcceleration(xBase* /*player*/, const xVec3& /*acceleration*/) override {}
};

// The installed zPlayerCombat (the stand-in until one is installed).
inline zServiceSeam<zPlayerCombat, zPlayerCombatStandIn> g_playerCombat{zSubsystems::players,
                                                                     "the players' damage, deaths and combat objects"};

// The character (ePlayerName) of a player object of the scene; -1 when the
// object is none of its players.
int zPlayerNameOf(const xBase* player);
// zBoardPlayer::GetInstance: the first player of the scene whose character is
// the hero (6); null when there is none.
xBase* zPlayerHero();
