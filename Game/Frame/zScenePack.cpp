// Scene-pack loads started and stepped for the scene.
#include "Game/Frame/zScenePack.h"

#include "Core/x/xST.h"

bool zSceneLoadPackFile(uint32_t sceneID, int flags, bool, const char* path)
{
    const bool started = xSTPreLoadScene(sceneID, nullptr, flags, path && path[0] ? path : nullptr) != 0;
    return started || (flags & 3) == 0;
}

bool zSceneLoadPackFileStep(uint32_t sceneID, int)
{
    return xSTLoadStep(sceneID) >= 1.0f;
}
