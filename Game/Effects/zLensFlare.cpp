// Lens flares: the sample ring, the budgeted visibility computation and the
// drawing of the spots.
#include "Game/Effects/zLensFlare.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xVec3.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Cameras/zCam.h"
#include "Game/Effects/zGradientCurve.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// Measures how visible each placed lens flare is in each split-screen viewport and draws its row
// of spots there. UpdateAll gathers the scene's flares and hands them to UpdateList, which runs
// ComputeLensFlare for each visible flare through Update, then Draw. The results travel through
// shownIn, the only per-flare state that Draw reads for position and alpha. Cameras, projection
// and ray tests go through one replaceable sight object. The ray count and the start index are
// shared by all flares, so the order of the steps in UpdateList matters.
int zLensFlareSpawnPt::numLensFlareRayCasts = 0;
uint32_t zLensFlareSpawnPt::startIndex = 0;

namespace {

constexpr float kFlareTwoPi = 2.0f * std::numbers::pi_v<float>;
// Ring points beyond this many are not made (the record's count is checked).
constexpr int32_t kFlareMaxRingPoints = 256;
// A spot without a size curve: this fraction of the viewport's height.
constexpr float kFlareDefaultSpotSize = 0.1f;
// The spots' depth in the user-interface view: behind the screen fades.
constexpr float kFlareSpotDepth = 1000.0f;
// The flag-word bit of an entity that hides what lies behind it (its visible bit).
constexpr uint8_t kFlareBlocksSight = 0x01;

Util::RTTID_CreateRegistration s_lensFlareCreate(
    "LensFlareSpawnPt", &xBaseCreateEntry<Sext::LensFlareSpawnPt, &zLensFlareSpawnPt::Create>);

// Gives 0 when the target is not a lens flare; HandleEvent itself gives 1 for any event, including
// those it ignores.
int LensFlareEventWrapper(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* flare = xBaseCast<zLensFlareSpawnPt>(to);
    return flare ? flare->HandleEvent(event) : 0;
}

// The game's viewports and physics world.
class FlareGameSight final : public zLensFlareSight
{
public:
    bool Active(int v) override { return zViewportGetIsActive(v); }
    const xMat4x3& Camera(int v) override { return zViewportGetCamera(v).camGroup.mat; }
    bool ToScreen(int v, const xVec3& point, xVec2& screen) override
    {
        float k = 0.0f;
        return zViewportWorldToScreen(v, point, screen, k, false);
    }
    bool Unblocked(const xVec3& from, const xVec3& to) override
    {
        // Takes all hits along the ray, not just the nearest: an invisible entity, or a body that
        // belongs to no entity, must not end the test, since something visible may still stand
        // behind it.
        hkpAllRayHitCollector collector;
        xHavok_TestRayAndCollectInSimWorld(hkVector4(from.x, from.y, from.z), hkVector4(to.x, to.y, to.z), collector);
        for (const hkpWorldRayCastOutput& hit : collector.getHits())
        {
            const xEnt* owner = xEntFromBase(xBaseFromHavok(hit.m_rootCollidable));
            if (owner && (owner->flags & kFlareBlocksSight))
                return false;
        }
        return true;
    }
};

FlareGameSight s_flareGameSight;
zLensFlareSight* s_flareSight = &s_flareGameSight;

// The points of the scene in scene order, kept between frames.
std::vector<zLensFlareSpawnPt*> s_flareList;

xVec3 FlareVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

} // namespace

void zLensFlareSpawnPt::SetSight(zLensFlareSight* sight)
{
    // Only the pointer is kept, so a sight passed in must outlive its use here.
    s_flareSight = sight ? sight : &s_flareGameSight;
}

zLensFlareSight& zLensFlareSpawnPt::Sight()
{
    return *s_flareSight;
}

World::Entity* zLensFlareSpawnPt::Create(World::EntityHandleBase* handle, Sext::LensFlareSpawnPt* asset)
{
    auto* flare = xBaseNew<zLensFlareSpawnPt>(handle);
    if (flare)
        flare->Init(asset);
    return flare;
}

zLensFlareSpawnPt::~zLensFlareSpawnPt()
{
    // The flare owns only these two arrays. The curves and the spots' entities were looked up in
    // Init and belong to others.
    delete[] points;
    delete[] spots;
}

