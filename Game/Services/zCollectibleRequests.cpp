// The installed collectible requests and their stand-in.
#include "Game/Services/zCollectibleRequests.h"

#include "Game/Services/zServiceSeam.h"

namespace {

// Holds the one answerer for dropped collectibles; zCollectibles looks it up at each call, so a
// reference kept across zSetCollectibleRequests may still name the previous object.
zServiceSeam<zCollectibleRequests, zCollectibleRequestsStandIn> s_requests{zSubsystems::collectibles,
                                                                           "collectibles that NPCs drop"};

} // namespace

zCollectibleRequests& zCollectibles()
{
    return *s_requests;
}

void zSetCollectibleRequests(zCollectibleRequests* requests)
{
    s_requests.Install(requests);
}

bool zCollectibleRequestsAreStandIn()
{
    return s_requests.StandIn();
}
