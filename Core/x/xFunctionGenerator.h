// Function generators: a square wave that sends "True" on every rising edge and
// "False" on every falling one; its cycle and pulse widths may move from start
// values through middle ones to end values over time.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class xFunctionGenerator : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 208;

    xFunctionGenerator(World::EntityHandleBase* handle, Sext::Function_Generator* generatorAsset);

    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // From the start widths at time 0, output low.
    void Start();
    // Advances the wave by dt seconds and sends every edge it passes, in order.
    // A cycle that is not longer than 0 has no edges (the output holds, reported
    // once); one frame sends at most 1,000 edges and skips the rest of a backlog
    // (reported once).
    void Update(float dt);
    bool IsEnabled() const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::Function_Generator* asset;
    bool started = false;
    bool currentState = false; // the output level
    bool override = false;     // the widths come from a frequency override
    float currentCycleWidth = 0.0f;
    float currentPulseWidth = 0.0f;
    float currentTime = 0.0f; // seconds since Start
    float lastUpTime = 0.0f;
    float lastDownTime = 0.0f;

private:
    // The widths at currentTime on the start, middle and end schedule.
    void FollowSchedule();
    // Sends the edges up to currentTime; false when the generator stopped itself.
    bool SendEdges();
};

// The event callback: sender and receiver swapped into HandleEvent.
int FunctionGeneratorEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
