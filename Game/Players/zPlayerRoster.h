// The player roster: which characters each scene has (the game ini maps
// every scene id to up to four player tags, each naming one of five player
// kinds), the loading of one pack per kind before a scene, the creation of the
// players once their animation sets arrive, and their hand-over to the game's
// player list. The player packs and the scene code reach it through the
// player resources (Services/zPlayerResources.h).
#pragma once

#include "Engine/Util/FourCC.h"
#include "Game/Services/zPlayerResources.h"

#include <cstdint>

class zPlayer;
struct xIniFile;

// One mapped scene: its players' kinds in slot order.
struct zPlayerResourcesSceneEntry
{
    uint32_t sceneID; // four characters packed big-endian
    uint32_t players[4]; // kind indices
    uint32_t count;      // 0 to 4
};

// One kind of player.
struct zPlayerKind
{
    uint32_t tag;         // its pack, and the name of its template or character assets
    uint32_t animSetType; // the animation-set type whose sets create it
    const char* className;
    const char* layerPath; // its pack's path
};

class zPlayerRoster : public zPlayerResources
{
public:
    static constexpr int kKinds = 5;
    static constexpr int kSceneEntries = 80;
    static constexpr int kSlots = 4;
    static const zPlayerKind kKindTable[kKinds];

    // Builds a player of one kind (its class's memory from the player tag);
    // null when memory is short.
    using CreateFn = zPlayer* (*)();
    // The create function of a kind (null: the kind creates nothing and says so
    // once); the previous one is returned.
    static CreateFn SetCreateFunction(int kind, CreateFn create);

    // The player resources.
    bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const override;
    void ScenePrepare() override;
    void LoadVAP(uint32_t sceneID) override;
    bool LoadVAPStep(uint32_t sceneID) override;
    void AddPlayers() override;
    void UnloadVAP() override;
    void ParseScenePlayerMapping(xIniFile* ini) override;
    void SetNextScene(uint32_t sceneID) override { nextScene_ = sceneID; }
    uint64_t GetCharacterAssetID(uint32_t playerTag, uint32_t slot) override;
    uint64_t GetPlayerTemplateID(uint32_t slot) override;
    void SetPlayerCharacterAsset(uint32_t, xBase*) override {}
    int CreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle) override;

    // The per-kind scene-exit hooks (none of the kinds has one).
    void SceneExit() {}
    // The entry of a scene id; the default entry for a scene without one.
    const zPlayerResourcesSceneEntry& GetSceneEntry(uint32_t sceneID) const;
    uint32_t GetScenePlayerCount(uint32_t sceneID) const { return GetSceneEntry(sceneID).count; }
    // The next scene when set; else "MNUS" when the menu shows at boot, else
    // the start scene.
    uint32_t GetCurrentSceneID() const;
    // The character assets of the tag in that slot of the current entry.
    uint64_t GetCharacterAssetID(uint32_t slot);
    // The template the tag names; 0 when it names none.
    static uint64_t GetPlayerTemplateID(uint32_t tag, uint32_t slot);
    // Starts the pack of the next slot (from the current one) whose kind is not
    // loaded; false when none is left.
    bool LoadNextPlayerVAP(uint32_t sceneID);
    // The kind of a tag; -1 for none of the five.
    static int KindOfTag(uint32_t tag);
    // One value of "ScenePlayerMapping" (withScene) or of its default into
    // `entry`; false when the value has no scene id. A tag of no kind is
    // reported; its slot takes `fallback`'s kind of that slot (the default
    // mapping's) when it has one, and is left out otherwise.
    static bool ParseMappingValue(const char* value, bool withScene, zPlayerResourcesSceneEntry& entry,
                                  const zPlayerResourcesSceneEntry* fallback = nullptr);

    int SceneEntryCount() const { return sceneEntryCount_; }
    const zPlayerResourcesSceneEntry& SceneEntry(int i) const { return sceneEntries_[i]; }
    const zPlayerResourcesSceneEntry& DefaultEntry() const { return defaultEntry_; }
    zPlayer* Created(int slot) const { return slot >= 0 && slot < kSlots ? players_[slot] : nullptr; }
    int CreatedCount() const { return playerCount_; }
    bool KindLoaded(int kind) const { return kind >= 0 && kind < kKinds && loaded_[kind]; }
    // Everything forgotten (a new start-up; tests).
    void Clear();

private:
    zPlayerResourcesSceneEntry sceneEntries_[kSceneEntries] = {};
    int sceneEntryCount_ = 0;
    zPlayerResourcesSceneEntry defaultEntry_ = {Util::FourCC("DFLT"), {}, 0}; // no players until the ini names some
    uint32_t nextScene_ = 0;
    zPlayer* players_[kSlots] = {}; // created for the scene being prepared
    int playerCount_ = 0;
    zPlayer* owned_[kSlots] = {};   // every player made since the packs loaded
    xAnimTable* animTables_[kSlots] = {};
    bool loading_[kKinds] = {};
    bool loaded_[kKinds] = {};
    int position_ = 0;     // the slot whose pack loads
    int memoryMark_ = -1;  // the level taken before the first player pack; -1: none
};

// The roster the player services install.
extern zPlayerRoster g_playerRoster;
