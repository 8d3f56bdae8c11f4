// The camera's hand-over to the renderer's viewports.
#include "Game/Cameras/iCamera.h"

#include "Engine/Graphics/View.h"
#include "Engine/Graphics/Viewport.h"
#include "Game/Frame/zMain.h"

#include <cmath>

namespace {

// f(viewport) for the camera's viewport, or for every 3D viewport of the
// screen view without one.
template <class F>
void ForEachTarget(Graphics::Viewport* own, F&& f)
{
    if (own)
    {
        f(*own);
        return;
    }
    Graphics::ScreenView* view = Graphics::HackGetScreenView();
    if (!view)
        return;
    const int count = view->GetViewportCount(Graphics::Viewport::VIEWPORT_3D);
    for (int i = 0; i < count; ++i)
    {
        if (Graphics::Viewport* viewport = view->GetViewport(Graphics::Viewport::VIEWPORT_3D, i))
            f(*viewport);
    }
}

} // namespace

void iCamera::SetViewport(Graphics::Viewport* viewport)
{
    camViewport = viewport;
    if (viewport)
        UpdateMatrix();
}

void iCamera::SetMatrix(const xMat4x3& m)
{
    frame = m;
    UpdateMatrix();
}

void iCamera::UpdateMatrix()
{
    Math::Matrix43 camera;
    xMat4x3ToNGMatrix(camera, &frame);
    ForEachTarget(camViewport, [&](Graphics::Viewport& viewport) { viewport.AmendCameraMatrix(camera); });
}

void iCamera::SetFOV(float fieldOfView)
{
    fov = fieldOfView;
    // k is the half-height of the picture at unit distance; the renderer takes
    // the vertical angle whose half-tangent that is, so the picture spans the
    // camera's own field of view.
    const float k = std::tan(fieldOfView / 2.0f) * 0.75f * 1.3333334f;
    const float fovy = 2.0f * std::atan(k);
    ForEachTarget(camViewport, [&](Graphics::Viewport& viewport) { viewport.AmendPerspProjection(fovy, 0.75f); });
}
