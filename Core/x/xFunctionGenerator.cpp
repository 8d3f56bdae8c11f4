// Function generators.
#include "Core/x/xFunctionGenerator.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

namespace {

// Edges one update may send; a longer backlog (a cycle that is tiny against the
// frame) is skipped.
constexpr int kMaxGeneratorEdgesPerUpdate = 1000;

Util::RTTID_CreateRegistration s_functionGeneratorCreate(
    "Function_Generator", &xBaseCreateEntry<Sext::Function_Generator, &Sext::Function_Generator::Create>);

// The fraction is not clamped; FollowSchedule keeps it between 0 and 1.
float GeneratorLerp(float from, float to, float fraction)
{
    return from + (to - from) * fraction;
}

} // namespace

World::Entity* Sext::Function_Generator::Create(World::EntityHandleBase* handle, Function_Generator* record)
{
    return xBaseNew<xFunctionGenerator>(handle, record);
}

// A new generator is idle: Update does nothing until a Start event arrives.
xFunctionGenerator::xFunctionGenerator(World::EntityHandleBase* handle, Sext::Function_Generator* generatorAsset)
    : xOGEntity(handle), asset(generatorAsset)
{
    xBaseInit(this, &generatorAsset->base);
    linkArray = &generatorAsset->EventLinksNew;
    eventFunc = &FunctionGeneratorEventWrapper;
}

int FunctionGeneratorEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    return static_cast<xFunctionGenerator*>(to)->HandleEvent(from, event, params);
}

// Disable keeps started and the times, so Enable resumes the wave where it stood. Stop and the
// resets send no closing False: the output level holds until Start lowers it silently. The answer
// is 1 for unknown events too.
int xFunctionGenerator::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    if (event == eEventEnable)
        baseFlags |= XBASE_ENABLED;
    else if (event == eEventDisable)
        baseFlags &= ~XBASE_ENABLED;
    else if (event == eEventReset || event == eEventDebugReset || event == eEventStop)
        started = false;
    else if (event == eEventStart)
        Start();
    else if (event == eEventFrequencyOverride)
    {
        float cycle = 0.0f;
        float pulse = 0.0f;
        // The floats lie at byte offsets 0 and 4. Both must be readable, or the widths and the
        // override flag stay as they were.
        if (zEntEventParam(params, 0, cycle) && zEntEventParam(params, 4, pulse))
        {
            override = true;
            currentCycleWidth = cycle;
            currentPulseWidth = pulse;
        }
    }
    else if (event == eEventResetFrequency)
        override = false;
    return 1;
}

// Also restarts a running generator and drops a frequency override. As both edge times are 0, the
// wave opens with its low part: a cycle of 2 and a pulse of 0.5 give the first True once the time
// passes 1.5.
void xFunctionGenerator::Start()
{
    currentCycleWidth = asset->startCycleWidth.get();
    currentPulseWidth = asset->startPulseWidth.get();
    currentTime = 0.0f;
    lastUpTime = 0.0f;
    lastDownTime = 0.0f;
    currentState = false;
    started = true;
    override = false;
}

bool xFunctionGenerator::IsEnabled() const
{
    return xBaseIsEnabled(this) && started;
}

