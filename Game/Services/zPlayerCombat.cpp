// Who a player is, by the player queries.
#include "Game/Services/zPlayerCombat.h"

#include "Core/x/xGameServices.h"

namespace {

// Scans the player slots 0 to 3, matching by pointer or by name.
constexpr int kMaxPlayers = 4;

} // namespace

int zPlayerNameOf(const xBase* player)
{
    // Null skips the loop and gives -1, so it can't match an empty slot.
    for (int i = 0; player && i < kMaxPlayers; ++i)
    {
        if (zPlayers().Player(i) == player)
            return zPlayers().PlayerName(i);
    }
    return -1;
}

xBase* zPlayerHero()
{
    for (int i = 0; i < kMaxPlayers; ++i)
    {
        // The lowest matching slot wins.
        if (zPlayers().PlayerName(i) == PLAYER_TUMBELZUNT)
            return zPlayers().Player(i);
    }
    return nullptr;
}
