// The player constrainer: the players' centre, the bounds test, the camera
// corrections and the character proxy's planes.
#include "Game/Cameras/zPlayerConstrainer.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Game/Cameras/xCam.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Platform/Physics/hkpSimplexSolver.h"

#include <algorithm>
#include <cmath>

// Keeps the players and the shared camera together from both sides. One method gives the point to
// look at, the bounds test reports who has left a given camera's view, the two adjusting methods
// shift or turn a camera matrix handed in, and the proxy method holds a player back instead by
// passing planes to the physics solver. The wall distances and the tether ratio are static, so a
// new value reaches the bounds test, the camera shift and the player planes at their next call.
// Centre and planes are worked out from viewport 0's camera group.
float zPlayerConstrainer::sNearWall = 5.0f;
float zPlayerConstrainer::sFarWall = 30.0f;
float zPlayerConstrainer::sTetherRatio = 0.6f;
// Starts at the origin, which is what GetPlayerCenter answers with nobody active until a centre of
// several players has been stored.
xVec3 zPlayerConstrainer::lastGoodPlayerCenter = {0.0f, 0.0f, 0.0f};

namespace {

constexpr int kPlayerSlots = 4;
// Lies outside every angle (0 to pi) and cosine compared here, so it serves as the start value of
// a minimum, negated as that of a maximum, and as the answer for no correction.
constexpr float kNoAngle = 99.0f;

// A player of the list that the cameras keep in view: not hidden, not ignored.
bool IsActive(int player)
{
    const zPlayerQueries& players = zPlayers();
    return players.Player(player) && !players.IsHidden(player) && !players.IsCameraIgnored(player);
}

// The player's model position at its last good height.
xVec3 PlayerPosition(int player)
{
    xVec3 p{};
    zPlayers().ModelPosition(player, p);
    p.y = zPlayers().LastGoodY(player);
    return p;
}

xVec3 Horizontal(const xVec3& v)
{
    xVec3 h = {v.x, 0.0f, v.z};
    h.NormalizeSafe();
    return h;
}

xVec3 Rotated(const xVec3& v, const xVec3& axis, float angle)
{
    xVec3 out;
    xVec3RotateOnAxis(&out, &v, &axis, angle);
    return out;
}

// v reflected in the unit axis: 2 (axis.v) axis - v.
xVec3 Reflected(const xVec3& v, const xVec3& axis)
{
    xVec3 out;
    xVec3Reflect(&out, &v, &axis);
    return out;
}

// The share of the screen's width the view's side planes take: fixed from the
// first use on.
float WidthScale()
{
    return zViewportIsWidescreen() ? 0.88f : 0.72f;
}

// The correction that brings every angle a between max and min into [pi/2 - span,
// pi/2] (kNoAngle when they are in it already).
float AngleCorrection(float lo, float hi, float span)
{
    // The result is the amount by which the angles have to drop. With span 1.0 and angles from 0.4
    // to 1.8 the range of 1.4 cannot fit, so 0.229 - 0.2 = 0.029 is returned, which leaves 0.2
    // sticking out at either end.
    const float range = hi - lo;
    if (range > span)
        return (hi - PI / 2) - (range - span) / 2;
    if (hi > PI / 2)
        return hi - PI / 2;
    // Angles that are too small give a negative result, a turn the other way: span 1.0 and lo 0.5
    // give 0.5 - 1.571 + 1.0 = -0.071.
    if (lo < PI / 2 - span)
        return (lo - PI / 2) + span;
    return kNoAngle;
}

const xCamGroup& ViewportZeroGroup()
{
    return zViewportGetCamera(0).camGroup;
}

} // namespace

// --- Bounds ---------------------------------------------------------------------------

void zPlayerConstrainer::OOBExtent::init()
{
    flags = 0;
    nearFarDist = 0.0f;
    sideDist = 0.0f;
    position = {0.0f, 0.0f, 0.0f};
    depen = {0.0f, 0.0f, 0.0f};
    magDepen = 0.0f;
    leftXMargin = 1e38f;
    rightXMargin = 1e38f;
}

