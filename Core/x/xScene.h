// The scene header that every update function of the older engine receives.
#pragma once

#include "Core/x/xMemMgr.h"

#include <cstdint>

struct xScene
{
    uint32_t sceneID = 0; // four characters, the first in the most significant byte
    uint16_t flags = 0;   // 1 once set-up has begun
    float gravity = 0.0f;
    xMemPool mempool; // the scene's animation players, from its memory level
};
