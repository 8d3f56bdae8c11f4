// The split-screen viewports: their render viewports in the main screen view,
// the layouts for one, two and four players, the cameras they drive, and the
// projection of points between the world and a viewport's screen.
#include "Game/Frame/zViewport.h"

#include "Core/x/xGameServices.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/View.h"
#include "Engine/Scaleform/SFWrap.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"

namespace zViewportNS {

// Viewports are used from index 0 upwards: the first splitscreenCount entries make up the split
// screen, while the rest stay configured but switched off. Most functions below index this array
// directly, so their viewport number has to be 0 to 3.
zViewport viewports[kViewportCount];
Graphics::Viewport ViewportFullUI{Graphics::Viewport::VIEWPORT_UI};
// Zero until the first zViewportSetSplitScreenMode call, so until then zViewportUpdate and the
// functions that disable and enable the split screens loop over nothing.
int splitscreenCount = 0;
eSplitScreenOrientation splitscreenOrientation = HORIZONTAL;
// While this is set, zViewportSetSplitScreenMode still stores a new count and new corners but
// switches no viewport on; zViewportEnableSplitScreens does that later.
bool splitscreenDisabled = false;

} // namespace zViewportNS

namespace {

// A user-interface viewport: an orthographic 720 x 720 picture seen from 2000
// units in front of the screen plane, drawn in front of every 3D viewport (the
// first sixteenth of the depth range).
void zViewportInitUI(Graphics::Viewport& viewport, uint16_t visibleMask)
{
    viewport.Create();
    viewport.zmin = 0.0f;
    viewport.zmax = 0.0625f;
    viewport.projMode = Graphics::Viewport::PROJ_ORTHO;
    // The far distance is 0.001 more than the camera's 2000.001 units from the plane z = 0, so
    // things lying exactly on that plane fall just inside the clip range.
    viewport.SetProjectionZ(720.0f, 720.0f, 0.0f, 2000.002f);
    viewport.visibleMask = visibleMask;
    // Half a turn about the y axis, so the camera at positive z looks back along negative z
    // towards the screen plane.
    viewport.SetCameraMatrix(Math::Matrix43(-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 2000.001f));
}

// A 3D viewport until a camera takes it over: a 45-degree 4:3 perspective from
// (-4, 0, -4) towards the origin, behind the user interface in depth.
void zViewportInit3D(Graphics::Viewport& viewport, int i)
{
    viewport.Create();
    viewport.zmin = 0.0625f;
    viewport.zmax = 1.0f;
    Math::Matrix43 camera;
    // The offset (4, 0, 4) has length sqrt(32), about 5.657, so scaling by k gives the unit
    // direction (0.707, 0, 0.707).
    const float k = 1.0f / Math::sqrt(32.0f);
    camera.MakeLookInternal(2, Math::Vector(4 * k, 0, 4 * k), 1, Math::Vector(0, 1, 0));
    camera.SetPos(-4, 0, -4);
    viewport.SetCameraMatrix(camera);
    // Off until zViewportSetSplitScreenMode brings the viewport into use.
    viewport.SetRendering(false);
    // Each 3D viewport adds a bit of its own, 8 to 11, to the default mask; viewport 2 gets 1 <<
    // 10, or 0x400. The user-interface viewports take bits 4 to 7 in zViewportInit, so the two
    // ranges do not overlap.
    viewport.visibleMask = static_cast<uint16_t>((1 << (8 + i)) | Graphics::Viewport::VISIBILITY_MASK_DEFAULT);
    viewport.wiiRGBA6 = true;
}

// Keeps isActive in step with the two render viewports. zViewportUpdate tests that flag, so
// switching a viewport off also stops its camera's updates.
void zViewportSetRendering(zViewport& viewport, bool on)
{
    viewport.viewport3D.SetRendering(on);
    viewport.viewportUI.SetRendering(on);
    viewport.isActive = on;
}

// Both render viewports get the same rectangle, which keeps a part's user interface over its own
// 3D picture.
void zViewportSetCorners(zViewport& viewport, float x0, float y0, float x1, float y1)
{
    viewport.viewport3D.SetRelativeCorner(x0, y0, x1, y1);
    viewport.viewportUI.SetRelativeCorner(x0, y0, x1, y1);
}

// The relative corners of each layout, (x0, y0, x1, y1) per viewport in use.
struct zViewportLayout
{
    int count;
    // When true, the orientation is ignored in the search: a full screen and a two by two grid are
    // the same either way.
    bool anyOrientation;
    eSplitScreenOrientation orientation;
    float corners[zViewportNS::kViewportCount][4];
};

// Corners are fractions of the screen. Two HORIZONTAL viewports split y at 0.5 and keep the full
// width; two VERTICAL ones split x instead. With four, the index runs along x first: viewports 0
// and 1 share y from 0 to 0.5, and 2 and 3 share the rest.
constexpr zViewportLayout kZViewportLayouts[] = {
    {1, true, HORIZONTAL, {{0, 0, 1, 1}}},
    {2, false, HORIZONTAL, {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 1}}},
    {2, false, VERTICAL, {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}}},
    {4, true, HORIZONTAL, {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}}},
};

