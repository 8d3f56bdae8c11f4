// Counters: a count that events raise, lower and set; it announces every change
// ("Count Changed") and its value ("Count Is"), or "Expired" when it reaches 0.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class xCounter : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 76;

    explicit xCounter(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // The scene's reset: the record's flags and start count again; "Count
    // Changed" to itself when the count changed.
    void Reset();

    void DumpState(System::JsonWriter& json) const override;

    Sext::xCounterAsset* asset = nullptr;
    int16_t count = 0;
    uint8_t state = 0; // 0 counting, 1 expired
    uint8_t pad = 0;
};

void xCounterInit(xBase* base, Sext::xCounterAsset* asset);
int xCounterEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// The save state: enabled bit, state (8 bits), count (16 bits).
void xCounterSave(xBase* base, xSerial* serial);
void xCounterLoad(xBase* base, xSerial* serial);
