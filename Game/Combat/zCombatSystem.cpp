// The combat system's per-frame list and its place in the game loop and the
// scene.
#include "Game/Combat/zCombatSystem.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"

namespace {

xEnt* s_combatList[kCombatListSize];
int s_currentCombat = 0;

bool HasAnimationState(const xEnt* ent)
{
    const World::xOGModel* model = ent->Model();
    const xAnimPlay* play = model ? model->Anim : nullptr;
    return play && play->NumSingle > 0 && play->Single[0].State;
}

// The game loop's combat place.
class zCombatSystemGame final : public zGameCombat
{
public:
    void Init() override { zCombatSystemInit(); }
    void Update(float dt) override { zCombatSystemUpdate(dt); }
};

zCombatSystemGame s_game;

} // namespace

void zCombatSystemInit()
{
    s_currentCombat = 0;
    zCombatClearRecentHits();
    globals.boundUpdateTime = 0;
}

void zCombatSystemFrameStart()
{
    s_currentCombat = 0;
}

void zCombatSystemUpdateEntity(xEnt* ent, float)
{
    if (ent && HasAnimationState(ent) && zCombatGetFrom(ent) && s_currentCombat < kCombatListSize)
        s_combatList[s_currentCombat++] = ent;
}

void zCombatSystemUpdate(float dt)
{
    if (s_currentCombat == 0)
        return;
    ++globals.boundUpdateTime;
    for (int i = 0; i < s_currentCombat; ++i)
    {
        if (zCombat* combat = zCombatGetFrom(s_combatList[i]))
            combat->PostUpdate(s_combatList[i], dt);
    }
}

int zCombatSystemListed()
{
    return s_currentCombat;
}

xEnt* zCombatSystemEntity(int index)
{
    return index >= 0 && index < s_currentCombat ? s_combatList[index] : nullptr;
}

void zCombatSystemInstall()
{
    g_game.combat = &s_game;
    zSceneInstallDuty(SCENE_DUTY_START_COMBAT, SCENE_OWNER_COMBAT, [](zScene*, float) { zCombatSystemInit(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_COMBAT_FRAME_START, SCENE_OWNER_COMBAT,
                      [](zScene*, float) { zCombatSystemFrameStart(); });
}

void zCombatSystemRemove()
{
    // The listed entities belong to the scenes the system ran; once it is
    // gone nothing else empties the list, and the dump would read them.
    s_currentCombat = 0;
    g_game.combat = g_gameStandIns.combat;
    zSceneRemoveDuties(SCENE_OWNER_COMBAT);
}
