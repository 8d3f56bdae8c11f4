// The pictures and state dumps that the host options --screenshot-frames and
// --dump-frames ask for at frames of play: the frames the game has played its
// scenes (the state dump's "game" "frames"), so that they fall at the same
// moment of a scene whatever the boot before it took.
#pragma once

#include <cstdint>

// Called once the game has counted `frame` frames of play: writes the picture
// on the screen and the state dump when their lists hold the frame.
void zFrameOutputsAfterFrame(uint32_t frame);
