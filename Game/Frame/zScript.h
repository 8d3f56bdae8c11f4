// Scripts: a timeline of events, each sent a delay after the one before, while
// the script runs; the script's time runs at 1 / scale factor of real time.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xScene.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class zScript : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 89;

    explicit zScript(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // The record again by the script's id: new event times, links, reset and
    // enabled; a looping script that was running runs again.
    void Fix();

    void DumpState(System::JsonWriter& json) const override;

    Sext::Script* tasset = nullptr;
    int currentIndex = 0; // the next event
    uint8_t state = 0;    // 0 stopped, 1 running, 2 paused
    uint8_t runWhenPaused = 0;
    uint8_t runInCinematic = 0;
    uint8_t pad = 0;
    float time = 0.0f;        // script time, seconds
    float scaleFactor = 1.0f; // script time runs at 1 / scaleFactor
    float* absoluteEventTimes = nullptr; // eventCount running sums of the delays
    uint32_t eventCount = 0;            // the events run: at most the list's length
};

void zScriptInit(xBase* base, Sext::Script* asset);
// The record's flags and scale factor, time 0, first event, stopped. A scale
// factor that is not a positive number is taken as 1 (reported once).
void zScriptReset(zScript* script);
// The script time of the last event in real seconds; 0 without events.
float zScriptGetTotalTime(const zScript* script);
int zScriptEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// Sends the events due in [from, to) of script time. 0 when the window passed
// without a stop; 1 when the script sent an event to itself, asked for a scene
// reset, stopped, or finished (then it receives "Expired").
int zScriptExecuteEvents(zScript* script, float from, float to);
// While running, the due events, then the time moves on by dt / scaleFactor. A
// script that keeps starting over within one update (an event that sets its
// time back, a loop shorter than a frame) stops for that frame after 64 passes
// (reported once), and so does a pass that changes nothing (a disabled script at
// its end, whose "Expired" does not reach it).
void zScriptUpdate(xBase* base, xScene* scene, float dt);
