// The point generators of emit volumes.
#include "Game/Effects/zFXEmitVolume.h"

#include "Core/x/xMath.h"
#include "Core/x/xRand.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/World/EntityManager.h"
#include "Platform/Physics/hkpShape.h"
#include "Schema/World/ModelInstanceAsset.h"

#include <cmath>

namespace FX::Locator {

namespace {

// Turns random bits into local-space start points for emitters, with one generator per kind of
// volume. Simple shapes read plain parameters, of which the angle scale and the cap threshold are
// worked out beforehand by CircleAngleScale and CapThreshold. Model volumes take two steps:
// SetupModelShapes fills a ModelShapes table from a root shape such as ModelCollisionShape finds,
// and ModelPoint then draws from that table as often as wanted. The table holds raw shape
// pointers, so the collision shapes must outlive it. All randomness comes through RandBits.
constexpr double kInv32 = 1.0 / 4294967296.0;

xVec3 FromHk(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// The box behind a box, translated box or (by the rules) transformed box;
// null for any other shape.
const hkpBoxShape* BoxOf(const hkpShape* shape, const ModelRules& rules)
{
    // The type tag alone decides the static_cast, so each case must match the class it casts to.
    switch (shape->getType())
    {
    case HK_SHAPE_BOX: return static_cast<const hkpBoxShape*>(shape);
    case HK_SHAPE_CONVEX_TRANSLATE:
    {
        const hkpShape* child = static_cast<const hkpConvexTranslateShape*>(shape)->getChildShape();
        return child && child->getType() == HK_SHAPE_BOX ? static_cast<const hkpBoxShape*>(child) : nullptr;
    }
    case HK_SHAPE_CONVEX_TRANSFORM:
    {
        const hkpShape* child = static_cast<const hkpConvexTransformShape*>(shape)->getChildShape();
        return rules.transformedBoxes && child && child->getType() == HK_SHAPE_BOX
                   ? static_cast<const hkpBoxShape*>(child)
                   : nullptr;
    }
    default: return nullptr;
    }
}

// Only a MOPP shape counts as a mesh. Null sends the callers on to the box path.
const hkArray<hkVector4>* MeshVertices(const hkpShape* shape)
{
    if (shape->getType() != HK_SHAPE_MOPP)
        return nullptr;
    const hkpExtendedMeshShape* mesh = static_cast<const hkpMoppBvTreeShape*>(shape)->getShapeCollection();
    return mesh ? &mesh->getVertices() : nullptr;
}

// A box kind's local point moved where its shape puts it.
xVec3 PlaceBoxPoint(const hkpShape* shape, const xVec3& p, bool keepTranslation)
{
    if (shape->getType() == HK_SHAPE_CONVEX_TRANSLATE)
        return keepTranslation ? p + FromHk(static_cast<const hkpConvexTranslateShape*>(shape)->getTranslation()) : p;
    if (shape->getType() == HK_SHAPE_CONVEX_TRANSFORM)
    {
        const hkTransform& t = static_cast<const hkpConvexTransformShape*>(shape)->getTransform();
        return FromHk(t * hkVector4(p.x, p.y, p.z));
    }
    return p;
}

// Counts and centre of one shape; false when it gives no vertices.
bool ShapeData(const hkpShape* shape, const ModelRules& rules, uint32_t& vertices, uint32_t& surfaces, xVec3& centre)
{
    if (!shape)
        return false;
    if (const hkArray<hkVector4>* verts = MeshVertices(shape))
    {
        const size_t n = verts->size();
        if (n == 0 || n > 0xFFFFFFFFu)
            return false;
        xVec3 sum = {0, 0, 0};
        for (const hkVector4& v : *verts)
            sum += FromHk(v);
        vertices = static_cast<uint32_t>(n);
        // Consecutive vertices are read as a strip, triangle i being vertices i, i+1 and i+2, so
        // 10 vertices give 8 triangles. ModelPoint relies on this count to keep k + 2 inside the
        // array.
        surfaces = n >= 3 ? static_cast<uint32_t>(n - 2) : 0;
        // The centre is the average of the vertices, not of the volume, so it leans to where
        // vertices are dense.
        centre = sum * (1.0f / static_cast<float>(n));
        return true;
    }
    if (!BoxOf(shape, rules))
        return false;
    vertices = 8;
    surfaces = 6;
    centre = PlaceBoxPoint(shape, {0, 0, 0}, rules.keepTranslation);
    return true;
}

// Needs a free slot, as models_size is not checked here. A rejected shape leaves models_size
// alone, so the next one reuses the slot and the entries stay without gaps.
void AddShape(ModelShapes& out, const hkpShape* shape, const ModelRules& rules)
{
    const int i = out.models_size;
    if (!ShapeData(shape, rules, out.vertices[i], out.surfaceCount[i], out.modelCenter[i]))
        return;
    out.shapes[i] = shape;
    out.total_vertices += out.vertices[i];
    out.total_surfaces += out.surfaceCount[i];
    ++out.models_size;
}

} // namespace

uint32_t RandBits()
{
    return xrand_GenRandInt32();
}

float RandU()
{
    // The product rounds to 1 for the largest values; those are kept below 1.
    const float u = static_cast<float>(static_cast<double>(RandBits()) * kInv32);
    return u < 1.0f ? u : 0.99999994f;
}

// The result may round up to a full turn, which does no harm because it is only fed to sine and
// cosine here.
float RandTheta()
{
    return static_cast<float>(static_cast<double>(RandBits()) * (2.0 * 3.14159265358979323846 * kInv32));
}

// The division by 2^32 is done once here, so a generator needs just one multiplication per angle.
// Arcs start at angle 0 on the x axis.
float CircleAngleScale(float arcLength)
{
    return static_cast<float>((arcLength >= 6.2821856f ? TWO_PI : arcLength) * kInv32);
}

// Compares the two cap halves, together one sphere, with the cylinder between them, by area or by
// volume. For a surface with radius 1 and length 2, f is 2 and the share 2 / (2 + 2) = 0.5, giving
// a threshold of 2147483648.
uint32_t CapThreshold(float radius, float length, bool surface)
{
    const float f = radius * (surface ? 2.0f : 4.0f / 3.0f);
    const double share = static_cast<double>(f) / (static_cast<double>(length) + f);
    // Written as a negation so that the NaN from a zero radius and zero length also ends up as 0.
    if (!(share > 0.0))
        return 0;
    // A share of 1 would scale to 2^32, which does not fit in 32 bits, so it is capped before the
    // cast.
    return share >= 1.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(share * 4294967296.0);
}

// Height on a sphere is uniformly distributed, so a uniform z with a uniform angle covers the
// surface evenly. The max guards the square root against a tiny negative value from rounding.
xVec3 SpherePoint(float r)
{
    const float theta = RandTheta();
    const float z = 2.0f * RandU() - 1.0f;
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * s * std::cos(theta), r * s * std::sin(theta), r * z};
}

// The two axes are scaled by separate random values. The point still stays in the ellipse, since
// u1 cos^2 + u2 sin^2 cannot exceed 1.
xVec3 CircleDisc(const CircleShape& c)
{
    const float a = c.angScale * static_cast<float>(RandBits());
    const float u1 = RandU();
    const float u2 = RandU();
    return {c.xRadius * std::sqrt(u1) * std::cos(a), c.yRadius * std::sqrt(u2) * std::sin(a), 0.0f};
}

xVec3 CircleRing(const CircleShape& c)
{
    const float a = c.angScale * static_cast<float>(RandBits());
    return {c.xRadius * std::cos(a), c.yRadius * std::sin(a), 0.0f};
}

xVec3 CircleCylinder(const CircleShape& c)
{
    xVec3 p = CircleDisc(c);
    p.z = c.height * RandU();
    return p;
}

xVec3 LineSegment(const LineShape& l)
{
    return {0.0f, 0.0f, l.length * RandU()};
}

// The square root spreads points evenly over the cross-section: u = 0.25 gives half the radius,
// which encloses a quarter of the area. The larger radius serves both axes, so the section is
// round even when xRadius and yRadius differ.
xVec3 LineCylinder(const LineShape& l)
{
    const float theta = RandTheta();
    const float r = l.radius * std::sqrt(RandU());
    return {r * std::sin(theta), r * std::cos(theta), l.length * RandU()};
}

xVec3 LineCylinderEdge(const LineShape& l)
{
    const float theta = RandTheta();
    return {l.radius * std::sin(theta), l.radius * std::cos(theta), l.length * RandU()};
}

namespace {

// A cap point of a capsule: the upper half of the sphere belongs to the far cap.
xVec3 CapPoint(const LineShape& l, float k, float rx, float ry)
{
    const float theta = RandTheta();
    const float z = 2.0f * RandU() - 1.0f;
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    xVec3 p = {rx * k * s * std::cos(theta), ry * k * s * std::sin(theta), l.radius * k * z};
    if (z > 0.0f)
        p.z += l.length;
    return p;
}

} // namespace

xVec3 LineCapsule(const LineShape& l)
{
    // One draw picks between caps and body. A threshold of 0xFFFFFFFF always picks a cap.
    if (RandBits() <= l.capThreshold)
    {
        const float u = RandU();
        // The cube pushes points outward: u = 0.5 gives 0.875 of the radius.
        return CapPoint(l, 1.0f - u * u * u, l.xRadius, l.yRadius);
    }
    const float theta = RandTheta();
    const float u1 = RandU();
    const float u2 = RandU();
    return {l.xRadius * std::sqrt(u1) * std::sin(theta), l.yRadius * std::sqrt(u2) * std::cos(theta),
            l.length * RandU()};
}

xVec3 LineCapsuleEdge(const LineShape& l)
{
    if (RandBits() <= l.capThreshold)
        return CapPoint(l, 1.0f, l.radius, l.radius);
    return LineCylinderEdge(l);
}

xVec3 BoxInterior(const xVec3& half)
{
    const float x = RandU();
    const float y = RandU();
    const float z = RandU();
    return {half.x * (2.0f * x - 1.0f), half.y * (2.0f * y - 1.0f), half.z * (2.0f * z - 1.0f)};
}

xVec3 BoxFace(const xVec3& half)
{
    // Scaling 16 bits by 6 and dropping the low 16 gives 0 to 5: 0xFFFF x 6 = 393210, and shifted
    // that is 5. A small face is picked as often as a large one.
    const int face = static_cast<int>(((RandBits() & 0xFFFFu) * 6u) >> 16);
    return BoxGetPoint(half, face);
}

// Any face number outside 0 to 4 falls to the +z face.
xVec3 BoxGetPoint(const xVec3& half, int face)
{
    const float a = 2.0f * RandU() - 1.0f;
    const float b = 2.0f * RandU() - 1.0f;
    switch (face)
    {
    case 0: return {half.x * a, -half.y, half.z * b};
    case 1: return {half.x, half.y * a, half.z * b};
    case 2: return {half.x * a, half.y, half.z * b};
    case 3: return {half.x * a, half.y * b, -half.z};
    case 4: return {-half.x, half.y * a, half.z * b};
    default: return {half.x * a, half.y * b, half.z};
    }
}

// The mask keeps any k inside the table, so 8 wraps to corner 0.
xVec3 BoxGetVertex(const xVec3& half, int k)
{
    static constexpr float kSigns[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                           {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    const float* s = kSigns[k & 7];
    return {half.x * s[0], half.y * s[1], half.z * s[2]};
}

// A null spline gives the origin.
xVec3 CurvePoint(Math::CubicSpline* spline)
{
    xVec3 p = {0, 0, 0};
    if (spline)
        p = spline->GetPoint(RandU());
    return p;
}

// The cast turns away a uid that names another kind of entity. A curve without a spline counts as
// missing, so callers can use the spline unchecked.
World::CurveEntity* FindCurve(uint64_t uid)
{
    const World::EntityManager* manager = uid ? World::GetEntityManager() : nullptr;
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    auto* curve = handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
    return curve && curve->spline ? curve : nullptr;
}

bool SetupModelShapes(ModelShapes& out, const hkpShape* root, const ModelRules& rules)
{
    // The full reset matters for reuse and for memory that was zeroed bytewise: it puts scale back
    // to 1, where 0 would collapse every point onto the origin.
    out = ModelShapes{};
    out.keepTranslation = rules.keepTranslation;
    if (!root)
        return false;
    if (root->getType() == HK_SHAPE_LIST)
    {
        if (!rules.walkLists)
            return false;
        const auto* list = static_cast<const hkpListShape*>(root);
        // The limit applies to the children looked at, not to those accepted: an unusable child
        // among the first five is not replaced by the sixth.
        const int n = std::min(list->getNumChildShapes(), ModelShapes::kMaxShapes);
        for (int i = 0; i < n; ++i)
            AddShape(out, list->getChildShape(i), rules);
    }
    else
    {
        AddShape(out, root, rules);
    }
    return out.total_vertices > 0;
}

// Each lookup passes null on to the next, so a break anywhere in the chain ends as null, which
// SetupModelShapes accepts and answers with false.
const hkpShape* ModelCollisionShape(const World::ModelInstanceAsset& model)
{
    const uint64_t protoID = model.modelPrototypeID.Get();
    const World::EntityManager* manager = protoID ? World::GetEntityManager() : nullptr;
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(protoID) : nullptr;
    const auto* proto = handle ? dynamic_cast<const World::ModelPrototypeEntity*>(handle->entity) : nullptr;
    const World::EntityHandleBase* mesh = proto ? proto->collMesh : nullptr;
    const auto* blob = mesh ? Util::CachedCast<const World::CollisionMeshBlobEntity>(mesh->entity) : nullptr;
    return blob ? blob->GetPhysicsShape(0) : nullptr;
}

xVec3 ModelPoint(const ModelShapes& m, bool vertex, bool toCentre)
{
    const uint32_t total = vertex ? m.total_vertices : m.total_surfaces;
    if (total == 0 || m.models_size == 0)
        return {0, 0, 0};
    // Entries are weighted by their counts. With two boxes of 8 vertices, k = 10 passes the first
    // and becomes corner 2 of the second. The loop stops at the last entry, where the remainder is
    // always below that entry's count.
    uint32_t k = RandBits() % total;
    int entry = 0;
    for (; entry < m.models_size - 1; ++entry)
    {
        const uint32_t count = vertex ? m.vertices[entry] : m.surfaceCount[entry];
        if (k < count)
            break;
        k -= count;
    }
    const hkpShape* shape = m.shapes[entry];
    xVec3 p = {0, 0, 0};
    if (const hkArray<hkVector4>* verts = MeshVertices(shape))
    {
        if (vertex)
        {
            p = FromHk((*verts)[k]);
        }
        else
        {
            const xVec3 a = FromHk((*verts)[k]);
            const xVec3 b = FromHk((*verts)[k + 1]);
            const xVec3 c = FromHk((*verts)[k + 2]);
            const float u1 = RandU();
            const float u2 = RandU();
            // The weights of b and c add up to u1, so the point stays inside the triangle. With u1
            // = u2 = 0.5, a weighs 0.5 and b and c 0.25 each.
            const float w = u1 * u2;
            p = a + (b - a) * w + (c - a) * (u1 - w);
        }
    }
    else
    {
        // The widest rules are used because set-up has already turned away what its own rules
        // forbid, so an entry without mesh vertices is a box here.
        const hkpBoxShape* box = BoxOf(shape, kParticleModelRules);
        const xVec3 half = FromHk(box->getHalfExtents());
        p = PlaceBoxPoint(shape, vertex ? BoxGetVertex(half, static_cast<int>(k)) : BoxGetPoint(half, static_cast<int>(k)),
                          m.keepTranslation);
    }
    if (toCentre)
    {
        const float u = RandU();
        // Squaring keeps most points near where they started: u = 0.5 moves one only a quarter of
        // the way.
        p += (m.modelCenter[entry] - p) * (u * u);
    }
    // Scale comes last because the stored centres are unscaled too.
    p.ScaleComponents(m.scale);
    return p;
}

} // namespace FX::Locator
