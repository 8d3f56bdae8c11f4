// Ledges and ledge grabs.
#include "Game/Players/zLedge.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Players/zCommonPlayer.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Interaction.h"

#include <cmath>
#include <numbers>

namespace {

// Builds ledges and grabs from their records, finds the ledge point nearest a player and decides
// whether the player can hang there. zLedge::Setup resolves the line or curve and remembers the
// driver's pose; queries are moved into that pose, answered there and moved back.
// zLedgeGrab::Setup links a grab to its ledge and copies the driver, so the ledge has to be set up
// first. A successful CanStart leaves the grab point in grabPos, which the context offer and the
// walk then read. Start ties the player to the driver and Stop releases it, with grabbingPlayer as
// the link between the two.
constexpr uint32_t kActionDoubleJump = 23;

// Setup does the real work later: until it has run, usable is false and CanStart refuses the
// ledge's grabs. asset points into the record itself, which is not copied.
World::Entity* CreateLedge(World::EntityHandleBase* handle, Sext::Ledge* asset)
{
    auto* ledge = xBaseNew<zLedge>(handle);
    if (!ledge)
        return nullptr;
    xBaseInit(ledge, &asset->base);
    ledge->asset = asset;
    // A ledge is not a zInteractionQV, so the shared interaction callback would not find it. The
    // lambda captures nothing, which lets it convert to a plain function pointer.
    ledge->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
        if (auto* self = xBaseCast<zLedge>(to))
            self->HandleEvent(from, event, params);
        return 0;
    };
    return ledge;
}

World::Entity* CreateLedgeGrab(World::EntityHandleBase* handle, Sext::LedgeGrab* asset)
{
    auto* grab = xBaseNew<zLedgeGrab>(handle);
    if (!grab)
        return nullptr;
    grab->Init(&asset->base);
    grab->asset = asset;
    grab->linkArray = &asset->EventLinksNew;
    return grab;
}

Util::RTTID_CreateRegistration s_ledgeCreate("Ledge", &xBaseCreateEntry<Sext::Ledge, &CreateLedge>);
Util::RTTID_CreateRegistration s_ledgeGrabCreate("LedgeGrab",
                                                 &xBaseCreateEntry<Sext::LedgeGrab, &CreateLedgeGrab>);

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The rotation of a model matrix: its rows made unit (a driver's model matrix
// may carry its scale).
xMat3x3 DriverRotation(const xMat3x3& m)
{
    // With the scale removed, the pose conversions below keep lengths: a point 3 units from a
    // driver of scale 2 is still 3 units away in the set-up pose. The arguments are the axes used
    // for a row that has no length.
    xMat3x3 r = m;
    r.left.safe_normalize(g_X3);
    r.up.safe_normalize(g_Y3);
    r.at.safe_normalize(g_Z3);
    return r;
}

} // namespace

// --- Ledge ----------------------------------------------------------------------------

