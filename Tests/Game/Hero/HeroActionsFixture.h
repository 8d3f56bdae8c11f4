// A hero standing on a flat floor facing +z under a camera that looks along
// +z, with an input the test steers (stick magnitude and direction, the button
// pressed this frame, the Classic controller), animation files of given
// lengths for the states a test plays, and the state machine stepped directly.
#pragma once

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xOGModel.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TransitionLists.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace HeroActionTests {

class HeroInput : public zPlayerInput
{
public:
    float GetStickMag(int, PadType) override { return magnitude; }
    xVec2 GetStickDir(int, PadType) override { return direction; }
    bool Pressed(uint32_t action, bool, bool) override { return action == pressed; }
    bool IsWiiClassicControllerConnected() override { return classic; }

    float magnitude = 0.0f;
    xVec2 direction{};
    uint32_t pressed = ~0u; // the action pressed this frame; none
    bool classic = false;
};

class HeroActionsWorld : public PlayerTests::PlayerWorld
{
protected:
    static constexpr uint32_t kOnGround = PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT | PLAYER_FLAG_ENABLED;

    void SetUp() override
    {
        PlayerWorld::SetUp();
        savedCamera = Camera();
        Camera().left = {1, 0, 0};
        Camera().up = {0, 1, 0};
        Camera().at = {0, 0, 1};
    }
    void TearDown() override
    {
        if (hero)
            hero->playerInput = ownInput;
        Camera() = savedCamera;
        PlayerWorld::TearDown();
    }
    static xMat4x3& Camera() { return zViewportGetCamera(0).camGroup.mat; }

    // The hero on the floor at the origin, facing +z, at rest, standing in idle.
    zQXPlayer* MakeHero()
    {
        hero = BindPlayer<zQXPlayer>(0);
        ownInput = hero->playerInput;
        hero->playerInput = &input;
        World::xOGModel* model = hero->Model();
        EXPECT_NE(model, nullptr);
        EXPECT_NE(hero->frame, nullptr);
        model->Mat.left = {1, 0, 0};
        model->Mat.up = {0, 1, 0};
        model->Mat.at = {0, 0, 1};
        model->Mat.pos = {0, 0, 0};
        hero->zPlayerFlags |= kOnGround;
        hero->floor_normal = {0, 1, 0};
        hero->frame->vel = {0, 0, 0};
        return hero;
    }

    // An animation file `tenths` tenths of a second long, kept for the test.
    xAnimFile* File(int tenths)
    {
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(tenths))));
        return xAnimFileNew(blobs.back()->data, "test", 0, nullptr);
    }
    xAnimState* State(const char* name)
    {
        xAnimState* state = xAnimTableGetState(hero->playerAnimTable, name);
        EXPECT_NE(state, nullptr) << name;
        return state;
    }
    // Gives the named states animation files `tenths` tenths of a second long.
    void Give(std::initializer_list<const char*> names, int tenths)
    {
        for (const char* name : names)
        {
            if (xAnimState* state = State(name))
                state->Data = File(tenths);
        }
    }
    xAnimSingle& Layer() { return hero->Model()->Anim->Single[0]; }
    std::string StateName()
    {
        const xAnimState* state = Layer().State;
        return state && state->Name ? state->Name : "";
    }
    // The hero plays `name` from `time`, its action current.
    void Enter(const char* name, float time = 0.0f)
    {
        xAnimState* state = State(name);
        ASSERT_NE(state, nullptr);
        if (!state->Data)
            state->Data = File(10);
        xAnimPlaySetState(&Layer(), state, time);
        hero->actionManager.SetCurrentAction(static_cast<zPlayerAction*>(state->CallbackData));
    }
    // The state the hero plays once `name` has played to the end of its clip.
    std::string PlayThroughEnd(const char* name)
    {
        Enter(name);
        const float duration = Layer().State->Data->Duration;
        xAnimPlaySetState(&Layer(), Layer().State, duration - 0.001f);
        xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
        return StateName();
    }
    // The state the transitions of this frame choose.
    std::string Choose()
    {
        xAnimPlayChooseTransition(hero->Model()->Anim);
        return StateName();
    }

    // The state's transition rows into the hero's walk, run, half turn,
    // landing, jump, double jump, fall and heavy landing, in the order the
    // player examines them.
    Fixtures::StateTransitions Locomotion(const char* state)
    {
        Fixtures::StateTransitions lists = Fixtures::TransitionsOf(hero->playerAnimTable, state);
        const auto keep = [&](std::vector<Fixtures::TransitionRow>& rows) {
            std::erase_if(rows, [&](const Fixtures::TransitionRow& row) { return !IsLocomotion(row.dest); });
        };
        keep(lists.list);
        keep(lists.defaults);
        return lists;
    }
    bool IsLocomotion(const std::string& state)
    {
        const xAnimState* found = state.empty() ? nullptr : xAnimTableGetState(hero->playerAnimTable, state.c_str());
        if (!found)
            return false;
        auto* action = static_cast<zPlayerAction*>(found->CallbackData);
        for (uint32_t id : {QX_ACTION_WALK, QX_ACTION_RUN, QX_ACTION_TURN_180, QX_ACTION_LAND, QX_ACTION_JUMP,
                            QX_ACTION_DOUBLE_JUMP, QX_ACTION_FALL, QX_ACTION_LAND_HIGH})
        {
            if (action == hero->actionManager.GetAction(id))
                return true;
        }
        return false;
    }

    zQXPlayer* hero = nullptr;
    zPlayerInput* ownInput = nullptr;
    HeroInput input;
    xMat4x3 savedCamera{};
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
};

} // namespace HeroActionTests
