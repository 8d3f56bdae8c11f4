// The common player that stands in for the hero.
#include "Game/Players/zStandInHero.h"

#include <initializer_list>

void zStandInHeroAddEntries(zPlayerActionManager* manager, xAnimTable* table)
{
    const struct
    {
        const char* from;
        std::initializer_list<uint32_t> into;
    } entries[] = {
        {"Idle*", {PLAYER_ACTION_WALK_START}},
        {"Idle* StartWalk* Walk* Run*", {PLAYER_ACTION_JUMP}},
        {"Idle* Walk* Run*", {PLAYER_ACTION_HIT, PLAYER_ACTION_CUSTOM_ANIM}},
        {"Fall*", {PLAYER_ACTION_FALL_TO_DEATH, PLAYER_ACTION_LEDGE}},
    };
    for (const auto& entry : entries)
    {
        for (uint32_t id : entry.into)
            manager->AddStandardTransitionsTo(id, table, entry.from);
    }
}

void zStandInHeroEntries::AddActionTransitions(xAnimTable* table)
{
    zStandInHeroAddEntries(manager, table);
}

zStandInHero::zStandInHero(World::EntityHandleBase* handle) : zCommonPlayer(handle)
{
    eName = PLAYER_TUMBELZUNT;
}

void zStandInHero::InitActions()
{
    // The entries come last, so that they are examined first among
    // transitions of equal priority.
    actionManager.Init(zStandInHeroEntries::kID + 1);
    for (zPlayerAction* action : std::initializer_list<zPlayerAction*>{
             &idle, &skidStop, &walk, &run, &slip, &jump, &fall, &land, &triggered, &ledgeAction, &custom, &hit,
             &launch, &defeated, &fallToDeath, &dash, &walkStart, &cheat, &entries})
        actionManager.Add(this, action);
}

void zStandInHero::Init(const Sext::xEntPlayerAsset* asset)
{
    zCommonPlayer::Init(asset);
    ReadHeroTuning();
    InitCombat(nullptr, 0);
}

zPlayer* zStandInHeroCreate()
{
    return zPlayerNew<zStandInHero>();
}
