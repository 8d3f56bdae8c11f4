// Timers: count seconds down while running and announce "Expired" at 0.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xScene.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class xTimer : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 91;

    explicit xTimer(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void DumpState(System::JsonWriter& json) const override;

    Sext::xTimerAsset* tasset = nullptr;
    uint8_t state = 0;       // 0 stopped, 1 running
    uint8_t runsInPause = 0; // the scene updates it while paused
    uint16_t flags = 0;
    float secondsLeft = 0.0f;
};

void xTimerInit(xBase* base, Sext::xTimerAsset* asset);
// The record's flags, stopped, a new randomised time; runsInPause is kept.
void xTimerReset(xTimer* timer);
int xTimerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// While running: the time falls by dt (seconds); at 0 or below the timer sends
// itself "Expired".
void xTimerUpdate(xBase* base, xScene* scene, float dt);
// Value +/- Randomness seconds, in steps of a thousandth of a second. A negative
// or unreadable randomness counts as none (reported once).
float GetRandomizedTime(const Sext::xTimerAsset* asset);
// The save state: enabled bit, state (8 bits), seconds left (the float's 32 bits).
void xTimerSave(xBase* base, xSerial* serial);
void xTimerLoad(xBase* base, xSerial* serial);
