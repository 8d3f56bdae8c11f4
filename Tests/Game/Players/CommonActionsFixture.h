// A test character that runs the common actions together: every common
// action, plus a character action that adds what the
// characters add themselves (walk start from idle, hit and jump from the
// ground states, fall to death from the fall, the ledge from idle and fall,
// custom sequences from the ground states).
// Animation files written by the tools give states their durations; the
// fixture steps the state machine directly.
#pragma once

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"
#include "Schema/Sext/Scene.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"

#include <memory>
#include <string>
#include <vector>

namespace PlayerTests {

// The transitions the characters add into the common actions.
class CharacterTransitions : public zCommonPlayerAction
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
        AddStandardInto(table, "Idle* Walk* Run*", {PLAYER_ACTION_HIT});
        AddStandardInto(table, "Fall*", {PLAYER_ACTION_FALL_TO_DEATH});
        AddStandardInto(table, "Idle* Walk* Run*", {PLAYER_ACTION_JUMP});
        AddStandardInto(table, "Idle* Fall*", {PLAYER_ACTION_LEDGE});
        AddStandardInto(table, "Idle* Walk* Run*", {PLAYER_ACTION_CUSTOM_ANIM});
    }
};

class zActionTestPlayer : public zCommonPlayer
{
public:
    explicit zActionTestPlayer(World::EntityHandleBase* handle) : zCommonPlayer(handle)
    {
        eName = PLAYER_GRUMWICK;
    }
    void InitActions() override
    {
        actionManager.Init(CharacterTransitions::kID + 1);
        for (zPlayerAction* action : std::initializer_list<zPlayerAction*>{
                 &idle, &skid, &walk, &run, &slip, &jump, &fall, &land, &triggered, &ledgeAction, &custom, &hit, &launch, &defeated,
                 &fallToDeath, &dash, &walkStart, &cheat, &character})
            actionManager.Add(this, action);
    }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    float GetCapsuleHeight() override { return 2.0f; }
    void GiveCombat(float hitPoints)
    {
        combatRecord.currentHitPoints = combatRecord.maximumHitPoints = hitPoints;
        combat = &combatRecord;
    }

    zPlayerIdle idle;
    zPlayerSkidStop skid;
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
    CharacterTransitions character;
    zCombat combatRecord{};
};

class CommonActionsWorld : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        sceneParameters.ExtraIdleDelay = 1;
        scene.parameters = &sceneParameters;
    }
    void TearDown() override
    {
        scene.parameters = nullptr;
        CommonPlayerWorld::TearDown();
    }

    // A character in `slot` with 4 hit points, standing in idle.
    zActionTestPlayer* MakeActor(int slot = 0)
    {
        zActionTestPlayer* player = BindPlayer<zActionTestPlayer>(slot);
        player->GiveCombat(4.0f);
        player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
        return player;
    }
    // The player reset to idle, standing, with no speed class.
    static void Restart(zActionTestPlayer* player)
    {
        player->Reset();
        player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
        player->speed = player->lastSpeed = 0;
        player->slip.slipping = 0;
    }
    // An animation file `seconds` long (tenths), kept for the test.
    xAnimFile* File(int tenths)
    {
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(tenths))));
        return xAnimFileNew(blobs.back()->data, "test", 0, nullptr);
    }
    // Gives the named state of the player's table a file `tenths` of a second long.
    void Give(zPlayer* player, const char* state, int tenths)
    {
        xAnimState* s = xAnimTableGetState(player->playerAnimTable, state);
        ASSERT_NE(s, nullptr) << state;
        s->Data = File(tenths);
    }
    static xAnimSingle& Layer(zPlayer* player) { return player->Model()->Anim->Single[0]; }
    static std::string StateName(zPlayer* player)
    {
        const xAnimState* state = Layer(player).State;
        return state ? state->Name : "";
    }
    // The transition choice and `dt` seconds of the animation.
    static void Step(zPlayer* player, float dt)
    {
        xAnimPlayChooseTransition(player->Model()->Anim);
        xAnimPlayUpdate(player->Model()->Anim, dt, true);
    }

    Sext::Scene sceneParameters{};
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
};

} // namespace PlayerTests
