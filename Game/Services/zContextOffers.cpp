// The installed context offers of the players.
#include "Game/Services/zContextOffers.h"

#include "Game/Services/zServiceSeam.h"

namespace {

// Keeps one set of offers for all players, who are told apart by the index in each call;
// installing another replaces it for everyone.
zServiceSeam<zContextOffers, zContextOffersStandIn> s_offers{zSubsystems::players,
                                                             "the context actions other objects offer players"};

} // namespace

zContextOffers& zPlayerContextOffers()
{
    return *s_offers;
}

void zSetPlayerContextOffers(zContextOffers* offers)
{
    s_offers.Install(offers);
}
