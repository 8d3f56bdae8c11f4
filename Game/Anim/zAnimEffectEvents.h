// The timed sound and effect events of animation states: each fires once per
// entry of a layer into a state, kept in two program-wide queues of pairs, one
// per (owner, state) with events running (128 for effects, 256 for sounds);
// placed-sound triggers and the hint sphere of a state being entered. The
// animation player reaches them through xAnimEffectServices, installed with
// the animation's scene duties (zAnimInstallSceneDuties): every player's
// Object is the xEffectAttachIntf of its owner, or null for none.
#pragma once

#include "Core/x/xAnimPlay.h"
#include "Core/x/zQueue.h"

class xBase;
class xEffectAttachIntf;
class zSoundAssetMultiple;
struct xAnimState;
struct xAnimVFX_Effect;
namespace FX {
class zFXSpawn;
}
namespace Sext {
struct SurfaceGamePlay;
}

struct xAnimPair
{
    virtual ~xAnimPair() = default;
    virtual void Init() {}

    xEffectAttachIntf* owner = nullptr;
    xAnimState* state = nullptr;
    const Sext::SurfaceGamePlay* lastSurface = nullptr;
};

struct xAnimVFXPair : xAnimPair
{
    void Init() override;

    FX::zFXSpawn* spawnPt[4] = {};
    bool mStarted[4] = {};
};

struct xAnimSFXPair : xAnimPair
{
    void Init() override;

    zSoundAssetMultiple* pSoundAssets[4] = {};
    bool bIsPlaying[4] = {};
};

constexpr int kAnimVFXPairs = 128;
constexpr int kAnimSFXPairs = 256;
using xAnimVFXPool = zQueue<xAnimVFXPair, kAnimVFXPairs>;
using xAnimSFXPool = zQueue<xAnimSFXPair, kAnimSFXPairs>;
xAnimVFXPool& xAnimVFXPairs();
xAnimSFXPool& xAnimSFXPairs();

// The due events of the layer's state: effects whose start time the layer's
// time has reached (restarted on a changed surface, returned past their end),
// sounds whose start time it has passed (not after their end).
void EffectSingleRun(xAnimSingle* single);
// Returns the state's effects and stops its sounds that stop with their state.
void EffectSingleStop(xAnimSingle* single);
// The state's placed-sound triggers (0 play, 1 stop then play, 2 key off,
// 3 stop) and the rewind of its hint sphere.
void xAnimHandleSoundFXMandDialog(xAnimSingle* single);
// Every pair of an owner goes: effects back to the pool, sounds that stop
// with their state stopped.
void xAnimVFX_RemovePairs(xEffectAttachIntf* owner);
void xAnimSFX_RemovePairs(xEffectAttachIntf* owner);
// Scene start: both queues empty.
void InitAnimFXInstances();
// Scene exit (stopAll false) and reset (true: every effect returned and every
// sound's instances stopped first); both queues emptied.
void DeInitAnimFXInstances(bool stopAll);

// The placed "FX Spawn Script" object of an effect on a surface: the first
// override of the surface's effect type, else the effect's own; null when the
// scene has no such object.
xBase* xAnimVFXGetSpawn(const xAnimVFX_Effect& effect, const Sext::SurfaceGamePlay* surface);

// The events above as the animation player calls them.
class zAnimEffectEvents : public xAnimEffectServices
{
public:
    void Run(xAnimSingle* single) override { EffectSingleRun(single); }
    void Stop(xAnimSingle* single) override { EffectSingleStop(single); }
    void SoundFXMandDialog(xAnimSingle* single) override { xAnimHandleSoundFXMandDialog(single); }
};
