// The installed context offers of the players.
#include "Game/Services/zContextOffers.h"

namespace {

zContextOffers s_noOffers;
zContextOffers* s_offers = &s_noOffers;

} // namespace

zContextOffers& zPlayerContextOffers()
{
    return *s_offers;
}

void zSetPlayerContextOffers(zContextOffers* offers)
{
    s_offers = offers ? offers : &s_noOffers;
}