void zLedge::Setup()
{
    // Everything is cleared first because a reload runs this again. The refusals below then return
    // with usable false and no driver left from before.
    usable = false;
    curveLedge = nullptr;
    driver = nullptr;
    lineLedge = xRay3{};
    if (!asset)
        return;

    // Only the two known types select a checked part of the record's union.
    if (asset->LedgeType.get() > kCurve)
    {
        OSReport("zLedge 0x%016llx: ledge type %u is neither a line nor a curve; the ledge is not used\n",
                 static_cast<unsigned long long>(id), asset->LedgeType.get());
        return;
    }
    // A line's end that is no finite number would put the grabbing hero there.
    if (!xRecordFinite("Ledge", id, *asset, "the ledge is not used"))
        return;
    ledgeType = asset->LedgeType.get();
    if (ledgeType == kCurve)
    {
        World::CurveEntity* curve = zInteractionFindCurve(asset->Curve.Curve.Get());
        if (curve)
        {
            curveLedge = curve;
            usable = true;
        }
        else
        {
            // A missing curve leaves a one-unit line along x through the origin.
            // The stored type stays as it is: the record's union still holds the
            // curve's uid, which a line's point list must never be read from.
            ledgeType = kLine;
            lineLedge = {{-0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f, 1.0f};
            usable = true;
        }
    }
    else
    {
        const auto& points = asset->Line.Points;
        // A missing point reads as the origin only for the moment; the size test below refuses
        // such a line.
        const xVec3 a = points.size() >= 1 ? Vec(points[0]) : xVec3{};
        const xVec3 b = points.size() >= 2 ? Vec(points[1]) : xVec3{};
        xVec3 dir = b - a;
        // Squares that overflow make the length infinite, which the test below refuses. Its
        // negated comparison also catches a length that is not a number.
        const float length = std::sqrt(dir.dot(dir));
        // A line needs two distinct ends: its direction and u divide by its length.
        if (points.size() < 2 || !(length > 0.0f) || !std::isfinite(length))
        {
            OSReport("zLedge 0x%016llx: a line ledge needs two distinct points (it has %u); the ledge is not "
                     "used\n",
                     static_cast<unsigned long long>(id), points.size());
            return;
        }
        dir *= 1.0f / length;
        // The points (1,0,0) and (5,0,0) give the unit x direction and a max_t of 4, so u 0.25
        // lies at x 2.
        lineLedge = {a, dir, 0.0f, length};
        usable = true;
    }

    if (asset->DriveType.get() == 1)
    {
        xBase* object = zSceneFindEntity(asset->DrivenByObject.DriverObject.Get());
        if (zNPC::IsNPCBase(object))
            driver = static_cast<zNPCBase*>(object)->npcEntity;
        else
            driver = xEntFromBase(object);
    }
    // A driver without a model has no pose to follow, so it is dropped and the ledge stays fixed.
    // The pose conversions rely on a kept driver having had a model here.
    if (const World::xOGModel* model = driver ? driver->Model() : nullptr)
    {
        // The record's points count as world positions at this moment. Whatever pose the driver
        // has now becomes the reference for later queries.
        original_matrix = DriverRotation(model->Mat);
        original_pos = model->Mat.pos;
    }
    else
        driver = nullptr;
}

void zLedge::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == zInteractionQV::kEventReset)
    {
        if (asset)
            xBaseReset(this, &asset->base);
    }
    else if (event == zInteractionQV::kEventReload)
    {
        // Setup runs even when no record is found, because it then clears the old geometry and
        // leaves the ledge unusable.
        asset = static_cast<const Sext::Ledge*>(zInteractionOwnBlob(this));
        if (asset)
            xBaseReset(this, &asset->base);
        Setup();
    }
}

// Needs a driver with a model, which FindClosestPoint checks. The offset from the driver is turned
// into the driver's own axes and then out again through the set-up axes. If the driver moved from
// the origin to (10,0,0) without turning, the point (12,1,0) becomes (2,1,0).
xVec3 zLedge::ToSetupPose(const xVec3& p) const
{
    const xMat4x3& now = driver->Model()->Mat;
    const xMat3x3 rotation = DriverRotation(now);
    const xVec3 d = p - now.pos;
    xVec3 local{}, out{};
    xMat3x3LMulVec(&local, &rotation, &d);
    xMat3x3RMulVec(&out, &original_matrix, &local);
    return original_pos + out;
}

// The exact reverse of ToSetupPose: in the same example a ledge point (2,2,0) comes back as
// (12,2,0).
xVec3 zLedge::FromSetupPose(const xVec3& p) const
{
    const xMat4x3& now = driver->Model()->Mat;
    const xVec3 d = p - original_pos;
    xVec3 local{}, out{};
    xMat3x3LMulVec(&local, &original_matrix, &d);
    const xMat3x3 rotation = DriverRotation(now);
    xMat3x3RMulVec(&out, &rotation, &local);
    return now.pos + out;
}

