// Shrapnel: the debris an effect throws. Each fragment of an "FX Shrapnel
// Asset" is a small model with its own dynamic body, launched (after its
// delay) from the effect's frame with a velocity and spin, bouncing in the
// physics world and fading out after its lifetime (or below y -500). At most
// 128 fragments live per scene, drawn from a pool that thins out throws above
// 64; bodies enter the world in batches of up to 64.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xOGModelHandle.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

class hkpRigidBody;
namespace Sext {
struct ShrapnelAssetDef;
}
namespace World {
struct ModelInstanceAsset;
}

namespace FX {

class zFXSpawn;

namespace Shrapnel {

constexpr uint32_t kType = 228;
constexpr int kPoolSize = 128;            // cFragThrottleCeiling
constexpr int kThrottleThreshold = 64;    // cFragThrottleThreshold
constexpr int kBatchSize = 64;
constexpr float kFloorY = -500.0f;

// One fragment (an object so that contacts can recognise its body's owner).
class zFrag : public xBase
{
public:
    zFrag() : xBase(nullptr) {}

    struct Info
    {
        zFXSpawn* spawnPt = nullptr; // the attached pooled effect
        const void* fasset = nullptr; // the fragment record
        World::xOGModelHandle model;
        const World::ModelInstanceAsset* modelInstanceAsset = nullptr;
        zSoundSourcesPhysics soundSourcesPhysics;
        float alpha = 1.0f;
        uint64_t shrapnelID = 0;
    } info;
    float alpha = 1.0f;
    float alivetime = 0.0f; // negative while the launch delay runs
    float lifetime = 0.0f;
    float intraFragCollisionDelay = 0.0f;
    hkpRigidBody* pRigidBody = nullptr;
    bool hasCollision = true;
    zFXSpawn* owner = nullptr;
    zFrag* prev = nullptr;
    zFrag* next = nullptr;
};

void zShrapnel_SceneInit();
void zShrapnel_Update(float dt);
// Every active fragment freed, its attached effect handed back.
void zShrapnel_Reset();
void zShrapnel_DefaultInit(zFXSpawn* owner, const Sext::ShrapnelAssetDef* asset, const xMat4x3& at,
                           const World::ModelInstanceAsset* unused);
// The largest whole seconds of Lifetime + Delay of the asset's fragments.
float zShrapnel_GetLifetime(uint64_t uid);

// The active fragments, newest first.
zFrag* zShrapnel_FirstActive();
int zShrapnel_ActiveCount();
// A throttled allocation with `active` fragments live may go ahead (drawn at
// random above 64, never at 128).
bool zFrag_ThrottleAllows(int active);
// The collision layer a fragment is on now.
uint32_t GetCollisionLayer(const zFrag& frag);

// One shrapnel event of an effect.
class SystemInstance
{
public:
    explicit SystemInstance(uint64_t uid);
    void Launch(zFXSpawn* spawn);

    uint64_t mAssetID = 0;
    const Sext::ShrapnelAssetDef* mAsset = nullptr;
    xBaseTransform mBaseTransform{};
};

} // namespace Shrapnel
} // namespace FX
