// The costume inventory: which of the four costumes of each of six characters
// are owned and which one each wears, saved with the game; and the costume
// put on a character's model (its other costumes' parts hidden, the worn
// costume's part shown and its texture set).
#pragma once

#include <cstdint>

class xSerial;
namespace World {
class xOGModel;
}

enum eCostumedCharacter : int32_t
{
    eCharacter_TumbelZunt = 0, // the hero
    eCharacter_Borloff = 1,
    eCharacter_Wrenna = 2,
    eCharacter_Fennick = 3,
    eCharacter_MrMoltby = 4,
    eCharacter_Pellow = 5,
};

class zPlayerInventory
{
public:
    static constexpr int kCharacters = 6;
    static constexpr int kCostumes = 4;
    // The bytes of the save state: the owned table, then the worn costumes.
    static constexpr int kSaveBytes = kCharacters * kCostumes + kCharacters;

    zPlayerInventory() = default;

    // Once: costume 0 of every character owned (the others not) and worn.
    void Init();
    // Every costume while the all-costumes cheat is unlocked; false for a
    // character or costume out of range.
    bool IsCostumeBought(int character, int costume) const;
    void SetCostumeBought(int character, int costume);
    // 0 for a character out of range.
    int GetSelectedCostume(int character) const;
    // Nothing for a character or costume out of range or a costume not owned.
    // Else it is worn: on the hero's model at once (unless the hero is buffed),
    // and every generic NPC hears "Change Costume".
    void SetSelectedCostume(int character, int costume);
    // The 24 owned bytes (character by character), then the 6 worn costumes,
    // each one 8-bit value.
    void Save(xSerial* serial) const;
    // The same 30 bytes; each worn costume is taken through SetSelectedCostume.
    void Load(xSerial* serial);
    // The worn costume on a model of one of the six characters (by its
    // prototype); a model of none of them is left as it is.
    void ApplyCostume(World::xOGModel& model);
    // The characters' models are looked up again in the scene being set up.
    void SceneReset();

    bool initialized = false;
    int8_t costumeBought[kCharacters][kCostumes] = {};
    int8_t selectedCostume[kCharacters] = {};

private:
    uint64_t modelIDs_[kCharacters] = {}; // the characters' model uids, looked up on use
};
