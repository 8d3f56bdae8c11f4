// The common player that stands in for the hero.
#include "Game/Players/zStandInHero.h"

#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

#include <initializer_list>

namespace {

// The transitions a character adds into the common actions.
class zStandInHeroEntries : public zCommonPlayerAction
{
public:
    static constexpr uint32_t kID = PLAYER_ACTION_COMMON_COUNT;

    uint32_t GetID() override { return kID; }
    void AddStates(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void AddActionTransitions(xAnimTable* table) override
    {
        AddStandardInto(table, "Idle*", {PLAYER_ACTION_WALK_START});
        AddStandardInto(table, "Idle* StartWalk* Walk* Run*", {PLAYER_ACTION_JUMP});
        AddStandardInto(table, "Idle* Walk* Run*", {PLAYER_ACTION_HIT, PLAYER_ACTION_CUSTOM_ANIM});
        AddStandardInto(table, "Fall*", {PLAYER_ACTION_FALL_TO_DEATH});
    }
};

class zStandInHero : public zCommonPlayer
{
public:
    explicit zStandInHero(World::EntityHandleBase* handle) : zCommonPlayer(handle) { eName = PLAYER_TUMBELZUNT; }

    void InitActions() override
    {
        actionManager.Init(zStandInHeroEntries::kID + 1);
        for (zPlayerAction* action : std::initializer_list<zPlayerAction*>{
                 &idle, &skidStop, &walk, &run, &slip, &jump, &fall, &land, &triggered, &ledgeAction, &custom, &hit,
                 &launch, &defeated, &fallToDeath, &dash, &walkStart, &cheat, &entries})
            actionManager.Add(this, action);
    }
    void Init(const Sext::xEntPlayerAsset* asset) override
    {
        zCommonPlayer::Init(asset);
        ReadHeroTuning();
        InitCombat(nullptr, 0);
    }
    float GetStartingHitPoints() override { return HP_START; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    // The hero answers with its own capsule; nothing asks the stand-in.
    float GetCapsuleHeight() override { return 0.0f; }

private:
    zPlayerIdle idle;
    zPlayerSkidStop skidStop;
    zPlayerWalk walk;
    zPlayerRun run;
    zPlayerSlip slip;
    zPlayerJump jump;
    zPlayerFall fall;
    zPlayerLand land;
    zPlayerTriggered triggered;
    zPlayerLedge ledgeAction;
    zPlayerCustomAnim custom;
    zPlayerHit hit;
    zPlayerHitLaunch launch;
    zPlayerDefeated defeated;
    zPlayerFallToDeath fallToDeath;
    zCommonPlayerDash dash;
    zPlayerWalkStart walkStart;
    zPlayerCheat cheat;
    zStandInHeroEntries entries;
};

} // namespace

zPlayer* zStandInHeroCreate()
{
    return zPlayerNew<zStandInHero>();
}