bool zPlayerConstrainer::OOBExtent::CalcDepen(float& margin, const xMat4x3& m, const xVec3& d, const xVec3& n,
                                              uint32_t flags)
{
    // Measures the player's edge and not its centre: a d.n of 1.0 leaves 0.35 of room, while 0.5
    // gives -0.15 and counts as outside.
    const float s = d.dot(n) - kPlayerRadius;
    if (s >= 0.0f)
    {
        // Here kFar is a request by the caller, not a finding. Without it a player inside the
        // plane leaves the margin untouched, so the 1e38 set by init stays and has no effect on
        // the minimum in PlayersOOB.
        if (flags & kFar)
            margin = std::fabs(m.left.dot(n) * s);
        return false;
    }
    margin = 0.0f;
    return true;
}

uint32_t zPlayerConstrainer::PositionOOB(OOBExtent& ext, const xMat4x3& m, float fov, const xVec3&,
                                         const xVec3& position, uint32_t flags)
{
    xVec3 d = position - m.pos;
    d.y = 0.0f;
    const xVec3 at = Horizontal(m.at);
    ext.magDepen = 0.0f;
    uint32_t out = 0;
    // The far limit is a circle around the camera: with the wall at 30 a player's centre may be up
    // to 29.35 away in any horizontal direction.
    const float far = sFarWall - kPlayerRadius;
    if (d.length2() > far * far)
    {
        out |= kFar;
        ext.nearFarDist = d.length() - far;
    }
    // The near limit is measured along the view axis instead, so with the wall at 5 a centre less
    // than 5.65 ahead is too near, and so is everyone behind the camera.
    const float ahead = at.dot(d) - kPlayerRadius;
    if (ahead < sNearWall)
    {
        out |= kNear;
        // Someone far behind the camera breaks both limits; both flags are then set and this
        // distance replaces the far one.
        ext.nearFarDist = sNearWall - ahead;
    }
    // The side planes: the right axis turned by half the field of view, and its
    // mirror image in the right axis.
    const xVec3 k = Rotated(m.left, m.up, fov / 2);
    if (OOBExtent::CalcDepen(ext.leftXMargin, m, d, k * -1.0f, flags))
        out |= kLeft;
    if (OOBExtent::CalcDepen(ext.rightXMargin, m, d, Reflected(k, m.left), flags))
        out |= kRight;
    ext.flags = out;
    if (out)
        ext.position = position;
    return out;
}

uint32_t zPlayerConstrainer::PlayersOOB(OOBExtent& ext, const xCam& cam, const xVec3& v, uint32_t flags)
{
    ext.init();
    uint32_t all = 0;
    const zPlayerQueries& players = zPlayers();
    for (int player = 0; player < kPlayerSlots; ++player)
    {
        // The camera's focus decides who is tested, not IsActive, so this set of players can
        // differ from the one behind the centre and the adjustments.
        if (!players.Player(player) || !zCamIsCameraFocus(player))
            continue;
        xVec3 position{};
        players.ModelPosition(player, position);
        OOBExtent e;
        // The narrower angle moves each side plane in by 2 degrees, so a player is reported
        // shortly before reaching the edge of the real view.
        all |= PositionOOB(e, cam.coll_mat, cam.fov - 0.06981317f, v, position, flags);
        if (all)
        {
            if (ext.flags == 0 || e.magDepen > ext.magDepen)
            {
                ext.position = e.position;
                ext.depen = e.depen;
                ext.magDepen = e.magDepen;
            }
            if (all & (kNear | kFar))
                ext.nearFarDist = e.nearFarDist;
            if (all & (kLeft | kRight))
                ext.sideDist = e.sideDist;
            ext.flags |= all;
        }
        // Taken for players inside the view as well, so the extent ends up with the smallest room
        // left on each side.
        ext.leftXMargin = std::min(ext.leftXMargin, e.leftXMargin);
        ext.rightXMargin = std::min(ext.rightXMargin, e.rightXMargin);
    }
    return all;
}

// --- The players' centre ------------------------------------------------------------

