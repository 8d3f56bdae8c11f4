// The hero's stand-in as the test character that runs the common actions
// together. Animation files written by the tools give states their
// durations; the fixture steps the state machine directly.
#pragma once

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Game/Players/zStandInHero.h"
#include "Schema/Sext/Scene.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"

#include <memory>
#include <string>
#include <vector>

namespace PlayerTests {

// The hero's stand-in, whose combat record the test sets.
class zActionTestPlayer : public zStandInHero
{
public:
    explicit zActionTestPlayer(World::EntityHandleBase* handle) : zStandInHero(handle) {}
    void GiveCombat(float hitPoints)
    {
        combatRecord.currentHitPoints = combatRecord.maximumHitPoints = hitPoints;
        combat = &combatRecord;
    }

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