void zLensFlareSpawnPt::Init(Sext::LensFlareSpawnPt* record)
{
    asset = record;
    xBaseInit(this, &record->base);
    eventFunc = LensFlareEventWrapper;
    linkArray = nullptr;
    alpha = 0.0f;
    screenPt = {};
    visible = true;

    numSpots = record->spots.size();
    spots = numSpots ? new sSpot[numSpots] : nullptr;
    World::EntityManager* manager = World::GetEntityManager();
    // Entities and curves are looked up once, here. One that cannot be found at this moment stays
    // null for the life of the flare.
    for (uint32_t i = 0; i < numSpots; ++i)
    {
        const Sext::LensFlareSpot& stored = record->spots[i];
        World::EntityHandleBase* handle = manager ? manager->FindHandle(stored.entity.Get()) : nullptr;
        // A spot without a usable entity keeps its place in the array: Draw skips it, but the
        // other spots keep their spacing because numSpots still counts it.
        spots[i].ent = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
        spots[i].sizeCurve = GradientCurve::zGradientCurve::Find(stored.sizeCurve.Get());
        spots[i].rotCurve = GradientCurve::zGradientCurve::Find(stored.rotCurve.Get());
    }

    int32_t ring = record->numPts.get();
    if (ring < 0 || ring > kFlareMaxRingPoints)
    {
        OSReport("lens flare %016llx: %d ring points is out of range (0 to %d); only its centre is sampled\n",
                 static_cast<unsigned long long>(id), ring, kFlareMaxRingPoints);
        ring = 0;
    }
    // Index 0 is the centre and the ring takes 1 to ring, so there is always at least one point to
    // sample. ComputeLensFlare relies on this when it reads points[0] and divides by numPoints.
    numPoints = uint32_t(ring) + 1;
    // The parentheses zero the array: until its first ray cast a point counts as hidden in each
    // viewport.
    points = new sPoint[numPoints]();
    const xVec3 centre = FlareVec(record->center);
    points[0].pos = centre;
    xMat3x3 rotation;
    xMat3x3Euler(&rotation, record->direction.yaw.get(), record->direction.pitch.get(), record->direction.roll.get());
    // The arm is perpendicular to the axis it is turned about, so the ring lies in the plane
    // facing along the record's direction, with the record's radius.
    xVec3 arm = rotation.left;
    arm *= record->radius.get();
    for (int32_t k = 1; k <= ring; ++k)
    {
        xVec3 turned;
        // The points are spread evenly over a full turn: with ring = 4 they stand at 0, 90, 180
        // and 270 degrees. For ring = 0 the loop does not run, so nothing is divided by zero.
        xVec3RotateOnAxis(&turned, &arm, &rotation.at, float(k - 1) * kFlareTwoPi / float(ring));
        points[k].pos = centre + turned;
    }
    alphaFalloffCurve = GradientCurve::zGradientCurve::Find(record->falloffCurve.Get());
}

int zLensFlareSpawnPt::HandleEvent(uint32_t event)
{
    if (event == eEventVisible)
        visible = true;
    else if (event == eEventInvisible)
        visible = false;
    return 1;
}

float zLensFlareSpawnPt::FalloffParameter(float distance, float falloffMin, float falloffMax)
{
    // Equal bounds would divide by nothing: a step at the bound instead.
    if (falloffMax == falloffMin)
        return distance < falloffMin ? 0.0f : 1.0f;
    // With bounds 10 and 50, a distance of 20 gives 0.25, 5 gives 0 and 80 gives 1.
    return std::clamp((distance - falloffMin) / (falloffMax - falloffMin), 0.0f, 1.0f);
}

// Tests run from cheap to dear: viewport, facing, falloff, then the samples. A flare rejected by
// one of the first three casts no rays and so spends nothing of the budget.
bool zLensFlareSpawnPt::ComputeLensFlare(int v, bool rayCast)
{
    zLensFlareSight& sight = Sight();
    if (!sight.Active(v))
        return false;
    const xMat4x3& camera = sight.Camera(v);
    const xVec3 d = points[0].pos - camera.pos;
    // Only the sign matters, so neither vector has to be normalized: a negative product means the
    // centre lies behind the camera.
    if (d.dot(camera.at) < 0.0f)
        return false;

    float f = 1.0f;
    if (alphaFalloffCurve)
    {
        f = alphaFalloffCurve->Evaluate(
            FalloffParameter(d.length(), asset->falloffMin.get(), asset->falloffMax.get()));
        if (f <= 0.003f)
            return false;
    }

    alpha = 0.0f;
    for (uint32_t i = 0; i < numPoints; ++i)
    {
        sPoint& point = points[i];
        xVec2 screen = {};
        // A point off the screen adds nothing, costs no ray and keeps its stored result for this
        // viewport.
        if (!sight.ToScreen(v, point.pos, screen))
            continue;
        if (rayCast)
        {
            ++numLensFlareRayCasts;
            // Results are stored per viewport because each camera sees the point from another
            // place. Frames without ray casts read the stored value just below.
            point.lastRayCastValue[v] = sight.Unblocked(camera.pos, point.pos);
        }
        if (!point.lastRayCastValue[v])
            continue;
        // With this type a single point in sight gives full strength. The points after it are not
        // tested, so their stored results stay as they were.
        if (asset->alphaType.get() == 1)
        {
            alpha = 1.0f;
            break;
        }
        // Each point weighs 1 / numPoints, hidden ones included, so the flare dims as more of the
        // ring is covered. Points near the screen's edge count less: of 5 points, one at (0.5,
        // -0.2) adds 0.2 * (1 - 0.5) = 0.1.
        alpha += (1.0f / float(numPoints)) * (1.0f - std::max(std::fabs(screen.x), std::fabs(screen.y)));
    }
    if (alpha < 0.00001f)
        return false;
    alpha *= f;
    // A flare whose centre is off the screen is not shown, even with ring
    // points in sight.
    return sight.ToScreen(v, points[0].pos, screenPt);
}