xVec3 zPlayerConstrainer::GetPlayerCenter()
{
    int active[kPlayerSlots];
    int count = 0;
    for (int player = 0; player < kPlayerSlots; ++player)
    {
        if (IsActive(player))
            active[count++] = player;
    }
    if (count == 0)
        return lastGoodPlayerCenter;
    // A single player is answered directly and leaves lastGoodPlayerCenter as it was.
    if (count == 1)
        return PlayerPosition(active[0]);

    const xVec3 c = ViewportZeroGroup().mat.pos;
    xVec3 position[kPlayerSlots], direction[kPlayerSlots];
    for (int i = 0; i < count; ++i)
    {
        position[i] = PlayerPosition(active[i]);
        direction[i] = Horizontal(position[i] - c);
    }
    // The pair furthest apart in angle as seen from the camera; the first wins.
    float smallest = 99999.0f;
    int first = 0, second = 1;
    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count; ++j)
        {
            // Both directions are unit vectors in the ground plane, so the smallest dot product
            // marks the widest angle.
            const float dot = direction[i].dot(direction[j]);
            if (dot < smallest)
            {
                smallest = dot;
                first = i;
                second = j;
            }
        }
    }
    xVec3 bisector = direction[first] + direction[second];
    bisector.NormalizeSafe();
    float lowY = position[0].y, highY = position[0].y;
    float lowProj = 0.0f, highProj = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        lowY = std::min(lowY, position[i].y);
        highY = std::max(highY, position[i].y);
        xVec3 q = position[i] - c;
        q.y = 0.0f;
        const float proj = q.dot(bisector);
        lowProj = i == 0 ? proj : std::min(lowProj, proj);
        highProj = i == 0 ? proj : std::max(highProj, proj);
    }
    // A quarter of the way from the nearest to the furthest player along the bisector, which
    // favours those close to the camera: projections of 8 and 16 put the centre 10 units ahead.
    xVec3 center = c + bisector * (lowProj + 0.25f * (highProj - lowProj));
    center.y = 0.5f * (lowY + highY);
    lastGoodPlayerCenter = center;
    return center;
}

// --- Camera corrections -------------------------------------------------------------

void zPlayerConstrainer::AdjustCameraPosition(xMat4x3& m)
{
    // Forward is flattened, so both shifts below leave the camera's height alone.
    const xVec3 fwd = Horizontal(m.at);
    const xVec3 farPoint = m.pos + fwd * sFarWall;
    float lowest = kNoAngle, highest = -kNoAngle;
    int lowPlayer = -1, highPlayer = -1;
    for (int player = 0; player < kPlayerSlots; ++player)
    {
        if (!IsActive(player))
            continue;
        xVec3 toPlayer = PlayerPosition(player) - farPoint;
        toPlayer.NormalizeSafe();
        // The cosine is 1 for a player straight back towards the camera, 0 on the far plane and
        // negative beyond it. A player 2 units straight beyond has s = -1, and the camera moves
        // (0.01 + 1) * 2 = 2.02 units forward.
        const float s = -toPlayer.dot(fwd);
        if (s < lowest)
        {
            lowest = s;
            lowPlayer = player;
        }
        if (s > highest)
        {
            highest = s;
            highPlayer = player;
        }
    }
    if (lowPlayer < 0 || highPlayer < 0)
        return;
    // A player at or beyond the far point's plane pulls the camera forward.
    if (lowest < 0.01f)
        m.pos += fwd * ((0.01f - lowest) * (PlayerPosition(lowPlayer) - farPoint).length());
    // The nearest player pushes it back along fwd until it is sNearWall away:
    // the root of |d - t fwd| = sNearWall.
    const xVec3 d = PlayerPosition(highPlayer) - m.pos;
    // Measured after the forward shift. A player 3 units straight ahead with the near wall at 5
    // gives 3 - sqrt(25 - 9 + 9) = -2, so the camera backs off 2 units; a length of zero is left
    // out because the cosine divides by it.
    const float length = d.length();
    if (length < sNearWall && length > 0.0f)
    {
        const float c = fwd.dot(d) / length;
        m.pos += fwd * (length * c - std::sqrt(sNearWall * sNearWall - length * length + length * length * c * c));
    }
}

