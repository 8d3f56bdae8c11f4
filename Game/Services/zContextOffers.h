// Context actions that objects other than the players' interactions offer a
// player (a swarm of bugs to squash): a slot of the player's context-action
// manager, marked with the action's id and the offering object. The players
// answer through their own offers once they install them; until then the
// stand-in takes no offer.
#pragma once

#include <cstdint>

class zContextOffers
{
public:
    virtual ~zContextOffers() = default;
    // A presence slot of player `index` (0 to 3) marked with action id `kind`
    // and `target`; false when the player has none free or does not exist.
    virtual bool OfferPresence(int /*index*/, uint8_t /*kind*/, void* /*target*/) = 0;
    // The same for an activity slot, which the player has only while asking
    // for the activity.
    virtual bool OfferActivity(int /*index*/, uint8_t /*kind*/, void* /*target*/) = 0;
};

// The stand-in: no player takes an offer.
class zContextOffersStandIn : public zContextOffers
{
public:
    bool OfferPresence(int /*index*/, uint8_t /*kind*/, void* /*target*/) override { return false; }
    bool OfferActivity(int /*index*/, uint8_t /*kind*/, void* /*target*/) override { return false; }
};

// The installed offers.
zContextOffers& zPlayerContextOffers();
// Installs `offers` (null: the stand-in that takes none).
void zSetPlayerContextOffers(zContextOffers* offers);
