// The installed answer to the core's questions about players, and the answer
// that knows no player.
#include "Game/zPlayerQueries.h"

namespace {

// Player questions go through one pointer, which the getter hands out as a reference and the
// setter replaces. Until something is installed, this class answers as if there were no players:
// null, zero, -1 or false, but true for hidden and for all control off.
class NoPlayerQueries final : public zPlayerQueries
{
public:
    xBase* Player(int) const override { return nullptr; }
    uint64_t ThisPlayerID() const override { return 0; }
    int PlayerTagIndex(uint32_t) const override { return -1; }
    int CurrentActionID(const xBase*) const override { return -1; }
    float CurrentHitPoints(const xBase*) const override { return 0.0f; }
    int PowerupState(const xBase*) const override { return 0; }
    bool CombatHitPoints(int, float&, float&) const override { return false; }
    bool ModelPosition(int, xVec3&) const override { return false; }
    bool IsHidden(int) const override { return true; }
    int ViewportIndex(int) const override { return -1; }
    bool CheatMode(int) const override { return false; }
    int InputGamePort(int) const override { return -1; }
    bool AllControlOff() const override { return true; }
    bool PadActive(int) const override { return false; }
};

const NoPlayerQueries s_noPlayerQueries;
// Never null, which is what lets zPlayers() dereference it unchecked.
const zPlayerQueries* s_playerQueries = &s_noPlayerQueries;

} // namespace

const zPlayerQueries& zPlayers()
{
    return *s_playerQueries;
}

void zSetPlayerQueries(const zPlayerQueries* queries)
{
    // Only the address is kept, so the installed object must outlive its use here.
    s_playerQueries = queries ? queries : &s_noPlayerQueries;
}
