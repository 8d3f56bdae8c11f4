// The installed collectible requests and their stand-in.
#include "Game/Services/zCollectibleRequests.h"

namespace {

zCollectibleRequests s_noRequests;
zCollectibleRequests* s_requests = &s_noRequests;

} // namespace

zCollectibleRequests& zCollectibles()
{
    return *s_requests;
}

void zSetCollectibleRequests(zCollectibleRequests* requests)
{
    s_requests = requests ? requests : &s_noRequests;
}

bool zCollectibleRequestsAreStandIn()
{
    return s_requests == &s_noRequests;
}
