// What the scene store asks of the player framework's per-scene player packs.
// The player framework answers it; until that exists the installed answer is a
// stand-in for a game whose scenes need no player packs, and tests install
// their own.
#pragma once

#include <cstdint>

class xBase;
struct xAnimTable;
struct xIniFile;
namespace World {
class EntityHandleBase;
}

class zPlayerResources
{
public:
    virtual ~zPlayerResources() = default;

    // True when both ids are non-zero and the two scenes need the same players.
    virtual bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const = 0;
    // Forgets the created players, their count and their animation tables.
    virtual void ScenePrepare() = 0;
    // Starts loading the players' packs of the scene when no players exist yet.
    virtual void LoadVAP(uint32_t sceneID) = 0;
    // One loading step; true once every player pack is loaded.
    virtual bool LoadVAPStep(uint32_t sceneID) = 0;
    // Puts the created players into the game's player list when it is empty.
    virtual void AddPlayers() = 0;
    // Unloads the players' packs and empties the player list.
    virtual void UnloadVAP() = 0;
    // Reads the scene-to-player-characters mapping of "qx09.ini".
    virtual void ParseScenePlayerMapping(xIniFile* ini) = 0;
    // Remembers the scene whose player mapping applies next.
    virtual void SetNextScene(uint32_t sceneID) = 0;
    // The asset id of the character a player type uses in the current mapping; 0.
    virtual uint64_t GetCharacterAssetID(uint32_t playerTag, uint32_t index) = 0;
    // The uid of the "Player Template" that the current mapping's player slot
    // names; 0 when its tag names none.
    virtual uint64_t GetPlayerTemplateID(uint32_t slot) = 0;
    // Applies the character that a level object names to player slot `player`
    // (0 to 3) for the next scene.
    virtual void SetPlayerCharacterAsset(uint32_t player, xBase* character) = 0;
    // Builds the animation tables of the players that an animation set of a
    // player type serves (at most kAnimSetMaxTables into `tables`); how many.
    virtual int CreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle) = 0;
};

// The stand-in: no scene needs a player pack, so any two scenes use the same
// (no) players and there is never anything to load. Tests derive from it.
class zPlayerResourcesNone : public zPlayerResources
{
public:
    bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const override { return a != 0 && b != 0; }
    void ScenePrepare() override {}
    void LoadVAP(uint32_t) override {}
    bool LoadVAPStep(uint32_t) override { return true; }
    void AddPlayers() override {}
    void UnloadVAP() override {}
    void ParseScenePlayerMapping(xIniFile*) override {}
    void SetNextScene(uint32_t) override {}
    uint64_t GetCharacterAssetID(uint32_t, uint32_t) override { return 0; }
    uint64_t GetPlayerTemplateID(uint32_t) override { return 0; }
    void SetPlayerCharacterAsset(uint32_t, xBase*) override {}
    // No players: no tables, said once.
    int CreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle) override;
};

// Installs `resources` (null: the stand-in).
void zSetPlayerResources(zPlayerResources* resources);

bool zPlayerResourcesScenesUseSamePlayers(uint32_t a, uint32_t b);
void zPlayerResourcesScenePrepare();
void zPlayerResourcesLoadVAP(uint32_t sceneID);
bool zPlayerResourcesLoadVAPStep(uint32_t sceneID);
void zPlayerResourcesAddPlayers();
void zPlayerResourcesUnloadVAP();
void zPlayerResourcesParseScenePlayerMapping(xIniFile* ini);
void zPlayerResourcesSetNextScene(uint32_t sceneID);
uint64_t zPlayerResourcesGetCharacterAssetID(uint32_t playerTag, uint32_t index);
uint64_t zPlayerResourcesGetPlayerTemplateID(uint32_t slot);
void zPlayerResourcesSetPlayerCharacterAsset(uint32_t player, xBase* character);