void zLensFlareSpawnPt::Update(float, bool rayCast)
{
    for (int v = kViewports - 1; v >= 0; --v)
    {
        // alpha and screenPt are single members reused for each viewport, so Show has to copy them
        // before the next pass overwrites them.
        if (ComputeLensFlare(v, rayCast))
            Show(v, screenPt, alpha);
        else
            shownIn[v].shown = false;
    }
}

void zLensFlareSpawnPt::Show(int v, const xVec2& at, float a)
{
    shownIn[v] = {true, at, a};
}

void zLensFlareSpawnPt::UpdateAll(float seconds)
{
    numLensFlareRayCasts = 0;
    // The list is rebuilt each frame, so no pointer to a flare that has since left the scene is
    // followed. Clearing keeps the vector's storage for reuse.
    s_flareList.clear();
    if (zScene* scene = globals.sceneCur)
        scene->ForEach<zLensFlareSpawnPt>(kType, [](zLensFlareSpawnPt* flare) { s_flareList.push_back(flare); });
    UpdateList(s_flareList.data(), uint32_t(s_flareList.size()), seconds);
}

void zLensFlareSpawnPt::UpdateList(zLensFlareSpawnPt* const* list, uint32_t n, float seconds)
{
    numLensFlareRayCasts = 0;
    if (n == 0)
        return;
    // The index may have run past the end last frame, or the list may have shrunk. The empty list
    // has already returned, so the modulo never divides by zero.
    startIndex %= n;
    // startIndex moves during the computation below; this copy keeps the visiting order fixed for
    // the whole call.
    const uint32_t first = startIndex;

    // The draw pass: each visible point with its previous result, in every
    // active viewport whose screen point is on the screen.
    for (uint32_t k = 0; k < n; ++k)
    {
        zLensFlareSpawnPt& flare = *list[(first + k) % n];
        // Cleared before the visibility check, so a flare that was switched off leaves nothing
        // marked as shown.
        flare.shownIn[0].shown = flare.shownIn[1].shown = flare.shownIn[2].shown = flare.shownIn[3].shown = false;
        if (!flare.visible)
            continue;
        for (int v = kViewports - 1; v >= 0; --v)
        {
            if (Sight().Active(v) && std::fabs(flare.screenPt.x) <= 1.0f && std::fabs(flare.screenPt.y) <= 1.0f)
                flare.Show(v, flare.screenPt, flare.alpha);
        }
    }

    // The computation: points cast rays until the budget is spent; the next
    // frame starts after the last one that did.
    bool rayCast = true;
    for (uint32_t k = 0; k < n; ++k)
    {
        zLensFlareSpawnPt& flare = *list[(first + k) % n];
        if (!flare.visible)
            continue;
        flare.Update(seconds, rayCast);
        if (rayCast)
        {
            // Example with 4 visible flares casting 3 rays each, starting at 1: flare 1 brings the
            // count to 3, flare 2 to 6, which reaches the budget of 5. Flares 3 and 0 then reuse
            // stored results, and the next frame starts at 3. The budget is checked between
            // flares, so one flare finishes all its rays even beyond it.
            ++startIndex;
            if (numLensFlareRayCasts >= kRayCastBudget)
                rayCast = false;
        }
    }

    // Drawing goes in plain list order, not the rotated one, so the order in which flares are
    // submitted does not change with startIndex.
    for (uint32_t k = 0; k < n; ++k)
        if (list[k]->visible)
            list[k]->Draw();
}

