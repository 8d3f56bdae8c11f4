// The kinds of effect resource an effect script's events start, each behind
// one small interface: its set-up, start, per-frame placement, stop, whether
// it has finished, and its release. The kind of an event is the asset type of
// the resource it names. Models and dynamic lights are built here; the other
// kinds stand in (an event of theirs keeps its state and clock, and nothing
// shows) until their subsystems replace them. Tests install fakes.
#pragma once

#include "Core/x/xMath3.h"

#include <cstddef>
#include <cstdint>

namespace FX {

class zFXSpawn;

// The state of one event of an effect.
enum eFXState : int32_t
{
    eNotStarted = 0,
    eRunning = 1,
    eFinishing = 2,
    eStopped = 3,
};

// The kinds, in the order of the effect's tables.
enum zFXKind : int
{
    FXKIND_PARTICLES,
    FXKIND_OBJECTS,
    FXKIND_LIGHTS,
    FXKIND_DECALS,
    FXKIND_RIBBONS,
    FXKIND_SHRAPNEL,
    FXKIND_MODELS,
    FXKIND_SCREEN_WARPS,
    FXKIND_COUNT
};

struct zFXKindInfo
{
    int32_t type;          // the asset type id of its resources
    uint32_t sceneEntries; // entries of its scene-wide table for pooled copies
    const char* name;
};

constexpr zFXKindInfo kFXKinds[FXKIND_COUNT] = {
    {257, 1024, "particles"}, {258, 128, "object systems"}, {229, 64, "dynamic lights"}, {65, 64, "decals"},
    {251, 64, "ribbons"},     {228, 128, "shrapnel"},       {96, 256, "models"},        {263, 64, "screen warps"},
};

// The kind of a type id; -1 for a type that is no kind (its events are inert).
int zFXKindOfType(int32_t type);

class zFXResourceKind
{
public:
    virtual ~zFXResourceKind() = default;

    // Bytes of one entry of the kind's tables (0: it keeps nothing).
    virtual size_t EntrySize() const = 0;
    // The event's resource made in its entry (at the effect's set-up).
    virtual void Setup(zFXSpawn& spawn, uint32_t event, void* entry) = 0;
    // Once started the resource runs out by itself (a burst, a decal that is
    // cast once): the event counts among those that end the effect.
    virtual bool EndsByItself(const zFXSpawn& spawn, uint32_t event) const = 0;
    // Started: eRunning, or eFinishing for a resource that runs out by itself.
    virtual eFXState Start(zFXSpawn& spawn, uint32_t event, void* entry) = 0;
    // Placed at its world frame; `initial` at its start and from SetMat,
    // `emit` from the effect's update.
    virtual void Update(zFXSpawn& spawn, uint32_t event, void* entry, const xMat4x3& frame, bool initial,
                        bool emit) = 0;
    // Placed every frame even while the effect follows nothing.
    virtual bool PlacedWhenUnattached() const = 0;
    virtual void Stop(zFXSpawn& spawn, uint32_t event, void* entry, bool hard) = 0;
    virtual bool Finished(const zFXSpawn& spawn, uint32_t event, const void* entry) const = 0;
    // Gives the resource up (the effect's clean-up).
    virtual void Release(zFXSpawn& spawn, uint32_t event, void* entry) = 0;
    // Where the event's start sound plays; false: no sound.
    virtual bool SoundPosition(const zFXSpawn& spawn, uint32_t event, const void* entry, xVec3& at) const = 0;
    virtual void SetVisible(zFXSpawn& spawn, uint32_t event, void* entry, bool visible) = 0;
    // A pre-warm step of `dt` seconds of a live resource (particle and object systems).
    virtual void PreloadStep(zFXSpawn& spawn, uint32_t event, void* entry, float dt) = 0;
    // The age rate forced on an object system's objects.
    virtual void SetForcedAgeRate(zFXSpawn& spawn, uint32_t event, void* entry, float rate) = 0;
};

// The installed kind (the built one or its stand-in until one is installed).
zFXResourceKind& zFXKindAt(int kind);
// Installs a kind (null: the built one back).
void zFXInstallKind(int kind, zFXResourceKind* resourceKind);
// The kind still stands in.
bool zFXKindStandsIn(int kind);

} // namespace FX