// Gives null for a count that has no row, such as 0 or 3, and the caller then leaves the corners
// alone.
const zViewportLayout* zViewportFindLayout(int count, eSplitScreenOrientation orientation)
{
    for (const zViewportLayout& layout : kZViewportLayouts)
    {
        if (layout.count == count && (layout.anyOrientation || layout.orientation == orientation))
            return &layout;
    }
    return nullptr;
}

// Viewport i's option, or every viewport's for a negative i.
void zViewportSetOption(int i, bool zViewport::*option, bool value)
{
    // The member pointer lets one loop serve both inversion options. The sign of i is tested
    // first, so a negative i is never used as an index.
    for (zViewport& viewport : zViewportNS::viewports)
    {
        if (i < 0 || &viewport == &zViewportNS::viewports[i])
            viewport.*option = value;
    }
}

} // namespace

void zViewportInit(Graphics::ScreenView& view)
{
    zViewportInitUI(zViewportNS::ViewportFullUI, Graphics::Viewport::VISIBILITY_MASK_UI);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        Graphics::Viewport& ui = zViewportNS::viewports[i].viewportUI;
        zViewportInitUI(ui, static_cast<uint16_t>(1 << (4 + i)));
        ui.SetRendering(false);
    }
    // Viewport 0 starts out covering the whole screen; the other three get their corners when a
    // layout that uses them is chosen.
    zViewportNS::viewports[0].viewportUI.SetRelativeCorner(0, 0, 1, 1);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        zViewportInit3D(zViewportNS::viewports[i].viewport3D, i);
    zViewportNS::viewports[0].viewport3D.SetRelativeCorner(0, 0, 1, 1);

    for (zViewport& viewport : zViewportNS::viewports)
        view.AddViewport(&viewport.viewport3D);
    for (zViewport& viewport : zViewportNS::viewports)
        view.AddViewport(&viewport.viewportUI);
    view.AddViewport(&zViewportNS::ViewportFullUI);

    // The picture's pixels are wider than tall on a 16:9 television, narrower on 4:3.
    const float pixelAspect = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 1.2666667f : 0.95f;
    // The two aspect values differ by a factor of 4/3, which is 16:9 divided by 4:3: 0.95 * 4/3 =
    // 1.2667. The setting is read once here, so a later change takes effect only when this
    // function runs again.
    zViewportNS::ViewportFullUI.pixel_aspect = pixelAspect;
    for (zViewport& viewport : zViewportNS::viewports)
    {
        viewport.viewportUI.pixel_aspect = pixelAspect;
        viewport.viewport3D.pixel_aspect = pixelAspect;
        float width = 0.0f, height = 0.0f;
        // The angle is in radians: 0.785398 is 45 degrees.
        Graphics::Viewport::ConvertFovyAspectToWidthHeight(width, height, 0.785398f, 4.0f / 3.0f);
        viewport.viewport3D.projMode = Graphics::Viewport::PROJ_PERSP;
        viewport.viewport3D.SetProjectionZ(width, height, 0.01f, 300.0f);
    }

    // The flag outlives the call, so running the initialisation again does not repeat the report.
    static bool reported = false;
    if (!reported && zCamServicesStandIn())
    {
        reported = true;
        System::ReportStandIn("cameras", "qx: the cameras are not built yet: the split-screen viewports keep their "
                                         "start-up cameras\n");
    }
}

void zViewportAttach()
{
    zViewportNS::ViewportFullUI.Attach();
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        zViewport& viewport = zViewportNS::viewports[i];
        viewport.viewportUI.Attach();
        viewport.viewport3D.Attach();
        // The group's index and viewport are filled in before AttachConsoleCamera runs. The
        // viewport pointer also serves as the sign that zViewportCameraPosition looks for before
        // it reads a position.
        viewport.zcam.camGroup.viewportIndex = i;
        viewport.zcam.camGroup.viewport = &viewport.viewport3D;
        viewport.zcam.AttachConsoleCamera();
    }
}

void zViewportAdd3DSceneCollider(Graphics::RenderSceneCollider& collider, int i)
{
    collider.AddViewport(&zViewportNS::viewports[i].viewport3D);
}

