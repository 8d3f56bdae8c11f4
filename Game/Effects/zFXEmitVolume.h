// The point generators of emit volumes, shared by the particle and the object
// emit locators: where in the emitter's local space a new particle or object
// starts, for spheres, circles (disc, ring, cylinder), lines (segment,
// cylinder, capsule), boxes, curves and the collision shapes of a model. The
// locators keep the parameters; these functions turn them into points.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class hkpShape;

namespace Math {
struct CubicSpline;
}
namespace World {
class CurveEntity;
struct ModelInstanceAsset;
} // namespace World

namespace FX::Locator {

// Fresh random values: 32 bits; u uniform in [0, 1) (the bits times 2^-32);
// theta = 2 pi u; z' = 2u - 1.
uint32_t RandBits();
float RandU();
float RandTheta();

// A circle: the radii, the angle per random 32-bit value and the height.
struct CircleShape
{
    float xRadius, yRadius, angScale, height;
};
// 2 pi / 2^32 from an arc of 6.2821856 on (the whole circle), else arc / 2^32.
float CircleAngleScale(float arcLength);

// A line along z from 0 to `length`, with the radii of its cylinder or capsule
// (radius = the larger) and the share of capsule points that fall on a cap.
struct LineShape
{
    float xRadius, yRadius, length;
    uint32_t capThreshold;
    float radius;
};
// (unsigned)(f / (length + f) 2^32), f = 2 radius for the surface, 4/3
// radius for the interior; shares of 1 or more keep every point on a cap.
uint32_t CapThreshold(float radius, float length, bool surface);

// A uniform direction scaled by r: (r s cos theta, r s sin theta, r z).
xVec3 SpherePoint(float r);
xVec3 CircleDisc(const CircleShape& c);
xVec3 CircleRing(const CircleShape& c);
xVec3 CircleCylinder(const CircleShape& c);
xVec3 LineSegment(const LineShape& l);
xVec3 LineCylinder(const LineShape& l);
xVec3 LineCylinderEdge(const LineShape& l);
xVec3 LineCapsule(const LineShape& l);
xVec3 LineCapsuleEdge(const LineShape& l);

// Each component uniform in [-half, half).
xVec3 BoxInterior(const xVec3& half);
// A face picked by (16 random bits x 6) >> 16, all faces alike, and a uniform
// point on it.
xVec3 BoxFace(const xVec3& half);
// A uniform point on face `face`: 0 y = -half.y, 1 x = +half.x, 2 y = +half.y,
// 3 z = -half.z, 4 x = -half.x, 5 z = +half.z.
xVec3 BoxGetPoint(const xVec3& half, int face);
// Corner k (0..7): (-,-,-), (-,-,+), (+,-,+), (+,-,-), (-,+,-), (-,+,+), (+,+,+), (+,+,-).
xVec3 BoxGetVertex(const xVec3& half, int k);

// The spline point at a uniform parameter.
xVec3 CurvePoint(Math::CubicSpline* spline);
// The loaded curve entity of `uid` (with its spline); null for 0 or none.
World::CurveEntity* FindCurve(uint64_t uid);

// The collision shapes of a model that its points come from: at most five
// entries, each a shape with its vertex and surface counts and its centre.
struct ModelShapes
{
    static constexpr int kMaxShapes = 5;

    const hkpShape* shapes[kMaxShapes] = {};
    uint32_t vertices[kMaxShapes] = {};
    uint32_t surfaceCount[kMaxShapes] = {};
    xVec3 modelCenter[kMaxShapes] = {};
    int models_size = 0;
    uint32_t total_vertices = 0;
    uint32_t total_surfaces = 0;
    xVec3 scale = {1, 1, 1};
    // Boxes moved by a translation keep it (particles) or are taken without
    // it (objects).
    bool keepTranslation = true;
};

// How a model's shapes are taken: particles walk a list's children (at most
// five) and take transformed boxes; objects take the first shape alone, and
// a list or transformed box gives no points.
struct ModelRules
{
    bool walkLists;
    bool transformedBoxes;
    bool keepTranslation;
};
inline constexpr ModelRules kParticleModelRules{true, true, true};
inline constexpr ModelRules kObjectModelRules{false, false, false};

// The shapes of `root` by the rules; false when no shape gives a vertex.
bool SetupModelShapes(ModelShapes& out, const hkpShape* root, const ModelRules& rules);
// The root shape of a model instance's collision mesh; null without a
// prototype, a collision mesh or a shape.
const hkpShape* ModelCollisionShape(const World::ModelInstanceAsset& model);

// A vertex (`vertex`) or a surface point of a random entry; with `toCentre`
// moved toward that entry's centre by u^2.
xVec3 ModelPoint(const ModelShapes& m, bool vertex, bool toCentre);

} // namespace FX::Locator
