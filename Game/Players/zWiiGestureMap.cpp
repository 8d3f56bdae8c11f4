// The gesture table of the context actions: its entries, its test against a
// player's input, the defaults and the level's overrides.
#include "Game/Players/zWiiGestureMap.h"

#include "Core/x/xST.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"

#include <algorithm>
#include <numbers>

namespace {

// Decides which pad gesture performs each context action and tests that gesture against a player's
// input. Scene setup writes the defaults into one table shared by all players, then applies the
// level's mapping assets in index order, so a later asset wins over an earlier one for the same
// action. Each table entry pairs an input type with the data for it; the setters write both, and
// the evaluation uses the type to choose what to ask of the input.
constexpr float kDefaultSwing = 1.2f;
// A swing's magnitude from the level is given on the pad's own scale.
constexpr float kPrimarySwingScale = 3.4f;
constexpr float kSecondarySwingScale = 2.1f;

World::Entity* CreateInputMappingOverride(World::EntityHandleBase* handle, Sext::InputMappingAsset* asset)
{
    // The object only keeps its asset. The gestures take effect through zWiiGestureMapSceneSetup,
    // which goes through the assets and not through these objects.
    auto* object = xBaseNew<zInputMappingOverride>(handle);
    if (!object)
        return nullptr;
    xBaseInit(object, handle);
    object->asset = asset;
    return object;
}

Util::RTTID_CreateRegistration s_inputMappingCreate(
    "InputMapping", &xBaseCreateEntry<Sext::InputMappingAsset, &CreateInputMappingOverride>);

} // namespace

GestureData WiiGestureMap[Sext::END_eContextActionID_ENUM] = {};

// Indexed by pad button number, so the order has to match ePadButton. Moving an entry would make
// gestures answer to another button.
const uint32_t miscactionMap[16] = {
    zPlayerInputNS::MISCACTION_UP,     zPlayerInputNS::MISCACTION_DOWN,   zPlayerInputNS::MISCACTION_LEFT,
    zPlayerInputNS::MISCACTION_RIGHT,  zPlayerInputNS::MISCACTION_A,      zPlayerInputNS::MISCACTION_B,
    zPlayerInputNS::MISCACTION_C,      zPlayerInputNS::MISCACTION_D,      zPlayerInputNS::MISCACTION_L1,
    zPlayerInputNS::MISCACTION_L2,     zPlayerInputNS::MISCACTION_LSTICK, zPlayerInputNS::MISCACTION_R1,
    zPlayerInputNS::MISCACTION_R2,     zPlayerInputNS::MISCACTION_RSTICK, zPlayerInputNS::MISCACTION_SELECT,
    zPlayerInputNS::MISCACTION_START,
};

void GestureData::SetButton(Sext::ePadButton button, Sext::ePadButtonType type)
{
    // Type and data have to change together, because the getters trust the type to tell which data
    // is valid.
    inputType = Sext::ePadInput::ePadInput_Button;
    buttonData = {button, type};
}

void GestureData::SetTilt(Sext::ePad pad, Sext::ePadTilt tilt, float angle)
{
    inputType = Sext::ePadInput::ePadInput_Tilt;
    tiltData = {pad, tilt, angle};
}

void GestureData::SetSwing(Sext::ePad pad, Sext::ePadSwing swing, float magnitude)
{
    inputType = Sext::ePadInput::ePadInput_Swing;
    swingData = {pad, swing, magnitude};
}

void GestureData::SetShakeSpeed(Sext::ePad pad, Sext::ePadShake shake, float speed)
{
    inputType = Sext::ePadInput::ePadInput_ShakeSpeed;
    shakeSpeedData = {pad, shake, speed};
}

void GestureData::SetShakeCount(Sext::ePad pad, uint32_t count)
{
    inputType = Sext::ePadInput::ePadInput_ShakeCount;
    shakeCountData = {pad, count};
}

GestureData::Button GestureData::GetButton() const
{
    if (inputType == Sext::ePadInput::ePadInput_Button)
        return buttonData;
    // The None button stands for a mismatch, and the evaluation rejects it before it indexes
    // miscactionMap.
    return {Sext::ePadButton_None, Sext::ePadButtonType_Press};
}

GestureData::Tilt GestureData::GetTilt() const
{
    if (inputType == Sext::ePadInput::ePadInput_Tilt)
        return tiltData;
    return {Sext::ePad::ePad_Primary, Sext::ePadTilt::ePadTilt_None, 0.0f};
}