// The count and the corners are kept, so zViewportEnableSplitScreens can bring the same layout
// back. If the count goes from 1 to 2 in between, viewport 1 gets its corners but stays dark, and
// enabling then switches on both.
void zViewportDisableSplitScreens()
{
    for (int i = 0; i < zViewportNS::splitscreenCount; ++i)
        zViewportSetRendering(zViewportNS::viewports[i], false);
    zViewportNS::splitscreenDisabled = true;
}

void zViewportEnableSplitScreens()
{
    for (int i = 0; i < zViewportNS::splitscreenCount; ++i)
        zViewportSetRendering(zViewportNS::viewports[i], true);
    zViewportNS::splitscreenDisabled = false;
}

// Only the difference between the old and new counts is switched. Going from 4 to 2 turns off
// viewports 2 and 3 and gives 0 and 1 new corners; going from 1 to 4 turns on 1 to 3. A change of
// orientation alone just moves corners.
void zViewportSetSplitScreenMode(int count, eSplitScreenOrientation orientation)
{
    if (count < 0 || count > zViewportNS::kViewportCount)
    {
        OSReport("zViewport: a split screen of %d viewports is not possible; the layout stays\n", count);
        return;
    }
    const int current = zViewportNS::splitscreenCount;
    if (count == current && orientation == zViewportNS::splitscreenOrientation)
        return;
    for (int i = count; i < current; ++i)
        zViewportSetRendering(zViewportNS::viewports[i], false);
    // Counts without a layout (3) keep the corners they had.
    if (const zViewportLayout* layout = zViewportFindLayout(count, orientation))
    {
        for (int i = 0; i < count; ++i)
        {
            const float* c = layout->corners[i];
            zViewportSetCorners(zViewportNS::viewports[i], c[0], c[1], c[2], c[3]);
        }
    }
    if (!zViewportNS::splitscreenDisabled)
    {
        for (int i = current; i < count; ++i)
            zViewportSetRendering(zViewportNS::viewports[i], true);
    }
    zViewportNS::splitscreenCount = count;
    zViewportNS::splitscreenOrientation = orientation;
    // Comes last, when the corners, the rendering flags, the count and the orientation all
    // describe the new layout.
    Scaleform::SFWrap_RefreshViewports();
}

int zViewportGetActiveCount()
{
    return zViewportNS::splitscreenCount;
}

zCam& zViewportGetCamera(int i)
{
    return zViewportNS::viewports[i].zcam;
}

bool zViewportCameraPosition(int i, xVec3& position)
{
    // The range is tested before the array is indexed. On false, position is left as the caller
    // had it.
    if (i < 0 || i >= zViewportNS::kViewportCount || !zViewportNS::viewports[i].zcam.camGroup.viewport)
        return false;
    position = zViewportNS::viewports[i].zcam.camGroup.mat.pos;
    return true;
}

Graphics::Viewport* zViewportGet3DViewport(int i)
{
    return &zViewportNS::viewports[i].viewport3D;
}

Graphics::Viewport* zViewportGetUIViewport(int i)
{
    return &zViewportNS::viewports[i].viewportUI;
}

bool zViewportGetIsActive(int i)
{
    return zViewportNS::viewports[i].isActive;
}

void zViewportAddPlayer(int i, int player)
{
    zViewportNS::viewports[i].zcam.AddPlayerTarget(player);
}

void zViewportRemovePlayer(int i, int player)
{
    zViewportNS::viewports[i].zcam.RemovePlayerTarget(player);
}

int zViewportGetNextPlayer(int i, int after)
{
    const zPlayerQueries& players = zPlayers();
    // Player numbers share the limit of four with the viewports. An `after` of -1 starts at player
    // 0, and an `after` of 3 starts past the end and gives -1, which ends a caller's loop.
    for (int player = after < 0 ? 0 : after + 1; player < zViewportNS::kViewportCount; ++player)
    {
        // Existence is tested first, so the other two questions are asked only about a player who
        // is there.
        if (players.Player(player) && !players.IsHidden(player) && players.ViewportIndex(player) == i)
            return player;
    }
    return -1;
}

bool zViewportIsAnyCheating(int i)
{
    // Walks the viewport's players by feeding each result back in as `after`. Hidden players are
    // skipped by that search, so their cheat mode does not count.
    for (int player = zViewportGetNextPlayer(i, -1); player >= 0; player = zViewportGetNextPlayer(i, player))
    {
        if (zPlayers().CheatMode(player))
            return true;
    }
    return false;
}