float zLedge::FindClosestPoint(const xVec3& point, xVec3& out, bool clamp) const
{
    const bool driven = driver && driver->Model();
    const xVec3 p = driven ? ToSetupPose(point) : point;
    float u = 0.0f;
    if (curveLedge)
    {
        float distance = 0.0f;
        out = curveLedge->ProjectPoint(Math::Vector3{{p.x, p.y, p.z}}, &u, &distance, -1.0f, -1.0f, -1.0f);
    }
    else if (lineLedge.max_t > 0.0f)
    {
        // Distance along the line divided by its length. Without clamp, u can leave 0 to 1 and the
        // point then lies on the line's extension.
        u = (p - lineLedge.origin).dot(lineLedge.dir) / lineLedge.max_t;
        if (clamp)
            u = u < zLedgeGrab::kMinU ? zLedgeGrab::kMinU : u > zLedgeGrab::kMaxU ? zLedgeGrab::kMaxU : u;
        out = lineLedge.origin + lineLedge.dir * (u * lineLedge.max_t);
    }
    else
        out = p;
    // Has to use the same condition as the conversion on the way in, or the result would be left
    // in the wrong pose.
    if (driven)
        out = FromSetupPose(out);
    return u;
}

void zLedge::GetDirectionAtU(float u, xVec3& dir, xVec3& groundDir) const
{
    if (curveLedge)
    {
        dir = curveLedge->spline->GetVelocity(u);
        dir.safe_normalize(g_X3);
    }
    else
        dir = lineLedge.dir;
    const bool reverse = asset && asset->ReverseDirection.get();
    // The cross product with the up axis makes the ground side horizontal. A ledge along +X gets
    // -Z, or +Z when reversed; a vertical ledge gives no side and takes the default +Z.
    groundDir = reverse ? xVec3::cross(dir, g_Y3) : xVec3::cross(g_Y3, dir);
    groundDir.safe_normalize(g_Z3);
    if (const World::xOGModel* model = driver ? driver->Model() : nullptr)
    {
        // Directions are only rotated, never shifted, so the driver's positions play no part here.
        for (xVec3* v : {&dir, &groundDir})
        {
            xVec3 local{};
            xMat3x3LMulVec(&local, &original_matrix, v);
            const xMat3x3 rotation = DriverRotation(model->Mat);
            xMat3x3RMulVec(v, &rotation, &local);
        }
    }
}

// --- Ledge grab -----------------------------------------------------------------------

bool zLedgeGrab::CanStart(zCommonPlayer* by)
{
    // Two enable flags are tested: the base test reads the base's alive, while alive here is the
    // grab's own. As long as starting is set, this returns before the lines that clear
    // grabbingPlayer, which Stop needs for the detach.
    if (!ledge || !ledge->IsUsable() || !zInteractionQV::CanStart(by) || !alive)
        return false;
    const uint32_t action = by->actionManager.GetCurrentActionID();
    const World::xOGModel* model = by->Model();
    if ((action != PLAYER_ACTION_JUMP && action != PLAYER_ACTION_FALL && action != kActionDoubleJump) || !model)
    {
        grabbingPlayer = nullptr;
        return false;
    }
    xVec3 test{}, closest{}, dir{}, groundDir{};
    by->GetInteractionTestPos(INTERACTION_TYPE_LEDGE_GRAB, test);
    const xVec3 at = model->Mat.at;
    // On a 4-unit line, a test point level with the line and 0.2 past its end has u 1.05. It is
    // clamped to 0.95, whose point is 0.4 away and still within reach. A curve's u is not clamped,
    // so there the range test below does the refusing.
    u = ledge->FindClosestPoint(test, closest, true);
    ledge->GetDirectionAtU(u, dir, groundDir);
    const xVec3 d = closest - test;
    const bool fits = u >= kMinU && u <= kMaxU && d.dot(d) <= kReach2 &&
                      groundDir.dotXZ(at) >= std::cos(std::numbers::pi_v<float> / 2.0f);
    if (!fits)
    {
        grabbingPlayer = nullptr;
        return false;
    }
    grabPos = closest;
    // For a ledge along +X and a player facing -Z the cross product points up, which gives true.
    leftIsNegative = xVec3::cross(dir, at).y >= 0.0f;
    return true;
}

void zLedgeGrab::Setup()
{
    ledge = nullptr;
    driver = nullptr;
    if (asset)
    {
        ledge = xBaseCast<zLedge>(zSceneFindEntity(asset->Ledge.Get()));
        // A grab without its ledge offers nothing.
        if (!ledge)
            OSReport("zLedgeGrab 0x%016llx: its ledge 0x%016llx is not in the scene; the grab offers nothing\n",
                     static_cast<unsigned long long>(id), static_cast<unsigned long long>(asset->Ledge.Get()));
    }
    // This copy is taken once, so a ledge set up again later does not pass a new driver on to the
    // grab by itself.
    if (ledge)
        driver = ledge->driver;
    Reset();
}