void zLensFlareSpawnPt::Draw() const
{
    Graphics::Scene* scene = World::WorldPrivate::primaryScene;
    if (!scene || numSpots == 0)
        return;
    for (int v = 0; v < kViewports; ++v)
    {
        const sShown& shown = shownIn[v];
        const Graphics::Viewport* ui = zViewportGetUIViewport(v);
        if (!shown.shown || shown.alpha <= 0.0f || !ui)
            continue;
        // Screen units to the user-interface view's: half its width and height;
        // a spot's size is a fraction of the viewport's height, so x takes the
        // rectangle's aspect.
        const float halfW = 0.5f * ui->width, halfH = 0.5f * ui->height;
        const float aspect = ui->rect.w > 0 && ui->rect.h > 0 ? float(ui->rect.h) / float(ui->rect.w) : 1.0f;
        // White fills the upper three bytes and alpha the lowest: an alpha of 0.5 gives
        // 0xFFFFFF7F.
        const uint32_t rgba = 0xFFFFFF00u | uint32_t(std::clamp(shown.alpha, 0.0f, 1.0f) * 255.0f);
        for (uint32_t i = 0; i < numSpots; ++i)
        {
            const sSpot& spot = spots[i];
            if (!spot.ent)
                continue;
            // Runs from 0 at the first spot to 1 at the last. A lone spot gets 0, which avoids a
            // division by zero and places it on the flare itself.
            const float t = numSpots > 1 ? float(i) / float(numSpots - 1) : 0.0f;
            const float size = spot.sizeCurve ? spot.sizeCurve->Evaluate(t) : kFlareDefaultSpotSize;
            const float turn = spot.rotCurve ? spot.rotCurve->Evaluate(t) * kFlareTwoPi : 0.0f;
            // Centre in screen units, corners turned in the height's units.
            const float cx = shown.screenPt.x * (1.0f - 2.0f * t), cy = shown.screenPt.y * (1.0f - 2.0f * t);
            // The corners lie at plus and minus size on a screen 2 units high, so an unturned spot
            // covers that fraction of the height: size 0.1 in a view 720 high reaches 36 either
            // way, 72 in all.
            const float c = std::cos(turn) * size, s = std::sin(turn) * size;
            const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            Graphics::Renderable3DTransform* xform = nullptr;
            World::ImmediateContext<Sext::ImmediateVertex> ctx(spot.ent, 0, 4, 2, 6, false, nullptr, &xform,
                                                               Graphics::PRIMTYPE_TRIANGLELIST);
            if (ctx.state == World::STATE_ERROR)
                continue;
            for (int k = 0; k < 4; ++k)
            {
                // Only the corner offset takes the aspect, after the turn; the centre is already
                // in screen units. Scaling before the turn would skew a rotated square.
                const float x = cx + (c * corner[k][0] - s * corner[k][1]) * aspect;
                const float y = cy + (s * corner[k][0] + c * corner[k][1]);
                ctx.verts[k].Assign(x * halfW, y * halfH, kFlareSpotDepth, rgba, 0.5f * (1.0f + corner[k][0]),
                                    0.5f * (1.0f - corner[k][1]));
            }
            // Two triangles share the edge between corners 1 and 2, both wound the same way.
            const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; ++k)
                ctx.indices[k] = indices[k];
            Graphics::Renderable3D* renderable = ctx.Commit();
            if (!renderable)
                continue;
            if (xform)
            {
                // The vertices already hold their final positions in the view, so the transform
                // must not move them.
                xform->worldMat = Math::_matIdentity;
                renderable->SetTransform(xform, true);
            }
            // Position and size were worked out for this one viewport, so the quad is limited to
            // that view's mask.
            renderable->SetViewportVisibleMask(uint16_t(ui->visibleMask));
            ctx.AddToScene(scene, renderable);
        }
    }
}

void zLensFlareSpawnPt::DumpState(System::JsonWriter& json) const
{
    json.Key("lensFlare");
    json.BeginObject();
    json.Key("visible");
    json.Bool(visible);
    json.Key("alpha");
    json.Float(alpha);
    json.Key("screenPt");
    json.BeginArray();
    json.Float(screenPt.x);
    json.Float(screenPt.y);
    json.EndArray();
    json.Key("viewports");
    json.BeginArray();
    // All four viewports are written, shown or not, so the place in the array is the viewport's
    // index. Hiding a flare clears only the flag: a hidden entry still holds the alpha and
    // position it was last shown with.
    for (const sShown& shown : shownIn)
    {
        json.BeginObject();
        json.Key("shown");
        json.Bool(shown.shown);
        json.Key("alpha");
        json.Float(shown.alpha);
        json.Key("screenPt");
        json.BeginArray();
        json.Float(shown.screenPt.x);
        json.Float(shown.screenPt.y);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}
