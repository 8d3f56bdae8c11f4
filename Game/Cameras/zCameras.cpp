// The cameras installed into the game frame.
#include "Game/Cameras/zCameras.h"

#include "Engine/System/StandInReport.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"

namespace {

class zCamerasFrame final : public zGameCameras
{
public:
    void TweakGlobalInit() override { zCameraTweakGlobal_Init(); }
    void RefreshPausedCamera() override { zViewportGetCamera(0).camGroup.RefreshRawCamera(false); }
    void SetConstrainerTether(float ratio) override { zPlayerConstrainer::SetTether(ratio); }
    void SetConstrainerNear(float nearWall) override { zPlayerConstrainer::SetConstraintsNear(nearWall); }
    void SetConstrainerFar(float farWall) override { zPlayerConstrainer::SetConstraintsFar(farWall); }
};

zCamerasFrame s_cameras;

} // namespace

void zCamerasInstall()
{
    g_game.cameras = &s_cameras;
    // Every scene starts with the constrainer's tether and walls at their defaults.
    zSceneInstallDuty(SCENE_DUTY_INIT_PLAYER_CONSTRAINER, SCENE_OWNER_CAMERAS, [](zScene*, float) {
        float nearWall = 0.0f, farWall = 0.0f;
        zPlayerConstrainer::GetDefaults(nearWall, farWall);
        zPlayerConstrainer::SetTether(0.6f);
        zPlayerConstrainer::SetConstraints(nearWall, farWall);
    });
    // The stack starts empty with each scene and again at each reset; the
    // curve tweaks find their curves and target objects at set-up.
    zSceneInstallDuty(SCENE_DUTY_START_CAMERA_TWEAKS, SCENE_OWNER_CAMERAS,
                      [](zScene*, float) { zCameraTweakGlobal_Reset(); });
    zSceneInstallDuty(SCENE_DUTY_RESET_CAMERA_TWEAKS, SCENE_OWNER_CAMERAS,
                      [](zScene*, float) { zCameraTweakGlobal_Reset(); });
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zCamTweakCurve::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (auto* curve = dynamic_cast<zCamTweakCurve*>(object))
                curve->Setup();
        };
    zCamPlacedInstallActivations();
    static bool reported = false;
    if (!reported)
    {
        reported = true;
        // The cameras are built: the start-up line does not name them, and
        // --verbose says which of their services stands in.
        System::ReportStandIn("", "qx: a drivable camera rides its platform outside the driven-link tree "
                                  "(its attach to the tree is not built yet)\n");
    }
}

void zCamerasRemove()
{
    g_game.cameras = g_gameStandIns.cameras;
    zSceneRemoveDuties(SCENE_OWNER_CAMERAS);
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zCamTweakCurve::kType))
        kind->setup = nullptr;
    zCamPlacedRemoveActivations();
    // The cameras go at the game's end, with the engine's memory: a viewport's
    // group must not keep pointing into it for a later engine's state dump.
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        zViewportGetCamera(i).camGroup.Forget();
}
