// Button mashers and their controller.
#include "Game/UI/zButtonMasher.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"

namespace {

Util::RTTID_CreateRegistration s_masherCreate(
    "Button_Masher_Widget", &xBaseCreateEntry<Sext::Button_Masher_Widget, &Sext::Button_Masher_Widget::Create>);

constexpr uint32_t eEventHighRateThreshold = Util::EventId("High Rate Threshold");
constexpr uint32_t eEventLowRateThreshold = Util::EventId("Low Rate Threshold");
constexpr uint32_t eEventNoRateThreshold = Util::EventId("No Rate Threshold");

// Create counts the mashers and the first scene-enter event makes the array, so the array's size
// stays 0 until then and UpdateAll does nothing.
zButtonMasherMashChecker** s_masherArray = nullptr;
int s_masherCount = 0;     // mashers made in the scene
int s_masherArraySize = 0; // slots of the array once made

int MasherEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (zButtonMasherMashChecker* checker = xBaseCast<zButtonMasherMashChecker>(to))
        checker->EventCB(nullptr, event, params);
    return 1;
}

// Sends a threshold event to the masher itself. EventCB acts only on scene enter, start and stop,
// so these events do not change its state.
void MasherTell(zButtonMasherMashChecker* checker, uint32_t event)
{
    zEntEvent(nullptr, 0, checker, event, nullptr, FE_NO);
}

// The input of the watched player, looked up again when the player is not
// there yet (mashers are made before the players).
zPlayerInput* MasherInput(const zButtonMasherMashChecker* checker)
{
    auto* player = dynamic_cast<zPlayer*>(zSceneFindObject(checker->asset->Player.Get()));
    return player ? player->playerInput : nullptr;
}

// The values index kBandEvents in Update, so the two must keep the same order.
enum MasherBand
{
    kMasherNone,
    kMasherLow,
    kMasherMedium,
    kMasherHigh,
};

} // namespace

World::Entity* Sext::Button_Masher_Widget::Create(World::EntityHandleBase* handle, Button_Masher_Widget* record)
{
    zButtonMasherMashChecker* checker = xBaseNew<zButtonMasherMashChecker>(handle);
    if (!checker)
        return nullptr;
    xBaseInit(checker, &record->base);
    checker->eventFunc = &MasherEventCB;
    checker->linkArray = &record->EventLinksNew;
    checker->asset = record;
    checker->privateFlags = 0;
    checker->timer = checker->curRate = checker->curVelocity = 0.0f;
    // As an unsigned value a negative button number becomes a huge one, which the range check in
    // Update also turns away.
    checker->button = static_cast<uint32_t>(record->Button.get());
    checker->playerInput = MasherInput(checker);
    checker->ResetButton();
    // The slot is the number of mashers made before this one: the first gets 0, the second 1.
    // InsertInObjectArray uses it once the scene is entered.
    checker->objectArrayIdx = s_masherCount++;
    return checker;
}

void zButtonMasherMashChecker::ResetButton()
{
    cycleDone = false;
    pressed = false;
}

void zButtonMasherMashChecker::EventCB(xBase*, uint32_t event, Sext::EventAny*)
{
    // Entering the scene registers the masher and then falls into the start case, so a masher runs
    // without being sent a start event.
    if (event == eEventSceneEnter)
    {
        zButtonMasherController::InsertInObjectArray(this, objectArrayIdx);
        event = eEventStart;
    }
    if (event == eEventStart)
    {
        // Only a change from off to on announces the no-rate state; a repeated start sends
        // nothing.
        if (!(privateFlags & kOn))
            MasherTell(this, eEventNoRateThreshold);
        privateFlags |= kOn;
    }
    else if (event == eEventStop)
        privateFlags &= static_cast<uint8_t>(~kOn);
}

