// What the graphics host module offers the rest of the program: the picture
// on the screen written as a PNG file.
#pragma once

#include <string>

namespace System {

// Writes the picture the player sees now (black at the video mode's frame
// buffer size when none was ever shown) to `path` as a PNG; reports the file
// written or why it was not.
void WriteScreenshot(const std::string& path);

} // namespace System
