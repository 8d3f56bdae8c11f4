// Move-point networks in the scene's lifecycle: linked once all objects of the
// scene exist.
#pragma once

struct zScene;

// Links every move point of the scene into its network: the children of all
// points, then their parents, then the runs of Bezier control points, then the
// runs' curves.
void xSceneMovePointSetup(zScene* scene);
// Installs the move-point duty of the scene steps (at start-up).
void zMovePointInstallSceneDuties();
