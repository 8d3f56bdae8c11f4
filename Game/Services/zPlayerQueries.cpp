// The installed answer to the core's questions about players.
#include "Core/x/xGameServices.h"

#include "Game/Services/zServiceSeam.h"

namespace {

zServiceSeam<const zPlayerQueries, zPlayerQueriesNone> s_playerQueries{zSubsystems::players,
                                                                       "the players' answers to the core's questions"};

} // namespace

const zPlayerQueries& zPlayers()
{
    return *s_playerQueries;
}

void zSetPlayerQueries(const zPlayerQueries* queries)
{
    s_playerQueries.Install(queries);
}
