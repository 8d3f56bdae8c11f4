// The player packs as the scene store reaches them.
#include "Game/zPlayerResources.h"

namespace {

// No scene needs a player pack, so any two scenes use the same (no) players.
class zPlayerResourcesStandIn : public zPlayerResources
{
public:
    bool ScenesUseSamePlayers(uint32_t a, uint32_t b) const override { return a != 0 && b != 0; }
};

const zPlayerResourcesStandIn s_playerResourcesStandIn;
const zPlayerResources* s_playerResources = &s_playerResourcesStandIn;

} // namespace

void zSetPlayerResources(const zPlayerResources* resources)
{
    s_playerResources = resources ? resources : &s_playerResourcesStandIn;
}

bool zPlayerResourcesScenesUseSamePlayers(uint32_t a, uint32_t b)
{
    return s_playerResources->ScenesUseSamePlayers(a, b);
}
