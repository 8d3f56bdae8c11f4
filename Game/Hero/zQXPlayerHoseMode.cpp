// The hero's hose: its start-up state and the fluid reserve's refill.
#include "Game/Hero/zQXPlayerHoseMode.h"

#include "Core/x/xGameServices.h"
#include "Engine/Util/StringHash.h"
#include "Game/Hero/zQXPlayer.h"

namespace {

constexpr uint32_t kEventSetFluidMeter = Util::EventId("Set Fluid Meter");
// The jet's arc effect, placed in every level that fills the hero with goo.
constexpr uint64_t kHoseArcID = 0x0000010100000122ull;

} // namespace

void zQXPlayerHoseMode::Init(zQXPlayer* hero)
{
    player = hero;
    currAng = 1.0f;
    hitObj = nullptr;
    elapsed = elapsedFluidContinue = hoseRotationSpeed = 0.0f;
    isSquirting = shouldStopSquirting = false;
    hose = zSceneFindObject(kHoseArcID);
}

void zQXPlayerHoseMode::SetFluidToMax()
{
    fluidTimeLeft = kFluidMax;
    zQXHudEvent(nullptr, kEventSetFluidMeter, 1.0f);
}

void zQXPlayerHoseMode::Update(float)
{
    // Without the jet there is no squirt to start: isSquirting stays false.
}
