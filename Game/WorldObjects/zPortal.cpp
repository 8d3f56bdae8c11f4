// Portals: the two teleport events, the fade-out continuation and the resume
// path from the save state.
#include "Game/WorldObjects/zPortal.h"

#include "Core/x/xEvent.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUtil.h"
#include "Engine/TRC/SaveLoad.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Scene.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kEventTeleportPlayer = Util::EventId("Teleport Player");
constexpr uint32_t kEventTeleportResumeGame = Util::EventId("TeleportResumeGame");
constexpr uint32_t kSceneDefaultLevel = Util::FourCC("ER01");
// The save state's client of the scene to resume in.
constexpr uint32_t kClientResume = Util::FourCC("NSID");

Util::RTTID_CreateRegistration s_portalCreate("Portal", &xBaseCreateEntry<Sext::xPortalAsset, &zPortal::Create>);

// The portal being entered and its two switch options, until the fade out
// ends.
zPortal* s_fadeDownTo = nullptr;
uint8_t s_fadeDownForceSameScene = 0;
uint8_t s_fadeDownSameScene = 0;

void PortallingToNextSceneCB()
{
    TRC::trcModule.saveLoad.ForceNextSave();
    zSceneSaveGameIfPossible();
    zPortalSetPending(globals.sceneCur, s_fadeDownTo, nullptr);
    zSceneSwitch(s_fadeDownForceSameScene, s_fadeDownSameScene != 0, 0);
}

// A terminated path whose last part names a scene (four characters at least).
bool IsScenePath(const char* path, size_t size)
{
    const void* end = std::memchr(path, '\0', size);
    if (!end || !path[0])
        return false;
    const char* last = std::strrchr(path, '/');
    return std::strlen(last ? last + 1 : path) >= 4;
}

// The scene the saved game names, else the default level's path. The path
// is kept with the pending portal, not written into the portal's record: the
// record's text may be shorter than a path or share its bytes with other
// fields of the blob.
void ReadResumePath(char (&path)[zPortal::kScenePathLength])
{
    xSerial serial;
    serial.setClient(kClientResume);
    int saved = 0;
    serial.Read_b1(&saved);
    if (saved)
        serial.Read(path, zPortal::kScenePathLength);
    if (!saved || !IsScenePath(path, sizeof path))
        std::snprintf(path, sizeof path, "%s", zPortalDefaultScenePath());
}

} // namespace

World::Entity* zPortal::Create(World::EntityHandleBase* handle, Sext::xPortalAsset* asset)
{
    zPortal* portal = xBaseNew<zPortal>(handle);
    if (portal)
        zPortalInit(portal, asset);
    return portal;
}

void zPortalInit(zPortal* portal, Sext::xPortalAsset* asset)
{
    xBaseInit(portal, &asset->base);
    portal->passet = asset;
    portal->eventFunc = zPortalEventCB;
    portal->linkArray = &asset->EventLinksNew;
}

uint32_t zPortalGetSceneID(const Sext::xPortalAsset* asset)
{
    const char* path = asset->sceneID.Get();
    return path ? zScenePathToID(path) : 0;
}

uint32_t zPortal::GetSceneID() const
{
    return zPortalGetSceneID(passet);
}

const char* zPortalDefaultScenePath()
{
    // The scene store names a scene without a path of its own by its id.
    static char path[zPortal::kScenePathLength];
    std::snprintf(path, sizeof path, "%s", xUtil_idtag2string(kSceneDefaultLevel, 0));
    return path;
}

void zPortalSetPending(zScene* scene, zPortal* portal, const char* path)
{
    if (!scene)
        return;
    if (!portal)
    {
        scene->pendingPortal.Clear();
        return;
    }
    scene->pendingPortal.Set(portal->passet, path);
    g_game.ui->SetNextLoadingScreens(portal->passet->loadingScreenID.Get(),
                                     portal->passet->secondaryLoadingScreenID.Get());
}

int zPortalEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zPortal* portal = xBaseCast<zPortal>(to);
    if (!portal)
        return 0;
    uint8_t forceSameScene = 0, sameScene = 0;
    zEntEventParam(params, 0, forceSameScene);
    zEntEventParam(params, 1, sameScene);
    switch (event)
    {
    case kEventTeleportPlayer:
    {
        const bool toMenu = portal->GetSceneID() == kSceneIDMenuStart;
        if (!(g_game.ui->ReturningToTitle() && !toMenu) && !TRC::IsShutdownInProgress())
        {
            globals.loadSavedCheckpoint = false;
            s_fadeDownTo = portal;
            s_fadeDownForceSameScene = forceSameScene;
            s_fadeDownSameScene = sameScene;
            if (globals.sceneCur && globals.sceneCur->sceneID == kSceneIDMenuStart)
                zSceneFadeOut(PortallingToNextSceneCB, true);
            else
                PortallingToNextSceneCB();
        }
        globals.AutoSaving = false;
        break;
    }
    case kEventTeleportResumeGame:
    {
        char path[zPortal::kScenePathLength] = {};
        ReadResumePath(path);
        TRC::trcModule.saveLoad.ForceNextSave();
        zSceneSaveGameIfPossible();
        zPortalSetPending(globals.sceneCur, portal, path);
        zSceneSwitch(forceSameScene, sameScene != 0, 0);
        globals.AutoSaving = false;
        break;
    }
    case eEventReset:
    case eEventDebugReset: xBaseReset(portal, &portal->passet->base); break;
    default: break;
    }
    return 1;
}
