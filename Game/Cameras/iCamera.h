// The hand-over of a camera to the renderer: the camera's matrix and field of
// view go to one 3D render viewport, or to every 3D viewport of the screen
// view when the camera has none.
#pragma once

#include "Core/x/xMath3.h"

namespace Graphics {
class Viewport;
}

class iCamera
{
public:
    // With a viewport, the matrix goes to it at once.
    void SetViewport(Graphics::Viewport* viewport);
    void SetMatrix(const xMat4x3& m);
    // The twelve numbers of `frame` in order (left, up, at, position rows) to
    // the viewport's camera matrix.
    void UpdateMatrix();
    // fov in radians, the picture's vertical angle: the renderer's perspective
    // gets (2 atan(tan(fov / 2)), 0.75) as its (vertical angle, aspect), so the
    // picture's height spans 2 tan(fov / 2) at unit distance; its width follows
    // the viewport's shape.
    void SetFOV(float fov);

    Graphics::Viewport* camViewport = nullptr;
    float fov = 0.0f; // radians
    xMat4x3 frame = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
};
