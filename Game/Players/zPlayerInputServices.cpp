// The pad manager's pieces of the player seam and the scene's screen
// adjustment by pad.
#include "Game/Players/zPlayerInputServices.h"

#include "Core/x/xTRCPad.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayerInputPadMgr.h"

#include <algorithm>

namespace zPlayerInputNS {

namespace {

// The screen offset: its limit, the D-pad's step a frame, the stick's dead
// zone and limit (stick units) and the offset a unit past the dead zone.
constexpr float kScreenOffsetLimit = 0.2f;
// At one step a frame a held direction takes about 200 frames from the centre to the limit (0.2 /
// 0.001).
constexpr float kScreenDpadStep = 0.001f;
constexpr float kScreenStickDeadZone = 45.0f;
// Applied after the dead zone is taken off, so the speed stops growing at a raw stick value of 135
// (45 + 90).
constexpr float kScreenStickLimit = 90.0f;
// The fastest stick movement is 90 * 0.00006 = 0.0054 a frame, a little over five D-pad steps.
constexpr float kScreenStickStep = 0.00006f;

// A stick axis past the dead zone, towards the centre by the dead zone's width.
float PastDeadZone(float value)
{
    // Stays 0 inside the dead zone, its edges included. Subtracting the width makes the movement
    // start from 0 at the edge instead of jumping: 60 gives 15, -60 gives -15.
    float moved = 0.0f;
    if (value > kScreenStickDeadZone)
        moved = value - kScreenStickDeadZone;
    else if (value < -kScreenStickDeadZone)
        moved = value + kScreenStickDeadZone;
    return std::clamp(moved, -kScreenStickLimit, kScreenStickLimit);
}

void SetupPadsDuty(zScene*, float)
{
    padManager.zPlayerInputSceneSetup();
}

void ResetPadsDuty(zScene*, float)
{
    padManager.zPlayerInputReset();
}

void ExitPadsDuty(zScene*, float)
{
    padManager.zPlayerInputSceneExit();
}

void ScreenAdjustDuty(zScene*, float)
{
    UpdateScreenAdjust();
}

} // namespace

const zPlayerDuty padDuties[kPadDutyCount] = {
    {SCENE_DUTY_SETUP_PAD_MANAGER, SetupPadsDuty},
    {SCENE_DUTY_UPDATE_SCREEN_ADJUST, ScreenAdjustDuty},
    {SCENE_DUTY_RESET_PADS, ResetPadsDuty},
    {SCENE_DUTY_EXIT_PADS, ExitPadsDuty},
};

void PadStartUp()
{
    padManager.StartUp();
}

void PadShutDown()
{
    padManager.ShutDown();
}

void InputUpdate()
{
    padManager.zPlayerInputUpdate();
}

void DisconnectPad(int slot)
{
    if (slot < 0 || slot >= zPlayerInputPadMgr::kSlotCount)
        return;
    zPlayer* player = globals.players.playerArray[slot];
    if (!player)
        return;
    // Both sides of the link have to go: the slot forgets its owner here, and the player's own
    // pointer is cleared next. With only the first, the player would go on reading an input whose
    // slot counts as free.
    padManager.ClearPlayer(player, true);
    padPlayers->SetInput(player, nullptr);
}

bool PadActive(int port)
{
    zPlayerInput* input = GetPadAtGamePort(port);
    if (!input)
        return false;
    if (input->On(MISCACTION_ALL, true, true))
        return true;
    for (int stick = 0; stick < 2; ++stick)
    {
        // Compared with exactly zero, so the smallest offset the input reports counts as activity;
        // no dead zone is applied here.
        const xVec2 offset = input->GetStickOffset(stick, PADTYPE_GAME);
        if (offset.x != 0.0f || offset.y != 0.0f)
            return true;
    }
    return false;
}

int InputGamePort(int index)
{
    if (index < 0 || index >= zPlayerInputPadMgr::kSlotCount)
        return -1;
    const zPlayer* player = globals.players.playerArray[index];
    if (!player)
        return -1;
    // An empty slot was turned away above; the unsigned kNoPort becomes -1 here, so callers have
    // one value to test for.
    const unsigned int port = padManager.GetGamePort(padPlayers->Input(player));
    return port == kNoPort ? -1 : static_cast<int>(port);
}

void UpdateScreenAdjust()
{
    // One adjustment is shared by all four ports, and their changes add up within a frame: two
    // pads holding right move it by 0.002.
    zSceneScreenAdjust& adjust = g_sceneScreenAdjust;
    for (int port = 0; port < zPlayerInputPadMgr::kSlotCount; ++port)
    {
        zPlayerInput* input = xTRCPadIsPort(port, TRC_PadActive) ? GetPadAtGamePort(port) : nullptr;
        if (!input)
            continue;
        // C is handled before B, so B wins when both are pressed in the same frame. The stick and
        // the D-pad still move the result afterwards.
        if (input->Pressed(MISCACTION_C, false, true))
        {
            adjust.offsetx = adjust.oldOffsetx;
            adjust.offsety = adjust.oldOffsety;
        }
        if (input->Pressed(MISCACTION_B, false, true))
            adjust.offsetx = adjust.offsety = 0.0f;
        const xVec2 stick = input->GetStickOffset(0, PADTYPE_MISC);
        adjust.offsetx += PastDeadZone(stick.x) * kScreenStickStep;
        adjust.offsety += PastDeadZone(stick.y) * kScreenStickStep;
        if (input->On(MISCACTION_UP, false, true))
            adjust.offsety -= kScreenDpadStep;
        if (input->On(MISCACTION_DOWN, false, true))
            adjust.offsety += kScreenDpadStep;
        if (input->On(MISCACTION_LEFT, false, true))
            adjust.offsetx -= kScreenDpadStep;
        if (input->On(MISCACTION_RIGHT, false, true))
            adjust.offsetx += kScreenDpadStep;
        // Clamped inside the loop, so the next port starts from a value in range: 0.1995 plus a
        // D-pad step ends at 0.2.
        adjust.offsetx = std::clamp(adjust.offsetx, -kScreenOffsetLimit, kScreenOffsetLimit);
        adjust.offsety = std::clamp(adjust.offsety, -kScreenOffsetLimit, kScreenOffsetLimit);
    }
}

} // namespace zPlayerInputNS

bool zPadGamePlayers::UserSceneReset()
{
    return zPlayerInputNS::UserSceneReset();
}
