// Requests for collectibles that objects drop (an NPC's reward): each goes to
// a placed collectible spawner, which makes the collectibles over the next
// frames. The collectibles subsystem answers once it installs its own; until
// then the stand-in takes no request.
#pragma once

#include "Core/x/xVec3.h"

class xBase;
namespace World {
class xOGEntity;
}

class zCollectibleRequests
{
public:
    virtual ~zCollectibleRequests() = default;
    // A request of `spawner` (a placed collectible spawner) for collectibles
    // at `position` spread over `extent`, on behalf of `from`; `tag` names the
    // asker. False when the spawner takes none.
    virtual bool AddRequest(xBase* /*spawner*/, const char* /*tag*/, const xVec3& /*position*/,
                            const xVec3& /*extent*/, World::xOGEntity* /*from*/) = 0;
};

// The stand-in: no spawner takes a request.
class zCollectibleRequestsStandIn : public zCollectibleRequests
{
public:
    bool AddRequest(xBase* /*spawner*/, const char* /*tag*/, const xVec3& /*position*/,
                    const xVec3& /*extent*/, World::xOGEntity* /*from*/) override
    {
        return false;
    }
};

zCollectibleRequests& zCollectibles();
// Installs `requests` (null: the stand-in that takes none).
void zSetCollectibleRequests(zCollectibleRequests* requests);
// The stand-in is installed.
bool zCollectibleRequestsAreStandIn();
