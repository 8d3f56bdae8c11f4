// The tiki (type Tiki) as the demo needs it until the world objects build
// theirs: it stands where its record puts it, solid on the tikis' collision
// layer, and answers the hero's questions from its record (whether it stops
// the hammer, its centre). It neither wakes, falls, breaks nor drops anything.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

struct zDestructible;
namespace Sext {
struct zTikiAsset;
}

class zTiki : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 161;

    explicit zTiki(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zTiki() override;

    // The live tiki of a record: its model placed, its destructible (none while
    // the destructibles are not built); its body waits for Reset.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset);
    // At the scene's set-up: enabled as stored, its body in the world.
    void Reset();
    // The hammer recoils from it: always from a fluid tiki; never from one
    // without a destructible; otherwise when the destructible's hit filter lacks
    // the bit of the hero's hammer (its buffed hammer's while `heroBuffed`).
    bool CheckHammerRecoil(bool heroBuffed) const;
    // The model's position raised by half its up axis (scaled by the model's
    // y scale); the record's place without a model.
    xVec3 GetCenter() const;
    void DumpState(System::JsonWriter& json) const override;

    Sext::zTikiAsset* asset = nullptr;
    zDestructible* destructible = nullptr;
    zPlacedObject placed;
};
