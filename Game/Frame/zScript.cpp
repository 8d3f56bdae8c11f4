// Scripts.
#include "Game/Frame/zScript.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>

namespace {

// The target uid that stands for the current player.
constexpr uint64_t kScriptTargetThisPlayer = 0x6F7EC01E;
// The time "Run" moves a script to once its first due events are sent.
constexpr float kScriptStartTime = 0.000000001f;
// Passes over the due events one update may make before the script waits for
// the next frame.
constexpr int kMaxScriptPassesPerUpdate = 64;

// Registers Create under the type name "Script", so the entity system can build a script from its
// record. From there zScriptInit prepares the object, zScriptEventCB changes its state, and
// zScriptUpdate sends the events that fall due.
Util::RTTID_CreateRegistration s_scriptCreate("Script", &xBaseCreateEntry<Sext::Script, &Sext::Script::Create>);

bool IsScaleFactor(float scale)
{
    // The comparison is false for NaN as well as for zero and negatives, and isfinite rejects
    // infinity. Script time moves by dt / scaleFactor, so zero would throw it to infinity and
    // infinity would freeze it.
    return scale > 0.0f && std::isfinite(scale);
}

// The events the script runs (at most the list's length) and their times.
void BuildEventTimes(zScript* script)
{
    const Sext::Script& record = *script->tasset;
    // A record that claims 5 events but lists 3 runs 3, so the loops below never index past the
    // list.
    const uint32_t count = std::min(record.eventCount.get(), record.ScriptList.size());
    // The array is replaced only when there is none or the new count is larger. When Fix finds a
    // shorter list, the present array is used again.
    if (count > script->eventCount || !script->absoluteEventTimes)
        script->absoluteEventTimes = xMemResizeStatic<float>(nullptr, count, eMemMgrTag_Scene);
    // A failed allocation leaves a count of 0, and that count is what keeps every reader away from
    // the null array.
    script->eventCount = script->absoluteEventTimes ? count : 0;
    if (count && !script->absoluteEventTimes)
        OSReport("zScript 0x%016llX: no memory for %u event times; it sends nothing\n",
                 static_cast<unsigned long long>(script->id), count);
    float sum = 0.0f;
    for (uint32_t i = 0; i < script->eventCount; ++i)
    {
        // Delays are relative to the event before, so delays of 1, 0.5 and 2 give times of 1, 1.5
        // and 3.5.
        sum += record.ScriptList[i].delay.get();
        script->absoluteEventTimes[i] = sum;
    }
}

// "Run": running, and at time 0 the events due at once go out now.
void RunScript(zScript* script)
{
    script->state = 1;
    // A script stopped partway keeps its time, so "Run" only sets the state and the next update
    // carries on from there.
    if (script->time != 0.0f)
        return;
    zScriptExecuteEvents(script, 0.0f, kScriptStartTime);
    // The events just sent may have stopped the script, so the state is tested again. The tiny
    // nonzero time makes a second "Run" return early instead of sending the first events twice.
    if (script->state == 1)
        script->time = kScriptStartTime;
}

} // namespace

World::Entity* Sext::Script::Create(World::EntityHandleBase* handle, Script* record)
{
    zScript* script = xBaseNew<zScript>(handle);
    if (script)
        zScriptInit(script, record);
    return script;
}

void zScriptInit(xBase* base, Sext::Script* asset)
{
    auto* script = static_cast<zScript*>(base);
    xBaseInit(script, &asset->base);
    script->eventFunc = &zScriptEventCB;
    // The record must be in place before BuildEventTimes and zScriptReset, which both read through
    // tasset.
    script->tasset = asset;
    script->runWhenPaused = asset->RunWhenPaused.get() ? 1 : 0;
    script->runInCinematic = asset->RunInCinematic.get() ? 1 : 0;
    BuildEventTimes(script);
    script->linkArray = &asset->EventLinksNew;
    zScriptReset(script);
}

void zScriptReset(zScript* script)
{
    xBaseReset(script, &script->tasset->base);
    script->time = 0.0f;
    script->currentIndex = 0;
    script->state = 0;
    const float scale = script->tasset->ScaleFactor.get();
    script->scaleFactor = IsScaleFactor(scale) ? scale : 1.0f;
    if (!IsScaleFactor(scale))
    {
        static xReportOnce once;
        once("zScript 0x%016llX: scale factor %g is not above 0; 1 is used\n",
             static_cast<unsigned long long>(script->id), static_cast<double>(scale));
    }
}

void zScript::Fix()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // If the manager or the record can't be found, the script keeps the record it already has.
    if (auto* record = static_cast<Sext::Script*>(manager ? manager->FindAsset(id) : nullptr))
        tasset = record;
    // Read before zScriptReset sets the state to 0. Only state 1 counts, so a paused looping
    // script stays stopped after Fix.
    const bool wasRunning = state == 1;
    BuildEventTimes(this);
    linkArray = &tasset->EventLinksNew;
    zScriptReset(this);
    // The reset goes back to the record's flags, so enabling has to come after it.
    baseFlags |= XBASE_ENABLED;
    if (tasset->Loop.get() && wasRunning)
        RunScript(this);
}

float zScriptGetTotalTime(const zScript* script)
{
    return script->eventCount ? script->absoluteEventTimes[script->eventCount - 1] / script->scaleFactor : 0.0f;
}

int zScriptEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* script = static_cast<zScript*>(to);
    float value = 0.0f;
    if (event == eEventRun)
        RunScript(script);
    else if (event == eEventStop)
    {
        // Time and index are left alone, which lets a later "Run" resume where the script stopped.
        if (script->state == 1 || script->state == 2)
            script->state = 0;
    }
    else if (event == eEventPause)
    {
        if (script->state == 1)
            script->state = 2;
    }
    else if (event == eEventUnpause)
    {
        if (script->state == 2)
            script->state = 1;
    }
    else if (event == eEventTimerSet)
    {
        if (zEntEventParam(params, 0, value))
        {
            script->time = value;
            // The index returns to the first event, and the next pass skips the ones before the
            // new time without sending them. With times 1, 1.5 and 3.5, setting 1.2 makes 1.5 the
            // next event sent.
            script->currentIndex = 0;
        }
    }
    else if (event == eEventSetScaleFactor)
    {
        if (!zEntEventParam(params, 0, value))
            return 1;
        if (IsScaleFactor(value))
            script->scaleFactor = value;
        else
        {
            static xReportOnce once;
            once("zScript 0x%016llX: scale factor %g is not above 0; ignored\n",
                 static_cast<unsigned long long>(script->id), static_cast<double>(value));
        }
    }
    else if (event == eEventExpired)
    {
        zScriptReset(script);
        script->baseFlags |= XBASE_ENABLED;
        // The state is set directly rather than through RunScript. When zScriptUpdate caused the
        // expiry, its loop sees state 1 and makes another pass from time 0.
        if (script->tasset->Loop.get())
            script->state = 1;
    }
    else if (event == eEventScriptReset || event == eEventReset)
        zScriptReset(script);
    else if (event == eEventDebugReset)
        script->Fix();
    return 1;
}

int zScriptExecuteEvents(zScript* script, float from, float to)
{
    while (script->currentIndex >= 0 && static_cast<uint32_t>(script->currentIndex) < script->eventCount)
    {
        const float t = script->absoluteEventTimes[script->currentIndex];
        if (t < from)
        {
            ++script->currentIndex;
            continue;
        }
        // The window is half open: an event at exactly `to` stays unsent, with currentIndex still
        // on it.
        if (t >= to)
            return 0;
        const Sext::Script::ScriptEvent& scripted = script->tasset->ScriptList[script->currentIndex];
        const uint32_t event = static_cast<uint32_t>(scripted.event.type.get());
        // A disabled or no-op event sends nothing, but its delay still counts towards the times of
        // those after it.
        if (event != eEventScriptNoOp && scripted.enabled.get())
        {
            const uint64_t stored = scripted.target.Get();
            // The current player is looked up at the moment of sending, so the same event can
            // reach different players over time.
            const uint64_t target = stored == kScriptTargetThisPlayer ? zPlayers().ThisPlayerID() : stored;
            xBase* object = zEntEventDestination(target);
            Sext::EventAny* params = scripted.event.v.Get();
            const uint32_t paramBytes = xBaseAssetBytesFrom(script, params);
            // An event to the script itself, or a scene reset (which may not
            // happen: no dispatcher takes it), ends the pass past the event.
            if (object == script || event == eEventForceSceneReset)
            {
                // The index moves on before the send because the event may itself set it to 0. An
                // increment afterwards would then skip the first event.
                ++script->currentIndex;
                zEntEvent(script, 0, object, event, params, paramBytes, FE_NO);
                return 1;
            }
            zEntEvent(script, 0, object, event, params, paramBytes, FE_NO);
        }
        // Returning before the increment keeps the index at 0 if the receiver caused a reset. A
        // pause (state 2) does not end the pass.
        if (script->state == 0)
            return 1;
        ++script->currentIndex;
    }
    // Reached as soon as the last event is passed, or at once for a script without events.
    zEntEvent(nullptr, 0, script, eEventExpired, nullptr, FE_NO);
    return 1;
}

void zScriptUpdate(xBase* base, xScene*, float dt)
{
    auto* script = static_cast<zScript*>(base);
    for (int pass = 0; script->state == 1; ++pass)
    {
        if (pass == kMaxScriptPassesPerUpdate)
        {
            static xReportOnce once;
            once("zScript 0x%016llX starts over more than %d times in one frame; it waits for the next\n",
                 static_cast<unsigned long long>(script->id), kMaxScriptPassesPerUpdate);
            return;
        }
        // Kept to tell whether the pass changed anything. A looping script without events resets
        // to the same index 0 and time 0, so it also leaves through the comparison below.
        const int index = script->currentIndex;
        const float time = script->time;
        if (zScriptExecuteEvents(script, time, time + dt) == 0)
        {
            script->time += dt / script->scaleFactor;
            return;
        }
        // A disabled script does not take its own "Expired": it stays at its
        // end, and another pass would only send it again.
        if (script->currentIndex == index && script->time == time && script->state == 1)
            return;
    }
}

void zScript::DumpState(System::JsonWriter& json) const
{
    json.Key("state");
    json.Int(state);
    json.Key("time");
    json.Float(time);
    json.Key("currentIndex");
    json.Int(currentIndex);
}