// Three cases: start to middle to end, start straight to end, or start to middle and then holding.
// With neither middle nor end enabled the widths are not touched here.
void xFunctionGenerator::FollowSchedule()
{
    const float middleTime = asset->middleTime.get();
    const float endTime = asset->endTime.get();
    const bool middle = asset->middleEnabled.get();
    if (middle)
    {
        // From middleTime on the fraction stays 1, which also keeps a middleTime of 0 from being a
        // divisor.
        const float fraction = currentTime < middleTime ? currentTime / middleTime : 1.0f;
        currentCycleWidth = GeneratorLerp(asset->startCycleWidth.get(), asset->middleCycleWidth.get(), fraction);
        currentPulseWidth = GeneratorLerp(asset->startPulseWidth.get(), asset->middlePulseWidth.get(), fraction);
    }
    if (!asset->endEnabled.get())
        return;
    // Tested before the interpolations, so that below endTime is above 0, and above middleTime
    // where that difference divides.
    if (currentTime >= endTime)
    {
        currentCycleWidth = asset->endCycleWidth.get();
        currentPulseWidth = asset->endPulseWidth.get();
    }
    else if (!middle)
    {
        const float fraction = currentTime / endTime;
        currentCycleWidth = GeneratorLerp(asset->startCycleWidth.get(), asset->endCycleWidth.get(), fraction);
        currentPulseWidth = GeneratorLerp(asset->startPulseWidth.get(), asset->endPulseWidth.get(), fraction);
    }
    else if (currentTime >= middleTime)
    {
        // With a middle at 4 s and an end at 10 s, a time of 7 s gives 0.5, so a cycle going from
        // 2 to 1 stands at 1.5.
        const float fraction = (currentTime - middleTime) / (endTime - middleTime);
        currentCycleWidth = GeneratorLerp(asset->middleCycleWidth.get(), asset->endCycleWidth.get(), fraction);
        currentPulseWidth = GeneratorLerp(asset->middlePulseWidth.get(), asset->endPulseWidth.get(), fraction);
    }
}

bool xFunctionGenerator::SendEdges()
{
    // Each period moves the edges on by the cycle: without a positive cycle they
    // would repeat at the same time for ever.
    if (!(currentCycleWidth > 0.0f))
    {
        // The negated test above brings a NaN width here as well. The static is shared by all
        // generators.
        static xReportOnce once;
        once("xFunctionGenerator 0x%016llX: cycle width %g is not above 0; no edges\n",
             static_cast<unsigned long long>(id), static_cast<double>(currentCycleWidth));
        return true;
    }
    for (int edges = 0;; ++edges)
    {
        // With a cycle of 1 and a pulse of 0.25, low is 0.75. From a fresh start, an update
        // reaching 1.1 sends True and sets lastUpTime to 0.75, then, as 0.35 exceeds 0.25, sends
        // False and sets lastDownTime to 1.0. The next rise needs a time above 1.75.
        const float low = currentCycleWidth - currentPulseWidth;
        const bool rising = !currentState && currentTime - lastDownTime > low;
        const bool falling = currentState && currentTime - lastUpTime > currentPulseWidth;
        if (!rising && !falling)
            return true;
        if (edges == kMaxGeneratorEdgesPerUpdate)
        {
            static xReportOnce once;
            once("xFunctionGenerator 0x%016llX: more than %d edges in one frame (cycle %g s); the rest are skipped\n",
                 static_cast<unsigned long long>(id), kMaxGeneratorEdgesPerUpdate,
                 static_cast<double>(currentCycleWidth));
            // Moving both edge times to now drops the backlog; the output level stays, and the
            // wave goes on from here.
            lastUpTime = lastDownTime = currentTime;
            return true;
        }
        // Set before the event goes out, so whoever handles it already sees the new level.
        currentState = rising;
        zEntEvent(this, 0, this, rising ? eEventTrue : eEventFalse, nullptr, FE_NO);
        // The event's handlers may have stopped or disabled this generator, in which case no
        // further edge may follow.
        if (!IsEnabled())
            return false;
        // Edge times advance by the widths, not to the frame's time, so frame length adds no
        // drift.
        if (rising)
            lastUpTime = lastDownTime + low;
        else
            lastDownTime = lastUpTime + currentPulseWidth;
    }
}

// The order matters: time first, then the widths for that time, then the edges that depend on
// both. A frequency override skips the schedule but not the end time.
void xFunctionGenerator::Update(float dt)
{
    if (!IsEnabled())
        return;
    currentTime += dt;
    if (!override)
        FollowSchedule();
    if (!SendEdges())
        return;
    // Comes after the edges, so those due in the last frame are sent ahead of Expired.
    if (asset->endEnabled.get() && currentTime >= asset->endTime.get())
    {
        zEntEvent(this, 0, this, eEventExpired, nullptr, FE_NO);
        started = false;
    }
}

void xFunctionGenerator::DumpState(System::JsonWriter& json) const
{
    json.Key("started");
    json.Bool(started);
    json.Key("output");
    json.Bool(currentState);
    json.Key("time");
    json.Float(currentTime);
}