// Measures each active player's angle to the normals of one side plane and of the top plane, then
// turns by the smallest amount that brings the extremes into the view. With nobody active the
// start values pass through AngleCorrection as kNoAngle and the matrix stays as it is.
void zPlayerConstrainer::AdjustCameraMatrix(xMat4x3& m)
{
    static const float fov_wscale = WidthScale();
    const float f = 0.9f * ViewportZeroGroup().fov;
    const float width = f * fov_wscale;
    const float height = 0.57f * f;
    const xVec3 side = Rotated(m.left, m.up, width / 2) * -1.0f;
    const xVec3 top = Rotated(m.up, m.left, height / 2);
    float lo1 = kNoAngle, hi1 = -kNoAngle, lo2 = kNoAngle, hi2 = -kNoAngle;
    for (int player = 0; player < kPlayerSlots; ++player)
    {
        if (!IsActive(player))
            continue;
        xVec3 u = PlayerPosition(player) - m.pos;
        u.NormalizeSafe();
        const float a1 = xacos(u.dot(side)), a2 = xacos(u.dot(top));
        lo1 = std::min(lo1, a1);
        hi1 = std::max(hi1, a1);
        lo2 = std::min(lo2, a2);
        hi2 = std::max(hi2, a2);
    }
    const float yaw = AngleCorrection(lo1, hi1, width);
    if (yaw < kNoAngle - 1.0f)
    {
        // at and left turn together about up, which keeps the three axes at right angles; the
        // pitch below then uses the turned left as its axis.
        m.at = Rotated(m.at, m.up, yaw);
        m.left = Rotated(m.left, m.up, yaw);
    }
    const float pitch = AngleCorrection(lo2, hi2, height);
    if (pitch < kNoAngle - 1.0f)
    {
        m.at = Rotated(m.at, m.left, pitch);
        m.up = Rotated(m.up, m.left, pitch);
    }
}

// --- Character proxy ------------------------------------------------------------------

void zPlayerConstrainer::AddCharacterProxyConstrains(int player, hkpSimplexSolverInput& input)
{
    static const float fov_wscale = WidthScale();
    const zPlayerQueries& players = zPlayers();
    if (!players.Player(player) || players.IsHidden(player) || players.IsCameraIgnored(player) ||
        players.AutoMoving(player))
        return;
    const xCamGroup& group = ViewportZeroGroup();
    if (group.primary && (group.primary->flags & XCAM_DRIVING))
        return;
    const xMat4x3& M = group.mat;
    const xVec3 p = PlayerPosition(player);
    const xVec3 d = p - M.pos;
    const float F = group.fov;

    int added = 0;
    auto add = [&](const xVec3& normal) {
        // Seven tests follow (tether, two sides, top, bottom, near, far), which is just what
        // kMaxPlanes admits.
        if (added >= kMaxPlanes)
            return;
        hkpSurfaceConstraintInfo plane;
        plane.m_plane = hkVector4(normal.x, normal.y, normal.z);
        plane.m_plane.setW(-1.0f);
        plane.m_velocity = hkVector4(0, 0, 0);
        plane.m_staticFriction = 0.0f;
        plane.m_extraUpStaticFriction = 0.0f;
        plane.m_dynamicFriction = 1.0f;
        plane.m_priority = 2;
        input.m_constraints.push_back(plane);
        ++added;
    };

    // Tether: no further from the players' centre, seen from the camera, than
    // the tether's tangent allows.
    const xVec3 e = GetPlayerCenter() - M.pos;
    const float lengths = d.length() * e.length();
    if (lengths > 0.0f)
    {
        // Rounding can push the quotient slightly above 1, which would make the root below
        // negative. A cosine of 0.8 gives a tangent of 0.75 and, at a ratio of 0.6, a plane; 0.9
        // gives 0.48 and none.
        const float cosine = std::min(d.dot(e) / lengths, 1.0f);
        if (std::sqrt(1.0f - cosine * cosine) / cosine > sTetherRatio)
            add(Horizontal(GetPlayerCenter() - p));
    }
    // The sides of the view.
    const xVec3 side = Rotated(M.left, M.up, F * fov_wscale / 2) * -1.0f;
    // A negative product means the player is already outside, so a plane is added just for a side
    // that has been crossed. Its normal is flattened to push along the ground.
    if (d.dot(side) < 0.0f)
        add(Horizontal(side));
    const xVec3 otherSide = Reflected(side, M.at);
    if (d.dot(otherSide) < 0.0f)
        add(Horizontal(otherSide));
    // Top and bottom.
    const xVec3 top = Rotated(M.up, M.left, 0.57f * F / 2);
    if (d.dot(top) < 0.0f)
        add(Horizontal(top));
    const xVec3 bottom = Reflected(top, M.at);
    if (d.dot(bottom) < 0.0f)
        add(Horizontal(bottom));
    // Near and far walls.
    if (d.length() < sNearWall)
        add(Horizontal(d));
    // The far wall is a flat plane across the view here, unlike the circle PositionOOB tests.
    const xVec3 g = Horizontal(M.at);
    if ((p - (M.pos + g * sFarWall)).dot(g * -1.0f) < 0.0f)
        add(g * -1.0f);
}