GestureData::Swing GestureData::GetSwing() const
{
    if (inputType == Sext::ePadInput::ePadInput_Swing)
        return swingData;
    return {Sext::ePad::ePad_Primary, Sext::ePadSwing::ePadSwing_None, 0.0f};
}

GestureData::ShakeSpeed GestureData::GetShakeSpeed() const
{
    if (inputType == Sext::ePadInput::ePadInput_ShakeSpeed)
        return shakeSpeedData;
    return {Sext::ePad::ePad_Primary, Sext::ePadShake::ePadShake_None, 0.0f};
}

GestureData::ShakeCount GestureData::GetShakeCount() const
{
    if (inputType == Sext::ePadInput::ePadInput_ShakeCount)
        return shakeCountData;
    // Unlike the None values of the other getters, a count of 0 is not a refusal: any shake
    // exceeds it. The evaluation calls this getter only for entries of the shake count type.
    return {Sext::ePad::ePad_Primary, 0};
}

bool GestureData::EvaluateWiiGestureMap(zPlayer* player, Sext::eContextActionID id)
{
    // A player without an input performs no gesture, and an id past the table is refused before it
    // is used as an index.
    zPlayerInput* input = player ? player->playerInput : nullptr;
    if (!input || id >= Sext::END_eContextActionID_ENUM)
        return false;
    const GestureData& gesture = WiiGestureMap[id];
    switch (gesture.inputType)
    {
    case Sext::ePadInput::ePadInput_Button:
    {
        const Button b = gesture.GetButton();
        // miscactionMap has 16 entries, so None and anything above it must not reach the lookup.
        if (b.button >= Sext::ePadButton_None)
            return false;
        const uint32_t action = miscactionMap[b.button];
        switch (b.type)
        {
        case Sext::ePadButtonType_Press: return input->Pressed(action, false, true);
        case Sext::ePadButtonType_Release: return input->Released(action, false, true);
        case Sext::ePadButtonType_On: return input->On(action, false, true);
        default: return false;
        }
    }
    case Sext::ePadInput::ePadInput_Tilt:
    {
        const Tilt t = gesture.GetTilt();
        // A direction of None ends the test before the input is asked. The angle is in radians
        // when it comes from a level, as zWiiGestureMapApply converts it.
        return t.tilt != Sext::ePadTilt::ePadTilt_None && input->GetTiltAsDigital(t.pad, t.tilt, t.tiltAngle);
    }
    case Sext::ePadInput::ePadInput_Swing:
    {
        const Swing s = gesture.GetSwing();
        return s.swing != Sext::ePadSwing::ePadSwing_None && input->GetSwing(s.pad, s.swing, s.swingMag);
    }
    case Sext::ePadInput::ePadInput_ShakeSpeed:
    {
        const ShakeSpeed s = gesture.GetShakeSpeed();
        // The speed has to exceed the stored value; matching it is not enough.
        return s.shake != Sext::ePadShake::ePadShake_None && input->GetShakeSpeed(s.pad, s.shake) > s.shakeSpeed;
    }
    case Sext::ePadInput::ePadInput_ShakeCount:
    {
        const ShakeCount s = gesture.GetShakeCount();
        // Also a strict comparison: the default of 3 for digging is met at a count of 4, and the 5
        // of the fight trap at 6.
        return input->GetShakeCount(s.pad) > s.shakeCount;
    }
    default: return false;
    }
}

void zWiiGestureMapSetDefaults()
{
    // Any swing direction will do for these actions. A level can still replace each of them, since
    // its assets are applied afterwards.
    for (Sext::eContextActionID id :
         {Sext::eContextActionID_LedgeHoist, Sext::eContextActionID_BugSquish, Sext::eContextActionID_BugCatch,
          Sext::eContextActionID_RopeCut, Sext::eContextActionID_Pry, Sext::eContextActionID_MeleeAttack,
          Sext::eContextActionID_OdrowBlowBalloon_Bridge, Sext::eContextActionID_WimblyRope})
        WiiGestureMap[id].SetSwing(Sext::ePad::ePad_Primary, Sext::ePadSwing::ePadSwing_Any, kDefaultSwing);
    WiiGestureMap[Sext::eContextActionID_Dig].SetShakeCount(Sext::ePad::ePad_Primary, 3);
    WiiGestureMap[Sext::eContextActionID_FightTrap].SetShakeCount(Sext::ePad::ePad_Primary, 5);
}

