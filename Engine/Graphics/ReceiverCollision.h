// What the receiver collision's clients test on each triangle a collision
// k-d tree walk hands them: the triangle's normal and its slope, whether a
// vertical ray at (X, Z) passes through it, and the height of its plane there.
// The clients themselves (the projected-shadow caches, the blob shadows' ground
// search, the effect lights and the whole-cover test of a receiver) keep their
// records with their owners; their per-triangle callbacks are defined in
// ReceiverCollision.cpp.
#pragma once

#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/CollKDTree.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Math/Vector.h"

#include <cstdint>

namespace Graphics {

class Renderable3D;
struct RenderableSceneRef;

// The collision tree of a renderable's static geometry; null for other
// geometry and for a tree without triangles.
const Math::CollKDTree* StaticCollTree(const Renderable3D& renderable);
// The scene reference's bounding box (its sphere's centre plus and minus the
// radius) meets `box`.
bool RefBoxOverlaps(const RenderableSceneRef& ref, const BroadBound& box);
// The box spanned by a segment's two ends.
BroadBound SegmentBox(const Math::Vector& a, const Math::Vector& b);

// One triangle with its unnormalised normal n = (B - A) x (C - A).
struct ReceiverTriangle
{
    // n.y / |n| of a face sloped at most about 85 degrees from horizontal.
    static constexpr float kMinUpCosine = 0.08716f;
    static constexpr float kMinUpY = 1e-5f;
    // How far outside an edge a ray may pass and still count as inside.
    static constexpr float kEdgeSlack = 1e-5f;

    // The corners as the tree stores them, or taken through `toWorld`.
    ReceiverTriangle(const Math::CollKDTree::Triangle& triangle, const Math::Matrix43* toWorld);
    ReceiverTriangle(const Math::Vector& a, const Math::Vector& b, const Math::Vector& c);

    float NormalLengthSqr() const { return n.x() * n.x() + n.y() * n.y() + n.z() * n.z(); }
    // n.y at least 1e-5 and n.y / |n| at least 0.08716: ground a shadow may lie on.
    bool UpFacing() const;
    // The vertical line at (x, z) passes through the triangle's projection on
    // the XZ plane: every edge function at most kEdgeSlack. The edge functions
    // are those of an up-facing triangle; `sign` -1 turns them for a face down.
    bool Inside(float x, float z, float sign = 1.0f) const;
    // The largest of the three edge functions at (x, z) (for sign 1).
    float EdgeExcess(float x, float z) const;
    // The plane's height at (x, z); n.y must not be 0.
    float PlaneHeight(float x, float z) const;
    float HighestY() const;

    Math::Vector corner[3];
    Math::Vector n;
};

// The five vertical rays of a receive volume, as offsets from its centre ray:
// the centre, then +x, -x, +z, -z by the given extents.
void FiveRayOffsets(float dx, float dz, float out[5][2]);

// The whole-cover test of one receiver: five vertical rays from the top of its
// world bound upward, at its centre and its four top corners, against the
// collision trees of its own model's parts (capsule queries, corners taken to
// world space). A ray that meets a face above the bound sets its bit of
// hitFlags (1 centre, 2 (+x, +z), 4 (-x, +z), 8 (+x, -z), 16 (-x, -z)); the
// walk stops once all five hit.
struct StaticReceiverRayCaster
{
    static constexpr uint32_t kAllHit = 0x1F;

    // The rays of a receiver with world bound `bound` reaching up by `castDepth`.
    void Init(const BroadBound& receiverBound, float castDepth);
    bool Triangle(const Math::CollKDTree::Triangle& triangle, Renderable3D& renderable);

    BroadBound bound;
    Math::Vector boundCenter, boundHalf;
    Math::Vector4 capsuleStart; // the top's centre; w: twice the larger horizontal half extent
    Math::Vector capsuleEnd;    // capsuleStart raised by the cast depth
    uint32_t hitFlags = 0;
    float minPolyDist = 1e38f; // the lowest face the centre ray met
};

} // namespace Graphics
