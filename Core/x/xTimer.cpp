// Timers.
#include "Core/x/xTimer.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

#include <cmath>

namespace {

// Randomness past this many thousandths of a second (about 12 days) would
// overflow the draw below; more is no more random.
constexpr uint32_t kMaxTimerRandomMilliseconds = 1u << 30;

// A namespace-scope object, so its constructor ties the "Timer" name to xTimerAsset::Create during
// static initialisation.
Util::RTTID_CreateRegistration s_timerCreate("Timer",
                                             &xBaseCreateEntry<Sext::xTimerAsset, &Sext::xTimerAsset::Create>);

} // namespace

World::Entity* Sext::xTimerAsset::Create(World::EntityHandleBase* handle, xTimerAsset* record)
{
    // xBaseNew's result is tested before use: without an object the setup is skipped and the
    // caller gets null.
    xTimer* timer = xBaseNew<xTimer>(handle);
    if (timer)
        xTimerInit(timer, record);
    return timer;
}

float GetRandomizedTime(const Sext::xTimerAsset* asset)
{
    const float value = asset->Value.get();
    const float randomness = asset->Randomness.get();
    // Written as a negated >= so that a NaN, which fails every comparison, lands here together
    // with the negatives.
    if (!(randomness >= 0.0f))
    {
        static xReportOnce once;
        once("xTimer 0x%016llX: randomness %g is not a number of seconds at or above 0; taken as 0\n",
             static_cast<unsigned long long>(asset->base.id.Get()), static_cast<double>(randomness));
        return value;
    }
    // The cap is compared as a double before the cast, because converting a value outside
    // uint32_t's range is undefined. At the cap 2 * r is 2^31, which still fits 32 bits.
    const double thousandths = std::floor(1000.0 * randomness);
    const uint32_t r = thousandths >= kMaxTimerRandomMilliseconds ? kMaxTimerRandomMilliseconds
                                                                  : static_cast<uint32_t>(thousandths);
    // Also reached by a randomness below 0.001; going on would take a remainder by zero.
    if (r == 0)
        return value;
    // Widened to a signed 64-bit value first, since an unsigned subtraction would wrap for draws
    // below r.
    const int64_t offset = static_cast<int64_t>(xrand_GenRandInt32() % (2 * r)) - r;
    return value + static_cast<float>(offset) / 1000.0f;
}

void xTimerInit(xBase* base, Sext::xTimerAsset* asset)
{
    auto* timer = static_cast<xTimer*>(base);
    xBaseInit(timer, &asset->base);
    timer->eventFunc = &xTimerEventCB;
    timer->tasset = asset;
    // Points into the record, as tasset does, so the record has to outlive the timer.
    timer->linkArray = &asset->EventLinksNew;
    timer->state = 0;
    timer->secondsLeft = GetRandomizedTime(asset);
    timer->runsInPause = asset->runsInPause.get() ? 1 : 0;
    timer->flags = 0;
}

void xTimerReset(xTimer* timer)
{
    xBaseReset(timer, &timer->tasset->base);
    timer->state = 0;
    timer->secondsLeft = GetRandomizedTime(timer->tasset);
    timer->flags = 0;
}

// Run and Stop change only the state, so a stopped timer resumes with the seconds it had left. Add
// and Set change only the seconds and never start it; without a readable parameter they do
// nothing. Each event returns 1, handled or not.
int xTimerEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* timer = static_cast<xTimer*>(to);
    float seconds = 0.0f;
    if (event == eEventRun)
        timer->state = 1;
    else if (event == eEventStop)
    {
        if (timer->state == 1)
            timer->state = 0;
    }
    else if (event == eEventExpired)
        timer->state = 0;
    else if (event == eEventTimerAdd)
    {
        if (zEntEventParam(params, 0, seconds))
            timer->secondsLeft += seconds;
    }
    else if (event == eEventTimerSet)
    {
        if (zEntEventParam(params, 0, seconds))
            timer->secondsLeft = seconds;
    }
    else if (event == eEventReset || event == eEventDebugReset)
        xTimerReset(timer);
    return 1;
}

void xTimerUpdate(xBase* base, xScene*, float dt)
{
    auto* timer = static_cast<xTimer*>(base);
    if (timer->state != 1)
        return;
    timer->secondsLeft -= dt;
    // The state is not cleared here: the timer stops when xTimerEventCB receives this event. The
    // overshoot stays in secondsLeft, so 0.01 s left and a dt of 0.016 leave -0.006.
    if (timer->secondsLeft <= 0.0f)
        zEntEvent(timer, 0, timer, eEventExpired, nullptr, FE_NO);
}

void xTimer::DumpState(System::JsonWriter& json) const
{
    json.Key("state");
    json.Int(state);
    json.Key("secondsLeft");
    json.Float(secondsLeft);
}

// xTimerLoad reads in this same order and with these same types; change both together or older
// fields are misread.
void xTimerSave(xBase* base, xSerial* serial)
{
    auto* timer = static_cast<xTimer*>(base);
    xBaseSave(timer, serial);
    serial->Write(static_cast<char>(timer->state));
    serial->Write(timer->secondsLeft);
}

void xTimerLoad(xBase* base, xSerial* serial)
{
    auto* timer = static_cast<xTimer*>(base);
    xBaseLoad(timer, serial);
    // Seeded with the current state, so a read that stores nothing leaves the timer as it was.
    char state = static_cast<char>(timer->state);
    serial->Read(&state);
    serial->Read(&timer->secondsLeft);
    timer->state = static_cast<uint8_t>(state);
}
