// Ribbon generators ("FX Ribbon Generator" records): a placed object holding
// one trail-ribbon configuration and its curve. Users take a ribbon from the
// pool, give it this configuration and feed it positions; the system instance
// does that for one ribbon event of an effect script.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xEffectAttachIntf.h"
#include "Game/Effects/xFXRibbon.h"

namespace Sext {
struct Ribbon;
}

namespace FX::Ribbon {

class zRibbon : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 251;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Ribbon* asset);
    // The generator of `uid`, or null.
    static zRibbon* Find(uint64_t uid);

    void init(const Sext::Ribbon* asset);
    // A ribbon from the pool with this configuration; null when the pool is spent.
    xFXRibbon* createRibbon();
    // A joint at m's position, its normal m's up axis (or, with autoCalcNorm,
    // worked out from its neighbours).
    void emit(xFXRibbon* ribbon, const xMat4x3& m) const;

    const Sext::Ribbon* asset = nullptr;
    xFXRibbon::config_type config{};
    curve_node* curveNodes = nullptr;

private:
    explicit zRibbon(World::EntityHandleBase* handle) : xOGEntity(handle) {}
};

// One ribbon event of an effect: the ribbon is taken at the first emission.
class SystemInstance
{
public:
    explicit SystemInstance(zRibbon* system);

    void emit();
    // On: the trail starts anew; off: it fades.
    void SetRunning(bool on);
    bool IsRunning() const;
    // The trail vanishes and the ribbon goes back to the pool.
    void UnregisterSelf();

    zRibbon* mSystem = nullptr;
    xFXRibbon* mRibbon = nullptr;
    xVec3 mVelocity{};
    xVec3 mOffset{};
    xBaseTransform mBaseTransform{};
};

} // namespace FX::Ribbon
