// The cheats and their effects: the black-and-white picture, every level's
// attacks unlocked, 500 more happy points, the hero's buffed form.
#include "Game/Frame/zCheat.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Events.h"

// Keeps the active and the unlocked cheats as two bytes and runs a cheat's effect when it is
// switched. Unlocking sets the bit in both bytes and then runs the effect, while zCheatProcess
// changes the active byte alone and does not ask whether the cheat was unlocked. Effects reach out
// to scene objects, counters and the hero, so these must be there when a cheat is switched.
zGameCheats gGameCheats = 0;
zGameCheats gGameCheatsUnlocked = 0;
bool achievmentsAllowed = true;

namespace {

// The counters "unlock every level" gives their first count.
const char* const kCheatAttackCounters[] = {"GlobalPuckAttackCounterReference", "GlobalSpinAttackCounterReference"};
const char* const kCheatHappyPointCounter = "COLLECTIBLE_HAPPY_POINT_COUNTER_reference";
constexpr int kCheatHappyNuggets = 500;

// The hero's powerup states.
constexpr int kPowerupNone = 0;
constexpr int kPowerupTumbelbuff = 1;

bool zCheatValid(int cheat)
{
    return cheat >= 0 && cheat < eCheat_Count;
}

// Index 0 gives 0x80, 2 gives 0x20 and 7 gives 0x01. The index must be valid already, since
// shifting by a negative count is undefined.
uint8_t zCheatBit(int cheat)
{
    return static_cast<uint8_t>(0x80 >> cheat);
}

void zCheatSetBit(zGameCheats& set, uint8_t bit, bool on)
{
    set = static_cast<zGameCheats>(on ? set | bit : set & ~bit);
}

// Sends "Set Count" with `count` to a counter, forced.
void zCheatSetCount(xCounter* counter, int count)
{
    Sext::EventActionSetCount params = {};
    params.param0 = static_cast<int16_t>(count);
    zEntEvent(nullptr, 0, counter, eEventSetCount, &params, sizeof params, FE_YES);
}

} // namespace

void zCheatInit()
{
    zCheatRemoveAll();
}

void zCheatRemoveAll()
{
    // The bytes are cleared directly and not through the cheats' own functions, so counts already
    // given and the hero's powerup state are not changed here.
    gGameCheats = 0;
    gGameCheatsUnlocked = 0;
    globals.settings.TakeDamage = 1;
    zSceneSetBWSwitchParams(1.0f, true);
    achievmentsAllowed = true;
}

void zCheatUnlock(int cheat)
{
    if (!zCheatValid(cheat))
        return;
    // Both bits are set before the switch, so a cheat without an effect of its own is complete at
    // this point. The effect functions set the active bit again, which changes nothing.
    zCheatSetBit(gGameCheats, zCheatBit(cheat), true);
    zCheatSetBit(gGameCheatsUnlocked, zCheatBit(cheat), true);
    switch (cheat)
    {
    case eCheat_BlackWhite:
        zSceneSetBWSwitchParams(1.0f, false);
        break;
    case eCheat_UnlockAllLevel:
        zCheatUnlockAllLevel(true);
        break;
    case eCheat_AddHappyNuggets:
        zCheatAddHappyNuggets(true);
        break;
    case eCheat_TumbelBuffMode:
        zCheatTumbelBuffMode(true);
        break;
    default:
        break;
    }
}

void zCheatProcess(int cheat, bool on)
{
    switch (cheat)
    {
    case eCheat_BlackWhite:
        zCheatBlackWhite(on);
        break;
    case eCheat_UnlockAllLevel:
        zCheatUnlockAllLevel(on);
        break;
    case eCheat_AddHappyNuggets:
        zCheatAddHappyNuggets(on);
        break;
    case eCheat_TumbelBuffMode:
        zCheatTumbelBuffMode(on);
        break;
    default:
        // Cheats without an effect only have their bit changed; the index is checked first because
        // zCheatBit does not check it.
        if (zCheatValid(cheat))
            zCheatSetBit(gGameCheats, zCheatBit(cheat), on);
        break;
    }
}

void zCheatBlackWhite(bool on)
{
    zCheatSetBit(gGameCheats, zCheatBit_blackWhite, on);
    // The flag is the opposite of `on`: true brings the colour back, as in zCheatRemoveAll.
    zSceneSetBWSwitchParams(1.0f, !on);
}

void zCheatUnlockAllLevel(bool on)
{
    zCheatSetBit(gGameCheats, zCheatBit_unlockAllLevel, on);
    for (const char* name : kCheatAttackCounters)
    {
        xCounter* counter = xBaseCast<xCounter>(zSceneFindObject(name));
        // A counter that has already started keeps its count, and one the scene does not hold is
        // skipped.
        if (counter && counter->count == 0)
            zCheatSetCount(counter, 1);
    }
}

void zCheatAddHappyNuggets(bool on)
{
    if (on)
    {
        // Each switch-on adds to the current count, so 120 becomes 620 and a second one makes it
        // 1120. Switching off clears the bit and takes no points back.
        if (xCounter* counter = xBaseCast<xCounter>(zSceneFindObject(kCheatHappyPointCounter)))
            zCheatSetCount(counter, counter->count + kCheatHappyNuggets);
    }
    zCheatSetBit(gGameCheats, zCheatBit_addHappyNuggets, on);
}

void zCheatTumbelBuffMode(bool on)
{
    zCheatSetBit(gGameCheats, zCheatBit_tumbelBuffMode, on);
    // Switching off sets the state to none, whatever state the hero was in before.
    g_game.players->SetHeroPowerupState(on ? kPowerupTumbelbuff : kPowerupNone);
}

uint8_t zCheatGetCheatFlags()
{
    uint8_t flags = 0;
    for (int cheat = 0; cheat < eCheat_Count; ++cheat)
    {
        // The order of the bits is turned round: an active byte of 0xA0, cheats 0 and 2, comes out
        // as 0x05.
        if (gGameCheats & zCheatBit(cheat))
            flags = static_cast<uint8_t>(flags | (1 << cheat));
    }
    return flags;
}

bool zCheatIsCheatUnlocked(int cheat)
{
    // The range is tested first, so an invalid index returns false without reaching the shift.
    return zCheatValid(cheat) && (gGameCheatsUnlocked & zCheatBit(cheat)) != 0;
}

bool zCheatGetSaveAllowed()
{
    // The three bits make the mask 0x2C. It is tested against the active cheats and not the
    // unlocked ones, so switching them off allows saving again.
    return !(gGameCheats & (zCheatBit_unlockAllLevel | zCheatBit_tumbelBuffMode | zCheatBit_superStrongMode));
}
