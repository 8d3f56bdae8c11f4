// The camera tweaks' global step, which the viewport camera manager runs each
// frame and at its reset. The tweaks are not built yet: it changes nothing.
#pragma once

// dt in seconds.
void zCameraTweakGlobal_Update(float dt);
