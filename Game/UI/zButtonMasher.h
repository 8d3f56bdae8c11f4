// Button mashers ("Controller Button Masher"): each measures how fast one
// player presses and releases one button and tells itself (its links route
// it) when the rate in presses per second crosses the designer's thresholds.
// Every masher of a scene is updated once a frame by the controller.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Control.h"

#include <cstdint>

class zPlayerInput;

// The medium band's event (no display name).
constexpr uint32_t eEventMasherMediumRate = 0x0A6BE91F;

class zButtonMasherMashChecker : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 200;
    // Bits of privateFlags.
    static constexpr uint8_t kOn = 0x80;
    static constexpr uint8_t kDoCalcRate = 0x40;

    explicit zButtonMasherMashChecker(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    virtual bool CycleDone() const { return cycleDone; }
    // One frame: the rate, its band's event, then the watched button.
    virtual void Update(float dt);
    virtual void ResetButton();

    void EventCB(xBase* from, uint32_t event, Sext::EventAny* params);
    void DumpState(System::JsonWriter& json) const override;

    uint8_t privateFlags = 0;
    Sext::Button_Masher_Widget* asset = nullptr;
    zPlayerInput* playerInput = nullptr;
    bool cycleDone = false; // a press was followed by a release
    bool pressed = false;   // a press was seen
    uint32_t button = 0;    // the watched input is pad button mask 1 << button
    float timer = 0.0f;     // seconds since the last completed press
    float curRate = 0.0f;   // presses per second
    float curVelocity = 0.0f;
    int32_t objectArrayIdx = -1; // its slot in the controller's array
};

namespace zButtonMasherController {
// Scene initialisation: no mashers.
void Init();
// Update on every registered masher in slot order; slots of mashers that never
// registered are skipped.
void UpdateAll(float dt);
// Stores the masher in its slot (the array is made on first use, one slot per
// masher made in the scene).
void InsertInObjectArray(zButtonMasherMashChecker* checker, int slot);
int ObjectCount();
zButtonMasherMashChecker* At(int slot);
} // namespace zButtonMasherController
