// What the graphics host module offers the rest of the program: the picture
// on the screen written as a PNG file.
#pragma once

#include <string>

namespace System {

// Writes the picture the player sees now, at the shape the screen shows it
// (GX::ShownPicture; black when none was ever shown), to `path` as a PNG;
// reports the file written or why it was not. A run whose options ask for
// pictures as drawn (tests that check the frame buffer's own pixels) writes
// the frame buffer's picture unstretched.
void WriteScreenshot(const std::string& path);

} // namespace System
