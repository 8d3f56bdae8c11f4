// What the scene store asks of the player framework's per-scene player packs.
// The player framework answers it; until that exists the installed answer is a
// stand-in for a game whose scenes need no player packs, and tests install
// their own.
#pragma once

#include <cstdint>

class zPlayerResources
{
public:
    virtual ~zPlayerResources() = default;

    // True when both ids are non-zero and the two scenes need the same players.
    virtual bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const = 0;
};

// Installs `resources` (null: the stand-in).
void zSetPlayerResources(const zPlayerResources* resources);

bool zPlayerResourcesScenesUseSamePlayers(uint32_t a, uint32_t b);
