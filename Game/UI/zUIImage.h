// A picture of the 2D overlay ("UI_Image"): a placed image that the game moves
// in screen units, shows in chosen viewports and hides by event. The overlay's
// images are not built: no create function makes one, so a name looked up for
// an image finds nothing and its users go without it.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

class zUIImage : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 211;
    // The event that hides an image (no parameters).
    static constexpr uint32_t kEventHide = 0xAE72E9E5;

    explicit zUIImage(World::EntityHandleBase* handle) : xOGEntity(handle) { typeID = kType; }

    // Bits 16 << i show the image in viewport i; 2 shows it on the whole screen.
    virtual void SetViewportMask(uint32_t mask) = 0;
    // Screen units: the centre is (0, 0), y up, 360 to the top edge.
    virtual void SetPosition(float x, float y) = 0;
    virtual void GetPosition(float& x, float& y) const = 0;

    // The image named `name` (the uid of the name's hash); null when none.
    static zUIImage* Find(const char* name);
};
