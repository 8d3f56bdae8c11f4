// The move-point duty of the scene steps.
#include "Game/Entities/zMovePointScene.h"

#include "Core/x/xMovePoint.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"

void xSceneMovePointSetup(zScene* scene)
{
    // Each pass needs the previous one done for every point.
    scene->ForEach<xMovePoint>(xMovePoint::kType, [](xMovePoint* point) { point->SetupChildren(); });
    scene->ForEach<xMovePoint>(xMovePoint::kType, [](xMovePoint* point) { point->SetupParents(); });
    scene->ForEach<xMovePoint>(xMovePoint::kType, [](xMovePoint* point) { point->SplinePreSetup(); });
    scene->ForEach<xMovePoint>(xMovePoint::kType, [](xMovePoint* point) { point->SplineSetup(); });
}

void zMovePointInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_SETUP_MOVE_POINTS, SCENE_OWNER_ENTITIES,
                      [](zScene* scene, float) { xSceneMovePointSetup(scene); });
}