void zViewportSceneEnter(zScene& scene)
{
    // Covers all four cameras whatever the current count, so a viewport that comes into use in the
    // middle of a scene has had its camera entered too.
    for (zViewport& viewport : zViewportNS::viewports)
        viewport.zcam.SceneEnter(scene);
}

void zViewportSceneExit()
{
    for (zViewport& viewport : zViewportNS::viewports)
        viewport.zcam.SceneExit();
}

void zViewportSceneSetup()
{
    for (zViewport& viewport : zViewportNS::viewports)
        viewport.zcam.zCamSceneSetup();
    zCamPoolBase::StopAllPools();
}

void zViewportReset()
{
    for (zViewport& viewport : zViewportNS::viewports)
        viewport.zcam.zCamReset(true);
}

void zViewportUpdate(float dt)
{
    for (int i = 0; i < zViewportNS::splitscreenCount; ++i)
    {
        // The count stays unchanged while the split screens are disabled, so this flag is what
        // holds their cameras still.
        if (zViewportNS::viewports[i].isActive)
            zViewportNS::viewports[i].zcam.zCamUpdate(dt);
    }
}

bool zViewportGetInvertCameraControlVertical(int i)
{
    return zViewportNS::viewports[i].invertCameraControlVertical;
}

bool zViewportGetInvertCameraControlHorizontal(int i)
{
    return zViewportNS::viewports[i].invertCameraControlHorizontal;
}

void zViewportSetInvertCameraControlVertical(int i, bool invert)
{
    zViewportSetOption(i, &zViewport::invertCameraControlVertical, invert);
}

void zViewportSetInvertCameraControlHorizontal(int i, bool invert)
{
    zViewportSetOption(i, &zViewport::invertCameraControlHorizontal, invert);
}

// Works from the camera group's current matrix rather than the one last set on the viewport. As a
// side effect the viewport's camera matrix and its computed matrices are replaced.
bool zViewportWorldToScreen(int i, const xVec3& point, xVec2& screen, float& inverse, bool)
{
    Graphics::Viewport& viewport = zViewportNS::viewports[i].viewport3D;
    Math::Matrix43 camera;
    xMat4x3ToNGMatrix(camera, &zViewportNS::viewports[i].zcam.camGroup.mat);
    viewport.SetCameraMatrix(camera);
    viewport.ComputeCameraAndProjectionMatrix();

    Math::Vector4 h;
    Graphics::Mul(h, Math::Vector4(point.x, point.y, point.z, 1.0f), viewport.viewMat[0]);
    const float w = h.w();
    // The point lies in the camera's own plane and has no projection; screen is not written in
    // this case.
    if (w == 0.0f)
    {
        inverse = 1e38f;
        return false;
    }
    inverse = 1.0f / w;
    screen.assign(h.x() * inverse, h.y() * inverse);
    if (w < 0.0f)
    {
        // Behind the camera the division mirrors the point through the centre.
        screen.assign(-screen.x, -screen.y);
        return false;
    }
    // z / w runs from -1 at the near plane to 0 at the far plane.
    const float depth = h.z() * inverse + 1.0f;
    // A z / w of -0.25 gives 0.75 and passes, while 0.1 gives 1.1, beyond the far plane. Screen
    // and inverse are already filled in when this fails.
    if (depth < 0.0f || depth > 1.0f)
        return false;
    return screen.x >= -1.0f && screen.x <= 1.0f && screen.y >= -1.0f && screen.y <= 1.0f;
}

void zViewportScreenToWorldDir(int i, const xVec2& screen, xVec3& dir)
{
    // The projection is read as last computed; unlike zViewportWorldToScreen, this function does
    // not refresh it. Dividing by its x and y scales undoes the projection at distance 1: with an
    // x scale of 2, screen x 0.5 becomes local x -0.25.
    const Graphics::ViewMatrix& projection = zViewportNS::viewports[i].viewport3D.viewMat[1];
    // The camera's left axis points to the screen's left, hence -x.
    const xVec3 local = {-screen.x / projection.mat.v[0].x(), screen.y / projection.mat.v[1].y(), 1.0f};
    xVec3 world;
    // Only the rotation matters for a direction, so the camera's position plays no part. The
    // result still needs normalising, because the local vector is longer than 1 anywhere but at
    // the screen's centre.
    xMat3x3RMulVec(&world, &zViewportNS::viewports[i].zcam.camGroup.mat, &local);
    xVec3Normalize(&dir, &world);
}

bool zViewportIsWidescreen()
{
    // The console's own aspect setting: the frame buffer's height over width
    // cannot tell, since the picture is stretched to 16:9 from the same buffer.
    return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
}
