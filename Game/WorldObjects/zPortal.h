// Portals (type Portal): the placed exits of a level. "Teleport Player" saves
// the game when it may, records the portal as the scene's pending portal and
// asks the scene to switch to its destination (in the menu scene after a fade
// out); "TeleportResumeGame" does the same for the scene the saved game names,
// or the default level without one (that path is kept with the pending
// portal). The next scene reads the pending portal for its path, its first
// camera and its start directions.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

struct zScene;
namespace Sext {
struct xPortalAsset;
}

class zPortal : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 100;
    // The saved game's path of the scene to resume in is read at this length
    // (with its terminator).
    static constexpr int kScenePathLength = 34;

    explicit zPortal(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::xPortalAsset* asset);
    // The destination's four-character id.
    uint32_t GetSceneID() const;

    Sext::xPortalAsset* passet = nullptr;
};

void zPortalInit(zPortal* portal, Sext::xPortalAsset* asset);
uint32_t zPortalGetSceneID(const Sext::xPortalAsset* asset);
int zPortalEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// The scene's pending portal becomes `portal`, bound for `path` when given
// (else for its own destination), and the loading screen is told the portal's
// screens.
void zPortalSetPending(zScene* scene, zPortal* portal, const char* path);
// The built-in default level's path (scene 'ER01').
const char* zPortalDefaultScenePath();