void zWiiGestureMapApply(const Sext::InputMappingAsset& asset)
{
    for (const Sext::InputMappingAsset::Action& entry : asset.ActionsArray)
    {
        const uint8_t id = entry.contextActionID.get();
        // Passed over without a report, so a level never writes entry 0 of the table.
        if (id == 0)
            continue;
        // The table has one entry per context action; a larger id would write past it.
        if (id >= Sext::END_eContextActionID_ENUM)
        {
            OSReport("InputMapping: context action %u has no gesture entry; skipped\n", id);
            continue;
        }
        const Sext::InputMappingAsset::Gesture* gesture = entry.gesture.Get();
        // An action listed without a gesture keeps the one it already has.
        if (!gesture)
            continue;
        // A reference into the table, so each setter below changes the live entry at once.
        GestureData& target = WiiGestureMap[id];
        switch (gesture->inputType.get())
        {
        case Sext::ePadInput::ePadInput_Button:
        {
            const uint8_t button = gesture->Button.ButtonID.get();
            // Only pad buttons 0 to 15 have an input action.
            if (button >= Sext::ePadButton_None)
            {
                OSReport("InputMapping: context action %u names button %u, which has no input action; skipped\n",
                         id, button);
                // Goes on to the next action in the list, not just out of the switch. The target
                // has not been touched, so its earlier gesture stays.
                continue;
            }
            target.SetButton(static_cast<Sext::ePadButton>(button),
                             static_cast<Sext::ePadButtonType>(gesture->Button.ButtonType.get()));
            break;
        }
        case Sext::ePadInput::ePadInput_Tilt:
            // The asset gives the angle in degrees and the table holds radians: 90 becomes about
            // 1.571.
            target.SetTilt(static_cast<Sext::ePad>(gesture->Tilt.TiltPad.get()),
                           static_cast<Sext::ePadTilt>(gesture->Tilt.TiltDir.get()),
                           gesture->Tilt.TiltAngle.get() * std::numbers::pi_v<float> / 180.0f);
            break;
        case Sext::ePadInput::ePadInput_Swing:
        {
            const auto pad = static_cast<Sext::ePad>(gesture->Swing.SwingPad.get());
            // Every pad other than the primary uses the secondary scale. A magnitude of 1.7
            // becomes 0.5 on the primary pad and about 0.81 on the other; 4.2 on the secondary
            // would be 2.0 and is cut to 1.0.
            const float scale = pad == Sext::ePad::ePad_Primary ? kPrimarySwingScale : kSecondarySwingScale;
            target.SetSwing(pad, static_cast<Sext::ePadSwing>(gesture->Swing.SwingDir.get()),
                            std::min(gesture->Swing.SwingMag.get() / scale, 1.0f));
            break;
        }
        case Sext::ePadInput::ePadInput_ShakeSpeed:
            // Speed is stored as the asset gives it, with no scaling by pad as swings have.
            target.SetShakeSpeed(static_cast<Sext::ePad>(gesture->ShakeSpeed.ShakePad.get()),
                                 static_cast<Sext::ePadShake>(gesture->ShakeSpeed.ShakeDir.get()),
                                 gesture->ShakeSpeed.ShakeSpeedNum.get());
            break;
        case Sext::ePadInput::ePadInput_ShakeCount:
            target.SetShakeCount(static_cast<Sext::ePad>(gesture->ShakeCount.ShakePad.get()),
                                 static_cast<uint32_t>(gesture->ShakeCount.ShakeCountNum.get()));
            break;
        // An input type without a case leaves the entry's earlier gesture in place.
        default: break;
        }
    }
}

void zWiiGestureMapSceneSetup()
{
    // Has to come before the loop. Run afterwards, it would undo the level's choices: a dig count
    // of 2 from an asset would go back to 3.
    zWiiGestureMapSetDefaults();
    // Every override asset applies: the asset has no switch of its own.
    const int count = xSTAssetCountByType(zInputMappingOverride::kType);
    for (int i = 0; i < count; ++i)
    {
        // An index that yields no asset is skipped, and the remaining ones still apply.
        if (const void* asset = xSTFindAssetByType(zInputMappingOverride::kType, i, nullptr))
            zWiiGestureMapApply(*static_cast<const Sext::InputMappingAsset*>(asset));
    }
}
