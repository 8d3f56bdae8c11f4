// The camera tweaks' global step: nothing until the tweaks are built.
#include "Game/Cameras/zCameraTweak.h"

void zCameraTweakGlobal_Update(float) {}
