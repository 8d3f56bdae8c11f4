// Simple objects: the level designer's general-purpose prop, a placed model
// with optional collision, dynamic physics, a destructible record, a
// camera-collision fade and a large event vocabulary. Creation, set-up, reset,
// the per-frame update with settling, the scene's manager passes, the
// collision switches and the event handler. Explosive objects reuse these.
#pragma once

#include "Core/x/zSoundAsset.h"
#include "Game/Entities/zEnt.h"
#include "Game/Entities/zTransparentHelper.h"

#include <cstdint>

struct zDestructible;
struct zScene;
namespace Sext {
struct xSimpleObjAsset;
}

// Bits of zEntSimpleObj::sflags.
enum : uint32_t
{
    SIMPLEOBJ_FACE_PLAYER = 0x0040,
    SIMPLEOBJ_FLAG_1000 = 0x1000,   // from SimpleFlags 0x40
    SIMPLEOBJ_RENDER_UPDATE = 0x2000, // the model needs its render update every frame
};

// How a simple object faces the camera (SimpleFlags bits 1-3).
enum SimpObjOrientationType
{
    SIMPOBJ_Default = 0,
    SIMPOBJ_FaceCamera = 1,
    SIMPOBJ_FaceCameraYawOnly = 2,
    SIMPOBJ_FaceCameraWorldUp = 3,
    SIMPOBJ_FaceCameraPitchOnly = 4,
    SIMPOBJ_FaceCameraPlane = 5,
    SIMPOBJ_FaceCameraPlaneYawOnly = 6,
    SIMPOBJ_FacePlayer = 7,
};

class zEntSimpleObj : public zEnt
{
public:
    static constexpr uint32_t kType = 90;

    explicit zEntSimpleObj(World::EntityHandleBase* handle) : zEnt(handle) {}

    // The model's render update when it needs one every frame or the object rides.
    void UpdateRender() override;
    // A carried prop updates its model again.
    bool DrivePrep(World::xOGEntity* driver) override;
    // The entity's state, then its model's rotation, its first body's velocity
    // and its animation player's first layer.
    void DumpState(System::JsonWriter& json) const override;

    const Sext::xSimpleObjAsset& SimpleAsset() const;

    uint32_t sflags = 0;
    uint32_t orientRef = 0; // the asset's 1-based viewport number - 1
    float settleTimer = 0;  // seconds left before a dynamic body is put to sleep
    zDestructible* destructible = nullptr;
    zTransparentHelper TransparentHelper;
    zSoundSourcesPhysics soundSourcesPhysics;
    int textureNum = 0;
};

void zEntSimpleObj_Init(zEntSimpleObj* ent, Sext::xSimpleObjAsset* asset, bool candestroy, bool);
void zEntSimpleObj_Setup(zEntSimpleObj* ent);
void zEntSimpleObj_Reset(zEntSimpleObj* ent, xScene* scene);
void zEntSimpleObj_DebugReset(zEntSimpleObj* ent, xScene* scene);
void zEntSimpleObj_Update(zEntSimpleObj* ent, xScene* scene, float dt);
void zEntSimpleObj_SetOrientation(zEntSimpleObj* ent, SimpObjOrientationType type);
int zEntSimpleObjEventCB(xBase* from, xBase* to, uint32_t toEvent, Sext::EventAny* genericParams);

// The scene's passes over its simple objects: once after set-up (static props
// marked and posed once), every frame, and at scene exit.
void zEntSimpleObj_MgrInit();
void zEntSimpleObj_MgrCustomUpdate(zScene* scene, float dt);
void zEntSimpleObj_SceneExit();

// The simple objects' set-up kind, saver, manager duties, camera fade and
// contact sounds.
void zEntSimpleObjInstallSceneServices();
// The set-up kind, saver, camera fade and contact sounds taken out (the duties stay: the
// scene's duties are saved and restored whole, zSceneSaveDuties).
void zEntSimpleObjRemoveSceneServices();
