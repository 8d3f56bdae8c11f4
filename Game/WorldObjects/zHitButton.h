// The hit button (type HitButton) as the demo needs it until the world objects
// build theirs: it stands where its record puts it, solid on the key-framed
// objects' layer, tells combat and the hero its button type, and is pressed by
// a hit of its own attack (the spin, hammer or puck, plain, buffed or power-up
// as its record allows). It neither moves, swaps its model nor releases.
#pragma once

#include "Core/x/xBase.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

namespace Sext {
struct zHitButtonAsset;
}

class zHitButton : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 154;

    explicit zHitButton(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zHitButton() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zHitButtonAsset* asset);
    // At the scene's set-up: enabled whatever the record says, unpressed, its
    // body in the world.
    void Setup();
    void DumpState(System::JsonWriter& json) const override;

    Sext::zHitButtonAsset* asset = nullptr;
    int buttonType = 0; // zButtonType: ButtonSpin 0 .. ButtonHammerStrength 4
    bool pressed = false;
    zPlacedObject placed;
};