void zLedgeGrab::Reset()
{
    zInteractionQV::Reset();
    if (asset)
        xBaseReset(this, &asset->base);
    grabbingPlayer = nullptr;
    // The base Reset above sets only the base's alive; the grab's own flag hides it by name and
    // needs its own line.
    alive = true;
}

void zLedgeGrab::TimeStep(float)
{
    // Until the floor is touched, the skipped player is refused, so one that has just let go does
    // not catch the same ledge again while falling.
    if (thisPlayerSkipsMe && thisPlayerSkipsMe->IsFloorColliding())
    {
        thisPlayerSkipsMe = nullptr;
        grabbingPlayer = nullptr;
    }
}

void zLedgeGrab::Start(zCommonPlayer* by)
{
    zInteractionQV::Start(by);
    if (driver && by)
        driver->DriveAttach(by, 1, -1);
    grabbingPlayer = by;
}

void zLedgeGrab::Stop(zCommonPlayer*)
{
    starting = false;
    // The player to detach comes from grabbingPlayer, not from the argument, so it has to be read
    // before it is cleared.
    if (driver && grabbingPlayer)
        grabbingPlayer->DriveDetach();
    grabbingPlayer = nullptr;
}

void zLedgeGrab::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    // Handled here rather than in the base so that the grab's own flag changes. "Reset" takes the
    // default path, and the base's virtual call leads back to zLedgeGrab::Reset.
    case kEventInteractionEnable: alive = true; return;
    case kEventInteractionDisable: alive = false; return;
    case kEventReload:
        asset = static_cast<const Sext::LedgeGrab*>(FindOwnAsset());
        // The links lie inside the record, so the pointer has to follow the newly found asset or
        // be null with it.
        linkArray = asset ? &const_cast<Sext::LedgeGrab*>(asset)->EventLinksNew : nullptr;
        if (asset)
            xBaseReset(this, &asset->base);
        Setup();
        Reset();
        return;
    default: zInteractionQV::HandleEvent(from, event, params); return;
    }
}

void zLedgeGrab::GetStartPosition(zCommonPlayer*, xVec3& out)
{
    out = grabPos;
}

void zLedgeGrab::GetStartDirection(zCommonPlayer* by, xVec3& out)
{
    out = g_Z3;
    const World::xOGModel* model = by ? by->Model() : nullptr;
    if (!ledge || !model)
        return;
    xVec3 closest{}, dir{};
    // Measured afresh from the model's position, so the direction follows a driver that turns
    // during the walk. Here at is the ledge parameter, not a forward row.
    const float at = ledge->FindClosestPoint(model->Mat.pos, closest, true);
    ledge->GetDirectionAtU(at, dir, out);
}

void zLedgeGrab::ContextCheckForPresence(zCommonPlayer* by)
{
    // CanStart also fills grabPos, which the offer copies below, so it has to come first. With no
    // free entry in the pool the offer is simply left out.
    if (!CanStart(by))
        return;
    zQvContextAction* entry = by->actionManager.contextManager.GetFreePresence(by);
    if (!entry)
        return;
    entry->volumeType = CONTEXT_VOLUME_POINT;
    entry->volume.pos = grabPos;
    entry->uniqueActionId = GetID();
    entry->qvInteraction = this;
}

void zLedgeGrab::DumpState(System::JsonWriter& json) const
{
    json.Key("ledge");
    if (ledge)
        json.Hex(ledge->id);
    else
        json.Null();
    json.Key("grabPos");
    json.BeginArray();
    json.Float(grabPos.x);
    json.Float(grabPos.y);
    json.Float(grabPos.z);
    json.EndArray();
    json.Key("u");
    json.Float(u);
    json.Key("leftIsNegative");
    json.Bool(leftIsNegative);
    json.Key("alive");
    json.Bool(zInteractionQV::alive);
    json.Key("grabAlive");
    json.Bool(alive);
    json.Key("starting");
    json.Bool(starting);
}
