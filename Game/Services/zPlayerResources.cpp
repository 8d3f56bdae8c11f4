// The player packs as the scene store reaches them.
#include "Game/Services/zPlayerResources.h"

#include "Core/x/xAnimSet.h"
#include "Game/Services/zServiceSeam.h"
#include "Platform/OS/OS.h"

namespace {

// Forwards the scene store's calls about player packs to whichever implementation is installed.
// Each free function below goes through this one seam at the time it is called, so installing
// another implementation redirects the next call and no caller has to hold a pointer to it.
zServiceSeam<zPlayerResources, zPlayerResourcesNone> s_playerResources{zSubsystems::players,
                                                                       "the players' per-scene packs"};

} // namespace

void zSetPlayerResources(zPlayerResources* resources)
{
    s_playerResources.Install(resources);
}

bool zPlayerResourcesScenesUseSamePlayers(uint32_t a, uint32_t b)
{
    return s_playerResources->ScenesUseSamePlayers(a, b);
}

void zPlayerResourcesScenePrepare()
{
    s_playerResources->ScenePrepare();
}

void zPlayerResourcesLoadVAP(uint32_t sceneID)
{
    s_playerResources->LoadVAP(sceneID);
}

bool zPlayerResourcesLoadVAPStep(uint32_t sceneID)
{
    return s_playerResources->LoadVAPStep(sceneID);
}

void zPlayerResourcesAddPlayers()
{
    s_playerResources->AddPlayers();
}

void zPlayerResourcesUnloadVAP()
{
    s_playerResources->UnloadVAP();
}

void zPlayerResourcesParseScenePlayerMapping(xIniFile* ini)
{
    s_playerResources->ParseScenePlayerMapping(ini);
}

void zPlayerResourcesSetNextScene(uint32_t sceneID)
{
    s_playerResources->SetNextScene(sceneID);
}

uint64_t zPlayerResourcesGetCharacterAssetID(uint32_t playerTag, uint32_t index)
{
    return s_playerResources->GetCharacterAssetID(playerTag, index);
}

uint64_t zPlayerResourcesGetPlayerTemplateID(uint32_t slot)
{
    return s_playerResources->GetPlayerTemplateID(slot);
}

void zPlayerResourcesSetPlayerCharacterAsset(uint32_t player, xBase* character)
{
    s_playerResources->SetPlayerCharacterAsset(player, character);
}

// Returns 0 and leaves the table array unwritten, so a caller must go by the count and not read
// the entries. The flag is shared by all calls: only the first animation set and type are
// reported, and later ones get 0 silently. A null handle is reported as id 0.
int zPlayerResourcesNone::CreatePlayers(uint32_t type, xAnimTable**, World::EntityHandleBase* handle)
{
    static bool said = false;
    if (!said)
        OSReport("AnimationSet 0x%016llX: no player roster is installed; player animation sets (type %u) build no "
                 "table\n",
                 static_cast<unsigned long long>(handle ? handle->blobUID : 0), type);
    said = true;
    return 0;
}

int zPlayerResourcesCreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle)
{
    return s_playerResources->CreatePlayers(type, tables, handle);
}
