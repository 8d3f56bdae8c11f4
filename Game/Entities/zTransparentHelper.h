// The fade of an object that comes between the camera and the hero: each
// platform, simple object and hammer keeps one helper, which its kind resets
// and updates; the camera's ray of each frame marks the helpers of the bodies
// it passes through, and a marked helper fades its object's model out (down to
// 0.1) while an unmarked one fades it back in (up to 1), at one unit of alpha
// a second.
#pragma once

#include "Core/x/xBase.h"
#include "Platform/Physics/hkpCollectors.h"

#include <cstdint>

struct zScene;

class zTransparentHelper
{
public:
    // Keeps the flag, clears the camera's mark and makes the model opaque.
    void Reset(World::xOGEntity* entity, bool goTransparent);
    // dt in seconds. Marked: alpha falls by dt (not below 0.1) and the mark is
    // cleared; otherwise alpha below 1 rises by dt (not above 1).
    void Update(float dt, World::xOGEntity* entity);

    bool isGoTransparent = false;
    bool collidingWithCamera = false; // set by the camera's ray, cleared by the next update
    float CurrentMulAlpha = 1.0f;     // 1: opaque

    // How the alpha reaches the model (xOGModel::SetColorMulAlpha); tests put
    // a recorder here.
    static void (*setColorMulAlpha)(World::xOGModel* model, float alpha);
};

// The kinds whose objects carry a helper: platforms, simple objects, hammers.
constexpr uint32_t kTransparentKinds[] = {86, 90, 158};

// How the helper of an object of a kind is reached; each kind installs its
// own when it is built (null takes it out). False, reported, for another type.
using zTransparentHelperOf = zTransparentHelper* (*)(xBase* object);
bool zTransparentInstallKind(uint32_t type, zTransparentHelperOf helperOf);

// The helper of the current scene's object of a kind above at `owner` (a
// body's user data); null when no such object lies there.
zTransparentHelper* zTransparentHelperAt(uintptr_t owner);

// The camera's ray collector: marks the helper of each body it hits whose
// owner is an object of a kind above whose helper has isGoTransparent. A
// body's user data is taken for its owner only when it is the address of
// such an object of the current scene: the user data of other bodies holds
// other values.
class zTransparentCheckingHitCollector : public hkpRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& hit) override;
};

// The camera transparency duty of the scene's frame: the ray from viewport 0's
// camera to the first player's model position raised by 0.5, against layer
// mask 16; nothing without a player.
void zTransparentCameraRay(zScene* scene, float dt);
