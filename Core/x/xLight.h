// The older engine's level lights: every light record of a scene becomes an
// xLightEnt whose xLightData drives one renderer point or spot light in the
// primary render scene. Lights switch on and off with fades, follow an object,
// hide by distance, answer events and can run a flicker or strobe light effect
// (objects of their own). Sixteen temporary lights serve the effect spawner.
// Main thread only.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>

namespace Graphics {
class LightPointSpot;
}

namespace Basic {
struct ColorF
{
    float r, g, b, a;
};
} // namespace Basic

class xLightEffectBase;

// Bits of xLightData::flags.
enum xLightFlags : uint32_t
{
    XLIGHT_LIT = 0x01,
    XLIGHT_IN_SCENE = 0x02,        // added to the primary render scene
    XLIGHT_HIDDEN_BY_LOD = 0x04,   // beyond its distance: black
    XLIGHT_COLOR_PENDING = 0x08,   // its colour still to be pushed
    XLIGHT_ON_REQUESTED = 0x10,
    XLIGHT_DISTANCE_MANAGED = 0x20, // from the object's base flag 0x200
    XLIGHT_MOVED = 0x40,
};

struct xLightData
{
    uint32_t flags;
    Sext::LightAsset* tasset;
    Graphics::LightPointSpot* ngLight;
    xBase* attachedTo; // the object followed, or null
    xVec3 attachedOffset;
    Basic::ColorF startColor, endColor; // the two ends of a colour transition
    float transTimeLeft, totalTransTime; // seconds
    xLightEffectBase* lightEffect;
    bool lightEffectRunning;
    float lightEffectSpeed; // the effect's seconds per second of play
    union
    {
        struct
        {
            Basic::ColorF initialColor;
            float time; // seconds to the next flicker
        } flickerData;
        struct
        {
            Basic::ColorF maxColor;
            float time; // seconds to the next stage change
            uint8_t stage; // 1: towards minColor, 0: towards maxColor
        } strobeData;
    };
    xVec3 lightPos, lightDir;
    float lightRadius;
    Basic::ColorF lightColor; // the colour last sent
};

class xLightEnt : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 229;

    xLightEnt(World::EntityHandleBase* handle, Sext::LightAsset* asset);

    // Takes the next light slot and renderer light, adds it to the primary
    // render scene and switches it as its record asks.
    void Setup();
    void DumpState(System::JsonWriter& json) const override;

    xLightData data{};
};

// A light effect object: what it does to a light's colour over time.
class xLightEffectBase : public World::xOGEntity
{
public:
    explicit xLightEffectBase(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // restart: from the light's current colour with the timer at 0.
    virtual void StartEffect(xLightData* data, bool restart) = 0;
    // restore: the colour the effect started from, at once.
    virtual void StopEffect(xLightData* data, bool restore);
    virtual void UpdateEffect(xLightData* data, float dt) = 0;

protected:
    // restart: the light's colour as the effect's own colour and its timer at 0;
    // then the effect runs.
    static void StartFromLightColor(xLightData* data, bool restart);
};

class xLightEffectFlicker : public xLightEffectBase
{
public:
    static constexpr uint32_t kType = 230;

    xLightEffectFlicker(World::EntityHandleBase* handle, Sext::Light_Effect_Flicker* asset);

    void StartEffect(xLightData* data, bool restart) override;
    void UpdateEffect(xLightData* data, float dt) override;

    Sext::Light_Effect_Flicker* asset;
};

class xLightEffectStrobe : public xLightEffectBase
{
public:
    static constexpr uint32_t kType = 231;

    xLightEffectStrobe(World::EntityHandleBase* handle, Sext::Light_Effect_Strobe* asset);

    void StartEffect(xLightData* data, bool restart) override;
    void UpdateEffect(xLightData* data, float dt) override;

    Sext::Light_Effect_Strobe* asset;
};

constexpr int kLightTempCount = 16;

// The scene's light storage: room for the 16 temporary lights and `sceneLights`
// scene lights (the scene's light records), then xLightResetAll.
void xLightSceneSetup(uint32_t sceneLights);
// The temporary lights out of the scene and cleared; the scene lights dropped.
void xLightResetAll();
// Attachments and effects of every scene light by their uids.
void xLightResolveLinks();
// Once a frame (dt in seconds).
void xLightUpdateAll(float dt);
// The light back to its record.
void xLightReset(xLightEnt* light);
// Distance management (XLIGHT_DISTANCE_MANAGED) as the light's base flag
// XBASE_BSP_HIDDEN says: a light the level geometry hides only remembers "on".
void xLightFollowBSPHidden(xLightEnt* light);
// Everything destroyed and the storage given back.
void xLightSceneExit();
void xLightDestroyAll();
void xLightDestroy(xLightData* data);

// fade in seconds; a fade of 0 or below switches at once.
void xLightOn(xLightData* data, bool on, float fade);
void xLightToggle(xLightData* data, float fade);
void xLightSetColor(xLightData* data, float r, float g, float b, float fade);
// color's r, g, b times the record's intensity, with color's alpha.
void xLightSetColor(xLightData* data, const Basic::ColorF& color, float fade);
void xLightSetPos(xLightData* data, const xVec3& p);
void xLightSetRadius(xLightData* data, float r);
void xLightResetEffect(xLightData* data);
void xLightUpdateLODFlag(xLightData* data);

// A temporary light from a light record (the record's position: callers move it
// with xLightSetPos); null when all 16 are busy.
xLightData* xLightCreateTempInternal(Sext::LightAsset* asset, const xVec3* pos);
void xLightDestroyTempInternal(xLightData* data);
// Temporary lights in use.
int xLightTempCount();
// Lights in the table (the 16 temporary ones first); null past the end.
int xLightTotal();
xLightData* xLightAt(int i);

int xLightEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
