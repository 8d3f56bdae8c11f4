// The per-triangle callbacks of the receiver collision's clients: what each
// keeps of a triangle a collision k-d tree walk hands it, and when it asks
// the walk to stop (its table full, or its question answered).
#include "Engine/Graphics/ReceiverCollision.h"

#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Math/Collision.h"
#include "Platform/GX/GX.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>

namespace Graphics {

namespace {

// Decides, triangle by triangle, what a tree walk leaves behind for shadows and effect lights. The
// walk hands triangles to a client's Triangle method, which answers true to go on and false to
// stop. ReceiverTriangle brings the corners into the space of the test and forms an unnormalised
// normal with Cross3, on which the slope and height tests rest. Results gather in the client over
// many calls, so its counters, limits and bounds must be set before the first walk, and the effect
// light's geometry arrays before the walk of each renderable.
Math::Vector Cross3(const Math::Vector& a, const Math::Vector& b)
{
    return Math::Vector(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

Math::Vector Minus(const Math::Vector& a, const Math::Vector& b)
{
    return Math::Vector(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

Math::Vector3 Packed(const Math::Vector& v)
{
    return Math::Vector3{{v.x(), v.y(), v.z()}};
}

} // namespace

const Math::CollKDTree* StaticCollTree(const Renderable3D& renderable)
{
    const Geometry* geom = renderable.geom;
    if (!geom || geom->GetNodeType() != Node::T_StaticGeometry || !geom->builder ||
        geom->builder->GetNodeType() != Node::T_StaticBuilder)
        return nullptr;
    const Math::CollKDTree* tree = static_cast<const StaticBuilder*>(geom->builder)->GetCollTree();
    // An empty tree is reported as null too, so one null test tells a caller there is nothing to
    // collide with.
    return tree && tree->triangleCount.get() ? tree : nullptr;
}

bool RefBoxOverlaps(const RenderableSceneRef& ref, const BroadBound& box)
{
    const Math::Vector4& sphere = ref.boundSphere;
    for (int i = 0; i < 3; ++i)
    {
        // Tests the cube around the sphere, so a box near a cube corner can pass without touching
        // the sphere. Touching counts as overlap: centre 0 with radius 2 meets a box that starts
        // at 2.
        if (sphere.data[i] + sphere.w() < box.lower.data[i] || sphere.data[i] - sphere.w() > box.upper.data[i])
            return false;
    }
    return true;
}

BroadBound SegmentBox(const Math::Vector& a, const Math::Vector& b)
{
    BroadBound box;
    for (int i = 0; i < 3; ++i)
    {
        box.lower.data[i] = std::min(a.data[i], b.data[i]);
        box.upper.data[i] = std::max(a.data[i], b.data[i]);
    }
    box.lower.w() = box.upper.w() = 0.0f;
    return box;
}

// --- One triangle ---------------------------------------------------------------------------

ReceiverTriangle::ReceiverTriangle(const Math::CollKDTree::Triangle& triangle, const Math::Matrix43* toWorld)
{
    Math::CollKDTree::Corners(triangle, corner);
    // Without a matrix the corners stay as stored, which suits geometry already in the space of
    // the query.
    if (toWorld)
    {
        for (Math::Vector& c : corner)
            Math::Mul(c, Math::Vector(c), *toWorld);
    }
    // Taken from the transformed corners, so uneven scale needs no separate normal matrix. Its
    // length is twice the triangle's area, and a mirroring matrix flips its direction.
    n = Cross3(Minus(corner[1], corner[0]), Minus(corner[2], corner[0]));
}

ReceiverTriangle::ReceiverTriangle(const Math::Vector& a, const Math::Vector& b, const Math::Vector& c)
    : corner{a, b, c}
{
    n = Cross3(Minus(b, a), Minus(c, a));
}

// The first comparison carries the sign that squaring loses: without it a face looking straight
// down would pass as well as one looking up.
bool ReceiverTriangle::UpFacing() const
{
    // n.y / |n| >= cos without a square root: both sides are positive.
    return n.y() >= kMinUpY && n.y() * n.y() >= kMinUpCosine * kMinUpCosine * NormalLengthSqr();
}

float ReceiverTriangle::EdgeExcess(float x, float z) const
{
    // For edge P -> Q the function (Q.x - P.x)(z - P.z) - (Q.z - P.z)(x - P.x)
    // is negative inside a triangle whose normal points up.
    float most = -1e38f;
    // Each value is the distance from the edge times the edge's length. For corners (x, z) of (0,
    // 0), (0, 4), (4, 0), the point (1, 1) gives -4, -8, -4 and so -4, while (-1, 1) lies 1
    // outside an edge of length 4 and gives 4.
    for (int i = 0; i < 3; ++i)
    {
        const Math::Vector& p = corner[i];
        const Math::Vector& q = corner[(i + 1) % 3];
        most = std::max(most, (q.x() - p.x()) * (z - p.z()) - (q.z() - p.z()) * (x - p.x()));
    }
    return most;
}

// A sign of -1 serves triangles whose normal points down, where the edge values change sign. The
// slack is compared with distance times edge length, so it reaches further out along a short edge
// than along a long one.
bool ReceiverTriangle::Inside(float x, float z, float sign) const
{
    for (int i = 0; i < 3; ++i)
    {
        const Math::Vector& p = corner[i];
        const Math::Vector& q = corner[(i + 1) % 3];
        if (sign * ((q.x() - p.x()) * (z - p.z()) - (q.z() - p.z()) * (x - p.x())) > kEdgeSlack)
            return false;
    }
    return true;
}

float ReceiverTriangle::PlaneHeight(float x, float z) const
{
    const Math::Vector& a = corner[0];
    // Solves the plane equation for y, where the length of n cancels out. n.y must not be zero, so
    // callers reject steep faces first. With a = (0, 2, 0) and n = (-1, 1, 0), x = 3 gives 2 + 3 =
    // 5.
    return a.y() - (n.x() * (x - a.x()) + n.z() * (z - a.z())) / n.y();
}

float ReceiverTriangle::HighestY() const
{
    return std::max({corner[0].y(), corner[1].y(), corner[2].y()});
}

void FiveRayOffsets(float dx, float dz, float out[5][2])
{
    // Ray 0 is the centre. The order fixes which entry of polyRayDepth each ray fills.
    const float offsets[5][2] = {{0, 0}, {dx, 0}, {-dx, 0}, {0, dz}, {0, -dz}};
    std::copy(&offsets[0][0], &offsets[0][0] + 10, &out[0][0]);
}

// --- Projected-shadow caches ----------------------------------------------------------------

void ProjectShadowView::ShadowCache::ResetReceivers()
{
    polyCount = 0;
    entCount = entLast = 0;
    receiver[0] = nullptr;
    // The huge negative depth stands for a ray that has met no ground, and any real height
    // replaces it through max.
    std::fill(std::begin(polyRayDepth), std::end(polyRayDepth), -1e38f);
}

bool ProjectShadowView::ShadowCache::Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable)
{
    const ReceiverTriangle tri(triangle, &renderable.GetWorldMatrix());
    if (!Math::TriBoxOverlap(boundCenter, boundHalf, tri.corner[0], tri.corner[1], tri.corner[2]) || !tri.UpFacing())
        return true;
    float rays[5][2];
    FiveRayOffsets(boundQuarter.x(), boundQuarter.z(), rays);
    const float x = capsuleStart.x(), z = capsuleStart.z();
    // The rays are served before the table is checked for room, so the triangle that finds it full
    // still counts towards the ray depths.
    for (int i = 0; i < 5; ++i)
    {
        const float rx = x + rays[i][0], rz = z + rays[i][1];
        if (!tri.Inside(rx, rz))
            continue;
        const float height = tri.PlaneHeight(rx, rz);
        // Ground level with the top of the box or above it is ignored; below that, each ray keeps
        // the highest surface.
        if (height < bound.upper.y())
            polyRayDepth[i] = std::max(polyRayDepth[i], height);
    }
    if (polyCount >= kMaxPolys)
        return false;
    poly[polyCount] = {{Packed(tri.corner[0]), Packed(tri.corner[1]), Packed(tri.corner[2])}};
    // This is the height of the triangle's plane at the centre, taken even where the centre lies
    // outside the triangle itself.
    polyDepth[polyCount] = tri.PlaneHeight(x, z);
    ++polyCount;
    return true;
}

bool ProjectShadowView::ShadowCache_CapsuleNoRay::Triangle(const Math::CollKDTree::Triangle& triangle,
                                                           Renderable3D& renderable)
{
    const ReceiverTriangle tri(triangle, &renderable.GetWorldMatrix());
    if (!Math::TriBoxOverlap(boundCenter, boundHalf, tri.corner[0], tri.corner[1], tri.corner[2]))
        return true;
    // The highest corner counts even if it sticks out of the box, so the depth may lie above the
    // part that overlaps.
    const float top = tri.HighestY();
    // A walk covers one renderable, so comparing with the latest entry is enough to avoid
    // duplicates. This comes before the check for room so that the last receiver of a full table
    // can still raise its depth: tops of 2, 5 and 3 leave 5.
    if (entCount > 0 && receiver[entLast] == &renderable)
    {
        receiverDepth[entLast] = std::max(receiverDepth[entLast], top);
        return true;
    }
    if (entCount >= kMaxReceivers)
        return false;
    entLast = entCount++;
    receiver[entLast] = &renderable;
    receiverDepth[entLast] = top;
    return true;
}

// --- Whole-cover test -------------------------------------------------------------------------

void StaticReceiverRayCaster::Init(const BroadBound& receiverBound, float castDepth)
{
    bound = receiverBound;
    for (int i = 0; i < 3; ++i)
    {
        boundCenter.data[i] = 0.5f * (bound.lower.data[i] + bound.upper.data[i]);
        boundHalf.data[i] = 0.5f * (bound.upper.data[i] - bound.lower.data[i]);
    }
    boundCenter.w() = boundHalf.w() = 0.0f;
    // The capsule starts at the top of the receiver and runs upwards, since cover is sought above
    // it. For a box from (0, 0, 0) to (4, 1, 2) and a depth of 10 it goes from y 1 to y 11, with w
    // = 4.
    capsuleStart.Assign(boundCenter.x(), bound.upper.y(), boundCenter.z(),
                        2.0f * std::max(boundHalf.x(), boundHalf.z()));
    capsuleEnd = Math::Vector(boundCenter.x(), bound.upper.y() + castDepth, boundCenter.z());
    hitFlags = 0;
    minPolyDist = 1e38f;
}

bool StaticReceiverRayCaster::Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable)
{
    const ReceiverTriangle tri(triangle, &renderable.GetWorldMatrix());
    const float lengthSqr = tri.NormalLengthSqr();
    // A degenerate face never counts as cover; nor does one steeper than 85
    // degrees, up or down.
    if (lengthSqr < 1e-12f || tri.n.y() * tri.n.y() < ReceiverTriangle::kMinUpCosine *
                                                          ReceiverTriangle::kMinUpCosine * lengthSqr)
        return true;
    // Faces looking down count as cover too; the sign turns their edge tests round to match.
    const float sign = tri.n.y() < 0.0f ? -1.0f : 1.0f;
    const float hx = boundHalf.x(), hz = boundHalf.z();
    // The centre and the four corners of the receiver seen from above; the position in this table
    // is also the bit set in hitFlags.
    const float rays[5][2] = {{0, 0}, {hx, hz}, {-hx, hz}, {hx, -hz}, {-hx, -hz}};
    for (int i = 0; i < 5; ++i)
    {
        const float rx = boundCenter.x() + rays[i][0], rz = boundCenter.z() + rays[i][1];
        if (!tri.Inside(rx, rz, sign))
            continue;
        const float height = tri.PlaneHeight(rx, rz);
        if (height <= bound.upper.y())
            continue;
        // Bits add up over triangles and renderables, so several pieces may cover the receiver
        // together, none of them reaching all five rays.
        hitFlags |= 1u << i;
        if (i == 0)
            minPolyDist = std::min(minPolyDist, height);
    }
    // Stopping here can leave minPolyDist at the lowest centre hit so far, as a lower one further
    // on is not visited.
    return hitFlags != kAllHit;
}

// --- Blob-shadow ground -------------------------------------------------------------------------

bool ShadowSimpleCache::GroundQuery::Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable)
{
    // No matrix is applied, so the tree's corners must already share the space of top and bottom.
    const ReceiverTriangle tri(triangle, nullptr);
    float t = 0.0f;
    // shadowLerp is both the limit and the best result, so it needs a starting value before the
    // walk. Hits at 0.6, 0.4 and 0.5 leave 0.4, and an equal hit does not replace the earlier one.
    if (!Math::TriLineOverlap(t, top, bottom, tri.corner[0], tri.corner[1], tri.corner[2], cache.shadowLerp) ||
        t >= cache.shadowLerp || !tri.UpFacing())
        return true;
    cache.shadowLerp = t;
    renderable.AttachShadowLink(*cache.castOnPtr);
    for (int i = 0; i < 3; ++i)
        cache.poly.vert[i] = tri.corner[i];
    Math::Vector unit = tri.n;
    unit.w() = 0.0f;
    unit.Normalize();
    cache.poly.norm = unit;
    // Triangles do not arrive in order along the line, so even a hit has to let the walk go on in
    // search of a nearer one.
    return true;
}

// --- Effect lights --------------------------------------------------------------------------------

void ProjectFXLight::FXLightCache::SetGeometry(const uint8_t* displayList, uint32_t displayListBytes,
                                               int16_t displayListStride, const uint8_t* normals,
                                               uint32_t normalCount, int16_t normalStride, uint8_t normalType,
                                               uint8_t normalFrac)
{
    // The pointers are borrowed and describe one renderable. Triangle reads them for its normals,
    // so stale values would pair one mesh's offsets with another's arrays.
    wiiDisplayList = displayList;
    wiiDisplayListBytes = displayListBytes;
    wiiDisplayListStride = displayListStride;
    wiiNorm = normals;
    wiiNormCount = normalCount;
    wiiNormStride = normalStride;
    wiiNormType = normalType;
    wiiNormFrac = normalFrac;
}

namespace {

// A normal of the array in its stored form (big-endian f32, or 8- or 16-bit
// with `frac` fraction bits) as three signed bytes with 6 fraction bits.
void ReadFXNormal(const uint8_t* n, uint8_t type, uint8_t frac, int8_t out[3])
{
    // With 14 fraction bits a stored 16384 becomes 1.0. Floats carry their own scale and do not
    // use this factor.
    const float unit = std::ldexp(1.0f, -int(frac));
    for (int c = 0; c < 3; ++c)
    {
        float v;
        switch (type)
        {
        case GX_F32: v = Endian::LoadBig<float>(n + 4 * c); break;
        case GX_S16: v = float(Endian::LoadBig<int16_t>(n + 2 * c)) * unit; break;
        case GX_U16: v = float(Endian::LoadBig<uint16_t>(n + 2 * c)) * unit; break;
        case GX_U8: v = float(n[c]) * unit; break;
        default: v = float(int8_t(n[c])) * unit; break;
        }
        // 1.0 becomes 64, the scale DrawReceivers declares for its normals. Clamping comes before
        // the narrowing cast, so 2.0 gives 127 instead of wrapping from 128 to -128.
        out[c] = int8_t(std::clamp(std::lround(v * 64.0f), -128L, 127L));
    }
}

} // namespace

bool ProjectFXLight::FXLightCache::Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable)
{
    const ReceiverTriangle tri(triangle, identityMat ? nullptr : &renderable.GetWorldMatrix());
    if (!Math::TriSphereOverlap(boundSphere, tri.corner[0], tri.corner[1], tri.corner[2]))
        return true;
    if (!identityMat)
    {
        // Transformed geometry is lit whole; one triangle inside says so.
        if (entCount > 0 && receiver[entLast] == &renderable)
            return false;
        // With the table full the receiver is left out, but the walk still stops, because further
        // triangles of it could add nothing.
        if (entCount < kMaxReceivers)
        {
            entLast = entCount++;
            receiver[entLast] = &renderable;
        }
        return false;
    }
    if (polyCount >= kMaxPolys)
        return false;
    FXLightPoly& out = poly[polyCount++];
    out.v0 = Packed(tri.corner[0]);
    out.v1 = Packed(tri.corner[1]);
    out.v2 = Packed(tri.corner[2]);
    int8_t* normal[3] = {out.n0, out.n1, out.n2};
    // A corner's display-list entry holds its normal's index (big-endian) in
    // bytes 2 and 3; a triangle stored reversed has its first two entries
    // swapped. Validate made sure the three entries lie in the list.
    constexpr uint32_t kReversed = 0x80000000u;
    const uint32_t offset = triangle.offset.get();
    const uint32_t first = offset & ~kReversed;
    const uint32_t stride = uint32_t(std::max<int16_t>(wiiDisplayListStride, 0));
    for (int k = 0; k < 3; ++k)
    {
        // With offset 0x80000060 and a stride of 6, corner 0 reads the entry at 0x66, corner 1 the
        // one at 0x60 and corner 2 the one at 0x6C.
        const int entry = (offset & kReversed) && k < 2 ? 1 - k : k;
        // A corner whose normal cannot be read keeps this zero normal, and the triangle stays in
        // the table.
        std::fill(normal[k], normal[k] + 4, int8_t(0));
        // Computed in 64 bits so that a large offset cannot wrap round and slip under the length
        // test below.
        const uint64_t at = uint64_t(first) + uint64_t(entry) * stride;
        if (!wiiDisplayList || !wiiNorm || stride < 4 || at + 4 > wiiDisplayListBytes)
            continue;
        const uint32_t index = uint32_t(wiiDisplayList[at + 2]) << 8 | wiiDisplayList[at + 3];
        // The count covers normals that fit whole in the array, so an index equal to it is already
        // past the end.
        if (index >= wiiNormCount)
            continue;
        const uint8_t* n = wiiNorm + uint64_t(index) * uint64_t(std::max<int16_t>(wiiNormStride, 0));
        ReadFXNormal(n, wiiNormType, wiiNormFrac, normal[k]);
    }
    return true;
}

} // namespace Graphics
