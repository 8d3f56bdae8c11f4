// The controllers' rumble. Effects reach a pad's 32 slots through emitters: the
// effect record itself, a sphere or a box placed in the level whose strength
// depends on where the player stands, or a composite effect made in code. Each
// frame the game asks the manager for a player's combined strength and starts
// or stops that player's motor; effects with a screen shake shake the camera
// of the viewport that started them. A per-pad switch, saved with the game,
// keeps a motor off.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>

class zPlayerInput;
class xSerial;
namespace System {
class JsonWriter;
}

namespace xRumble {

// The stored effect record is the effect's description (time, intensity, id,
// priority, envelope, shake).
using effectAsset = Sext::Rumble;

// The envelope of `asset` at `elapsed` seconds of `total`.
float EnvelopeAt(const effectAsset& asset, float elapsed, float total);
// Whether the effect shakes the camera.
bool HasShake(const effectAsset& asset);

class emitterBase : public World::xOGEntity
{
public:
    using World::xOGEntity::xOGEntity;

    // The strength at `pos`; false (out 0) where the emitter gives none.
    virtual bool GetIntensity(const xVec3& pos, float& out);
    void SetIntensity(float intensity);
    float GetShakeMagnitude() const;
    void SetShakeMagnitude(float magnitude);
    int HandleEvent(uint32_t event, Sext::EventAny* params);

    effectAsset* pEffectAsset = nullptr; // null: a placed emitter whose effect is missing
};

// The effect record itself: its intensity everywhere.
class effect : public emitterBase
{
public:
    using emitterBase::emitterBase;
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Rumble* asset);
};

class sphericalEmitter : public emitterBase
{
public:
    using emitterBase::emitterBase;
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Rumble_Spherical_Emitter* asset);
    // Inside the radius: the effect's intensity, fading to 0 at the rim with
    // fall-off. With only-on-Y the player must stand within a tenth of its
    // height; with only-on-floor the player checked must stand on the floor.
    bool GetIntensity(const xVec3& pos, float& out) override;
    void UpdatePosition(const xVec3& pos);

    Sext::Rumble_Spherical_Emitter* pAsset = nullptr;
    float radiusSqrd = 0.0f;
};

class boxEmitter : public emitterBase
{
public:
    using emitterBase::emitterBase;
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Rumble_Box_Emitter* asset);
    // Within the corners (bounds included): the effect's intensity. A box
    // marked only-on-floor never rumbles.
    bool GetIntensity(const xVec3& pos, float& out) override;

    Sext::Rumble_Box_Emitter* pAsset = nullptr;
};

// An effect made in code: its own zero-filled record, filled by its owner.
class compositeEffect : public emitterBase
{
public:
    compositeEffect();
    effectAsset asset{};
};

struct effectInternal
{
    // The slot's strength at `pos` (its emitter's strength times the
    // envelope); remembers the fraction of the record's intensity.
    float GetIntensity(const xVec3& pos);
    bool Alive() const { return pEmitter && (rumbleForever || timeToLive > 0.0f); }

    emitterBase* pEmitter = nullptr; // null: never used
    float timeToLive = 0.0f;
    float prevMagFraction = 0.0f;
    bool rumbleForever = false;
};

struct padInfo
{
    static constexpr int kSlots = 32;
    void Clear();
    void FindNewExclusive();

    effectInternal m_effects[kSlots];
    effectInternal* m_currentExclusive = nullptr;
};

class Manager
{
public:
    static constexpr int kPads = 4;
    static Manager& Get();

    bool Add(unsigned int viewport, zPlayerInput* input, emitterBase* e);
    bool Add(unsigned int viewport, int pad, emitterBase* e);
    bool Stop(unsigned int viewport, zPlayerInput* input, emitterBase* e);
    void Update(zPlayerInput* input, const xVec3& pos, float dt, bool paused);
    void Reset();
    void StopRumbling();
    void ClearRumbling();
    void ClearRumbling(int pad);
    void EnableRumbling(bool on) { rumbleEnabledAll = on; }
    void EnableRumbling(unsigned int pad, bool on);
    bool RumbleEnabled(unsigned int pad) const { return pad < kPads && rumbleEnabled[pad]; }
    void RumbleSave(xSerial* serial) const;
    void RumbleLoad(xSerial* serial);
    // Per pad: its live slots and its exclusive effect.
    void Dump(System::JsonWriter& json) const;

    const padInfo& Pad(int pad) const { return m_padInfo[pad]; }

private:
    void Store(padInfo& pad, effectInternal& slot, emitterBase* e, float time, bool forever);

    padInfo m_padInfo[kPads];
    bool rumbleEnabled[kPads] = {true, true, true, true};
    float lastStrength[kPads] = {}; // sent to each pad's motor by the last Update (0: stopped)
    bool rumbleEnabledAll = true;
};

} // namespace xRumble

// Installs the rumble: the manager answers the players' and combat's rumble,
// the game loop's resets and stops, the save's rumble byte and the dump.
void xRumbleInstall();
void xRumbleRemove();
