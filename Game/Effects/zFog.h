// Fog and the environment. A fog object ("Fog", type Fog) holds one fog
// setting: colour, distance range and height range with their falloffs;
// "Activate Fog" makes it the scene's fog, at once or blended from the fog that
// was active over a time. The scene's fog itself belongs to the renderer: this
// only computes the values and hands them over. The environment object (type
// Env) carries the level's global settings; the first one of a scene becomes
// the scene's environment.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

namespace Sext {
struct zFogAsset;
struct xEnvAsset;
} // namespace Sext

class zFog : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 184;

    explicit zFog(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zFogAsset* asset);
    // The base object, event callback and links from the record.
    void Init(Sext::zFogAsset* record);
    void Reset();
    // The record found again by the fog's own id; the current fog applies
    // itself again at once.
    void DebugReset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The fog becomes the scene's fog, blended over `seconds` from the current
    // one (at once without one, or for 0).
    void Activate(float seconds);

    Sext::zFogAsset* asset = nullptr;
};

// Scene start: no current fog, no blend.
void zFog_SceneInit();
// The blend toward the current fog (dt in seconds): the values handed to the
// scene every frame once a blend has run.
void zFog_Update(float dt);

// The fog handed to the scene: colour channels (0 to 255), ranges and modes,
// with the blend's progress.
struct zFogValues
{
    const zFog* current; // null: none yet this scene
    float transitionTime, timePassed; // seconds
    uint8_t r, g, b;
    float start, end, heightStart, heightEnd;
};
zFogValues zFog_Current();

class zEnv : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 79;

    explicit zEnv(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::xEnvAsset* asset);

    Sext::xEnvAsset* envAsset = nullptr;
};

// The environment's set-up: the first of the current scene becomes the scene's
// environment, sizes the physics world to its box and clears the environment
// light kit.
void zEnvInit(zEnv* env, Sext::xEnvAsset* record);
