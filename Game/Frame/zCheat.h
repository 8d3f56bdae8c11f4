// The game's cheats: eight switches that the user interface turns on after the
// player enters a code, part of normal play. Each cheat index names one bit of
// a byte, index i the bit 7 - i; the game keeps the switched-on cheats and the
// unlocked ones.
#pragma once

#include <cstdint>

enum eCheats
{
    eCheat_BlackWhite = 0,
    eCheat_UnlockAllCostumes = 1,
    eCheat_UnlockAllLevel = 2,
    eCheat_AddHappyNuggets = 3,
    eCheat_TumbelBuffMode = 4,
    eCheat_SuperStrongMode = 5,
    eCheat_SuperWeakMode = 6,
    eCheat_UnlockBonusMaterials = 7,
    eCheat_Count = 8,
};

// The bits of a cheat set, from the most significant down.
enum zGameCheatBits : uint8_t
{
    zCheatBit_blackWhite = 0x80,
    zCheatBit_unlockAllCostumes = 0x40,
    zCheatBit_unlockAllLevel = 0x20,
    zCheatBit_addHappyNuggets = 0x10,
    zCheatBit_tumbelBuffMode = 0x08,
    zCheatBit_superStrongMode = 0x04,
    zCheatBit_superWeakMode = 0x02,
    zCheatBit_unlockBonusMaterials = 0x01,
};

using zGameCheats = uint8_t;

extern zGameCheats gGameCheats;         // switched on
extern zGameCheats gGameCheatsUnlocked; // unlocked
extern bool achievmentsAllowed;

void zCheatInit();
// Every cheat off and locked again, damage taken, colour back within a second,
// achievements allowed.
void zCheatRemoveAll();
// Unlocks and switches on the cheat (its effect with it); an index outside 0 to
// 7 does nothing.
void zCheatUnlock(int cheat);
// Switches the cheat on or off; the cheats with an effect run it. An index
// outside 0 to 7 does nothing.
void zCheatProcess(int cheat, bool on);
void zCheatBlackWhite(bool on);
void zCheatUnlockAllLevel(bool on);
void zCheatAddHappyNuggets(bool on);
void zCheatTumbelBuffMode(bool on);
// The switched-on cheats with bit i for cheat index i.
uint8_t zCheatGetCheatFlags();
bool zCheatIsCheatUnlocked(int cheat);
// False while a cheat that changes progress or strength is on.
bool zCheatGetSaveAllowed();
