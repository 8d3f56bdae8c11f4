// Animation packages (type AnimPackage): replacement blobs, sounds and effects
// per playable character and state id, which the characters' before-enter
// callbacks swap into the state being entered.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Animation.h"

#include <cstdint>

struct xAnimSoundEffect;
struct xAnimTable;
struct xAnimVFX_Effect;

// The character of a package item's code: 2 the hero (6), 3 the villain player
// (8), 4 to 9 characters 0 to 5, anything else unknown (13).
int zAnimPackageCharacter(int8_t code);

class zAnimPackage : public World::xOGEntity
{
public:
    static constexpr int kPlayerUnknown = 13;

    // One item: kind 0 one blob (rawData), kind 1 three (rawDataL, rawData,
    // rawDataR); blobs not loaded are null.
    struct AnimEntry
    {
        uint32_t stateID;
        int characterName; // ePlayerName
        int8_t kind;
        void* rawData;
        void* rawDataL;
        void* rawDataR;
        bool overwriteSound;
        xAnimSoundEffect* SoundEffects;
        bool overwriteVFX;
        uint32_t mNumVFXEffects;
        xAnimVFX_Effect* VFXEffects;
    };

    explicit zAnimPackage(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // Builds the entries (global heap): blobs by id, the effect arrays of the
    // items that replace effects (their first four).
    void Init(const Sext::AnimPackage* record, uint64_t id);
    // Frees the entries, then the object.
    void Deactivate() override;

    // The first entry of (player, state id) answers each look-up. Its blob:
    // kind 0 entries their one blob; kind 1 entries the left one for kind 0,
    // the right one for kind 2, the middle one otherwise; null without an entry.
    void* GetRawData(int player, uint32_t stateID, int kind) const;
    int GetSoundData(int player, uint32_t stateID, xAnimSoundEffect** out) const;
    bool GetShouldOverwriteSound(int player, uint32_t stateID) const;
    int GetVFXData(int player, uint32_t stateID, xAnimVFX_Effect** out, uint32_t* count) const;
    bool GetShouldOverwriteVFX(int player, uint32_t stateID) const;
    // The same for entry `index`, which must exist and belong to `player`.
    void* GetRawDataByIndex(int player, uint32_t index, int kind) const;
    int GetSoundDataByIndex(int player, uint32_t index, xAnimSoundEffect** out) const;
    int GetVFXDataByIndex(int player, uint32_t index, xAnimVFX_Effect** out, uint32_t* count) const;
    // Entries that replace neither effects nor sounds borrow them from the
    // table's state of their id, and then count as replacing them.
    void LoadDefaultAnimSetEffects(xAnimTable* table);

    const Sext::AnimPackage* asset = nullptr;
    const char* variationID = nullptr;
    AnimEntry* entries = nullptr;
    uint32_t entryCount = 0;

private:
    const AnimEntry* Find(int player, uint32_t stateID) const;
    const AnimEntry* At(int player, uint32_t index) const;
};