void zButtonMasherMashChecker::Update(float dt)
{
    if (!(privateFlags & kOn))
        return;
    // Time since the last completed press was taken in, counted only while the masher is on.
    // Presses 0.25 s apart give a rate of 1 / 0.25 = 4 per second.
    timer += dt;
    float delta = 0.0f;
    if (cycleDone)
    {
        ResetButton();
        // The first completed press after a pause only starts the measurement;
        // later ones set the rate to the inverse of the time between the last two.
        if (!(privateFlags & kDoCalcRate))
            privateFlags |= kDoCalcRate;
        else if (timer > 0.0f)
            delta = 1.0f / timer - curRate;
        timer = 0.0f;
    }
    else if (timer > asset->Time_Before_Decay.get())
    {
        // The timer is not reset here, so decay goes on each update until a press completes.
        // Clearing the flag keeps the long gap itself from being measured as a rate.
        privateFlags &= static_cast<uint8_t>(~kDoCalcRate);
        const float decayRate = asset->Decay_Rate.get();
        // The last step is cut to land on zero rather than below it. With a decay rate of 2 and dt
        // of 0.5, a rate of 4 falls by 1 to 3, while a rate of 0.5 falls by just 0.5. A decay rate
        // of zero drops the rate to nothing at once.
        if (decayRate != 0.0f)
            delta = curRate > decayRate * dt ? -decayRate * dt : -curRate;
        else
            delta = -curRate;
    }

    // The tests below run through the thresholds in order and count on low, medium and high
    // ascending.
    const float low = asset->Low_Rate_Threshold.get();
    const float medium = asset->Medium_Rate_Threshold.get();
    const float high = asset->High_Rate_Threshold.get();
    const float before = curRate;
    const float after = curRate + delta;
    const MasherBand oldBand = before < low ? kMasherNone : before < medium ? kMasherLow
                                                        : before < high     ? kMasherMedium
                                                                            : kMasherHigh;
    const MasherBand newBand = after > high ? kMasherHigh : after > medium ? kMasherMedium
                                                        : after > low      ? kMasherLow
                                                                           : kMasherNone;
    curRate = after;
    if (oldBand != newBand)
    {
        static constexpr uint32_t kBandEvents[] = {eEventNoRateThreshold, eEventLowRateThreshold,
                                                   eEventMasherMediumRate, eEventHighRateThreshold};
        // One event goes out even when several thresholds are crossed together. With thresholds 2,
        // 4 and 6, a jump from 0 to 5 sends the medium event and no low one.
        MasherTell(this, kBandEvents[newBand]);
    }

    // A button number past the mask's 32 bits watches nothing.
    if (!playerInput)
        playerInput = MasherInput(this);
    if (!playerInput || button >= 32)
        return;
    const uint32_t mask = 1u << button;
    // The press is remembered across updates, so a release counts only after a press seen here.
    // Both may fall in the same update.
    if (playerInput->Pressed(mask, false, false))
        pressed = true;
    // The finished cycle is taken in at the next update, after that update's dt has been added to
    // the timer.
    if (pressed && playerInput->Released(mask, false, false))
        cycleDone = true;
}

void zButtonMasherMashChecker::DumpState(System::JsonWriter& json) const
{
    json.Key("on");
    json.Bool((privateFlags & kOn) != 0);
    json.Key("rate");
    json.Float(curRate);
}

namespace zButtonMasherController {

// Has to run before a scene's mashers are made, because Create takes slot numbers from this
// counter.
void Init()
{
    s_masherCount = 0;
    s_masherArray = nullptr;
    s_masherArraySize = 0;
}

void InsertInObjectArray(zButtonMasherMashChecker* checker, int slot)
{
    // The array is sized once, by the mashers made so far. With three made, slots 0 to 2 exist,
    // and one made afterwards gets number 3 and fails the range check. If the allocation fails the
    // size stays 0 and every masher is turned away.
    if (!s_masherArray && s_masherCount > 0)
    {
        s_masherArray = static_cast<zButtonMasherMashChecker**>(
            xMemAlloc(Memory::GlobalHeap, sizeof(zButtonMasherMashChecker*) * static_cast<unsigned>(s_masherCount),
                      0, eMemMgrTag_UI));
        s_masherArraySize = s_masherArray ? s_masherCount : 0;
    }
    if (slot < 0 || slot >= s_masherArraySize)
    {
        // Made after the array was: it has no slot.
        static xReportOnce once;
        once("zButtonMasherController: masher 0x%016llX has no slot (made after the scene's mashers registered)\n",
             static_cast<unsigned long long>(checker ? checker->id : 0));
        return;
    }
    s_masherArray[slot] = checker;
}

void UpdateAll(float dt)
{
    for (int i = 0; i < s_masherArraySize; ++i)
    {
        if (s_masherArray[i])
            s_masherArray[i]->Update(dt);
    }
}

int ObjectCount()
{
    // Counts slots, not mashers that have registered, so At can still return null for a slot
    // within the count.
    return s_masherArraySize;
}

zButtonMasherMashChecker* At(int slot)
{
    return slot >= 0 && slot < s_masherArraySize ? s_masherArray[slot] : nullptr;
}

} // namespace zButtonMasherController
