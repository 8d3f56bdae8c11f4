// The installed answer to the core's questions about players.
#include "Core/x/xGameServices.h"

namespace {

const zPlayerQueriesNone s_noPlayerQueries;
const zPlayerQueries* s_playerQueries = &s_noPlayerQueries;

} // namespace

const zPlayerQueries& zPlayers()
{
    return *s_playerQueries;
}

void zSetPlayerQueries(const zPlayerQueries* queries)
{
    s_playerQueries = queries ? queries : &s_noPlayerQueries;
}
