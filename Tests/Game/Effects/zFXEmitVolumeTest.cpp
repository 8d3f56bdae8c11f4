// Emit volumes of particle and object systems: the points each kind gives, the
// tables and records that hold them, and the model volume over collision
// shapes. Statistical checks use a fixed seed.
#include "Core/x/xMath.h"
#include "Core/x/xRand.h"
#include "Game/Effects/zFXEmitVolume.h"
#include "Game/Effects/zFXObjectLocator.h"
#include "Game/Effects/zFXParticleLocator.h"
#include "Platform/Physics/hkpShape.h"
#include "Schema/Sext/Effects.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using FX::Objects::zFXObjectLocator;
using FX::Particles::Locator::zFXParticleLocator;
using json = nlohmann::json;

// Turns JSON volumes into registered system records, activates locators on them and checks the
// points drawn against the geometry of the shape. Volume() builds the JSON, Particles() and
// Objects() register it and look the record up, and Points() draws from an active locator. The
// locators' records sit in static tables shared by the locators of a kind, so the fixture enters
// and exits the scene around each test, and some tests check how the tables fill and empty. The
// model tests skip the locators and pass a Havok shape list straight to SetupModelShapes and
// ModelPoint.
constexpr int kSamples = 4000;

// Volume("Sphere", "_Sphere", {{"radius", 1.3}}) gives {"type": "Sphere", "_Sphere": {"radius":
// 1.3}}. With a null member the fields are dropped, which suits a point volume.
json Volume(const char* type, const char* member, json fields)
{
    json v = {{"type", type}};
    if (member)
        v[member] = std::move(fields);
    return v;
}

class EmitVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_genrand(1234);
        zFXParticleLocator::scene_enter();
        zFXObjectLocator::scene_enter();
    }
    void TearDown() override
    {
        zFXParticleLocator::scene_exit();
        zFXObjectLocator::scene_exit();
    }

    // Registers a record under a new id and returns it as the entity manager finds it. The
    // static_cast isn't checked, so it relies on the type name passed to Register. The edge flag
    // asks for points on the surface instead of throughout the volume.
    const Sext::FXParticleSystem* Particles(const json& volume, bool edge = false)
    {
        const uint64_t uid = next_++;
        world.Register(uid, "FXParticleSystem",
                       {{"ParticleEmitterParameters", {{"volume_data", volume}, {"EdgeVolume", edge}}}});
        return static_cast<const Sext::FXParticleSystem*>(World::GetEntityManager()->FindAsset(uid));
    }
    const Sext::FXObjectSystem* Objects(const json& volume, bool edge = false)
    {
        const uint64_t uid = next_++;
        world.Register(uid, "FXObjectSystem",
                       {{"ObjectEmitterParameters", {{"volume_data", volume}, {"EdgeVolume", edge}}}});
        return static_cast<const Sext::FXObjectSystem*>(World::GetEntityManager()->FindAsset(uid));
    }

    // Points of an active locator in its own space.
    template <class Locator>
    static std::vector<xVec3> Points(const Locator& locator, int count = kSamples)
    {
        std::vector<xVec3> points(static_cast<size_t>(count));
        // A stride of one xVec3 and offset 0 fill the array without gaps. The null transform and
        // scale leave the points in the locator's space.
        locator.make_locations(points.data(), sizeof(xVec3), count, 0, nullptr, nullptr);
        return points;
    }
    // Activates, draws and deactivates with the same asset, so the shared records are given back
    // before the next call and loops over many volumes don't use them up.
    std::vector<xVec3> ParticlePoints(const json& volume, bool edge = false)
    {
        zFXParticleLocator locator;
        const Sext::FXParticleSystem* asset = Particles(volume, edge);
        EXPECT_TRUE(locator.activate(*asset));
        std::vector<xVec3> points = Points(locator);
        locator.deactivate(*asset);
        return points;
    }

    Fixtures::LogicWorld world;
    uint64_t next_ = 0x11400;
};

TEST_F(EmitVolumeTest, ASphereOfRadius13EmitsWithinItsFixedPointRadiusForParticlesAndTheExactOneForObjects)
{
    for (bool edge : {false, true})
    {
        float largest = 0.0f;
        for (const xVec3& p : ParticlePoints(Volume("Sphere", "_Sphere", {{"radius", 1.3}}), edge))
            largest = std::max(largest, p.length());
        EXPECT_LE(largest, 332.0f / 256.0f + 1e-5f) << "edge " << edge;
        EXPECT_GT(largest, 1.29f) << "edge " << edge;
    }
    // Radii below 1/256 emit at the centre.
    for (const xVec3& p : ParticlePoints(Volume("Sphere", "_Sphere", {{"radius", 0.003}})))
        EXPECT_EQ(p.length(), 0.0f);

    zFXObjectLocator objects;
    ASSERT_TRUE(objects.activate(*Objects(Volume("Sphere", "_Sphere", {{"radius", 1.3}}), true)));
    EXPECT_FLOAT_EQ(objects.activity->volume.radius, 1.3f);
    for (const xVec3& p : Points(objects))
        EXPECT_NEAR(p.length(), 1.3f, 1e-5f);
}

// The half arc is just under pi, so no point may fall below y = 0. The other two arcs, one just
// under 2 pi and one beyond it, must both reach the lower half.
TEST_F(EmitVolumeTest, AHalfArcEmitsOnlyOnTheUpperHalfAndAFullArcAllRound)
{
    const struct
    {
        float arc;
        bool edge;
        bool below;
    } cases[] = {{3.14159f, false, false}, {3.14159f, true, false}, {6.2821856f, false, true}, {7.0f, true, true}};
    for (const auto& c : cases)
    {
        const auto points = ParticlePoints(
            Volume("Circle", "_Circle", {{"xRadius", 2}, {"yRadius", 1}, {"arc_length", c.arc}, {"height", 0}}),
            c.edge);
        int below = 0;
        for (const xVec3& p : points)
        {
            below += p.y < 0.0f;
            EXPECT_EQ(p.z, 0.0f);
            // This is the ellipse with radii 2 and 1: (x / 2)^2 + y^2 is at most 1, with a little
            // room for rounding.
            EXPECT_LE(p.x * p.x / 4.0f + p.y * p.y, 1.0f + 1e-4f);
        }
        EXPECT_EQ(below > 0, c.below) << "arc " << c.arc << " edge " << c.edge;
    }
    // With a height and no edge flag the disc is raised into a cylinder.
    float top = 0.0f;
    for (const xVec3& p : ParticlePoints(
             Volume("Circle", "_Circle", {{"xRadius", 1}, {"yRadius", 1}, {"arc_length", 7}, {"height", 3}})))
        top = std::max(top, p.z);
    // The height is 3 and its upper end is excluded. With 4,000 points some are expected in the
    // last tenth.
    EXPECT_GT(top, 2.9f);
    EXPECT_LT(top, 3.0f);
}

// The edge flag is set here as well, yet with both radii 0 there is no surface to spread over. x
// and y must be exactly 0, and z covers the length from 0 up to but not including 5.
TEST_F(EmitVolumeTest, ALineOfRadius0EmitsOnItsSegmentWhateverCylindricalSays)
{
    for (bool cylindrical : {false, true})
    {
        for (const xVec3& p : ParticlePoints(Volume("Line", "_Line",
                                                    {{"cylindrical", cylindrical}, {"xRadius", 0}, {"yRadius", 0},
                                                     {"length", 5}}),
                                             true))
        {
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
            EXPECT_GE(p.z, 0.0f);
            EXPECT_LT(p.z, 5.0f);
        }
    }
}

// The distance of p from the segment (0, 0, 0)-(0, 0, length).
float FromSegment(const xVec3& p, float length)
{
    // Clamping z finds the nearest point of the segment. For p = (0, 0.3, 4.4) and length 4 that
    // is (0, 0, 4), so the distance is the length of (0, 0.3, 0.4), which is 0.5.
    const float z = std::clamp(p.z, 0.0f, length);
    return xVec3{p.x, p.y, p.z - z}.length();
}

// The surface of a capsule is the set of points one radius from its axis segment, so a single
// distance check covers the body and both caps. Without the edge flag the same distance is only an
// upper limit.
TEST_F(EmitVolumeTest, CapsulePointsLieOnOrInTheCapsuleWithTheUpperCapBeyondTheLength)
{
    const json line = {{"cylindrical", false}, {"xRadius", 0.5}, {"yRadius", 0.5}, {"length", 4}};
    int farCap = 0;
    for (const xVec3& p : ParticlePoints(Volume("Line", "_Line", line), true))
    {
        // An upper-half cap point left at the near end would lie inside the body.
        EXPECT_NEAR(FromSegment(p, 4.0f), 0.5f, 1e-4f) << p.x << " " << p.y << " " << p.z;
        // Only the cap at the far end goes beyond z = 4, so a count above zero proves that points
        // are moved there.
        farCap += p.z > 4.0f;
    }
    EXPECT_GT(farCap, 0);
    for (const xVec3& p : ParticlePoints(Volume("Line", "_Line", line)))
        EXPECT_LE(FromSegment(p, 4.0f), 0.5f + 1e-4f);
    // Caps take f / (length + f) of the points: 1 / 5 of them on the surface here.
    EXPECT_EQ(FX::Locator::CapThreshold(0.5f, 4.0f, true), 858993459u);
    // On the surface f is twice the radius, so the check above expects 2^32 / 5 = 858,993,459.2
    // without its fraction. Here f is 2 and length + f is 0, which leaves nothing to divide by,
    // and the largest 32-bit value is expected instead.
    EXPECT_EQ(FX::Locator::CapThreshold(1.0f, -2.0f, true), 0xFFFFFFFFu);
}

TEST_F(EmitVolumeTest, EveryBoxFacePointHasOneCoordinateAtTheHalfExtent)
{
    int faces[6] = {};
    for (const xVec3& p : ParticlePoints(Volume("Box", "_Box", {{"dimensions", {{"x", 2}, {"y", 4}, {"z", 6}}}}), true))
    {
        // The half extents are 1, 2 and 3. Comparing floats exactly works because a face point has
        // that coordinate set to the half extent itself. A point on an edge or corner matches more
        // than once, hence at least 1.
        const int on = (std::fabs(p.x) == 1.0f) + (std::fabs(p.y) == 2.0f) + (std::fabs(p.z) == 3.0f);
        EXPECT_GE(on, 1);
        // The chain puts a point in exactly one face even if it touches several. 4,000 / 6 is 666
        // in integers and 15 % of that is 99.9, so counts from 567 to 765 pass.
        faces[p.y == -2.0f ? 0 : p.x == 1.0f ? 1 : p.y == 2.0f ? 2 : p.z == -3.0f ? 3 : p.x == -1.0f ? 4 : 5]++;
    }
    // Faces are equally likely whatever their areas (4,000 / 6 each, within 15 %).
    for (int n : faces)
        EXPECT_NEAR(n, kSamples / 6, kSamples / 6 * 0.15);
    for (const xVec3& p : ParticlePoints(Volume("Box", "_Box", {{"dimensions", {{"x", 2}, {"y", 4}, {"z", 6}}}})))
    {
        EXPECT_LT(std::fabs(p.x), 1.0f + 1e-6f);
        EXPECT_LT(std::fabs(p.y), 2.0f + 1e-6f);
        EXPECT_LT(std::fabs(p.z), 3.0f + 1e-6f);
    }
}

// The box has half extents 1, 2 and 2, and its radius reaches the corner: sqrt(1 + 4 + 4) = 3. The
// circle takes the larger of its two radii, 5.
TEST_F(EmitVolumeTest, ObjectVolumesKeepABoundingRadius)
{
    zFXObjectLocator box;
    ASSERT_TRUE(box.activate(*Objects(Volume("Box", "_Box", {{"dimensions", {{"x", 2}, {"y", 4}, {"z", 4}}}}))));
    EXPECT_FLOAT_EQ(box.activity->volume.radius, 3.0f);
    zFXObjectLocator circle;
    ASSERT_TRUE(circle.activate(*Objects(
        Volume("Circle", "_Circle", {{"xRadius", 2}, {"yRadius", 5}, {"arc_length", 1}, {"height", 0}}))));
    EXPECT_FLOAT_EQ(circle.activity->volume.radius, 5.0f);
}

// Active records stay packed at the front of the table, so the last one fills a freed slot.
// Locator and record point at each other, and both pointers must follow the move. With a, b and c
// in slots 0, 1 and 2, freeing a puts c in slot 0 and leaves b in slot 1.
TEST_F(EmitVolumeTest, FreeingTheFirstOfThreeObjectRecordsMovesTheThirdIntoItsPlace)
{
    const Sext::FXObjectSystem* asset = Objects(Volume("Point", nullptr, {}));
    zFXObjectLocator a, b, c;
    for (zFXObjectLocator* l : {&a, &b, &c})
        ASSERT_TRUE(l->activate(*asset));
    ASSERT_EQ(zFXObjectLocator::ActiveCount(), 3);
    a.deactivate();
    EXPECT_EQ(a.activity, nullptr);
    EXPECT_EQ(zFXObjectLocator::ActiveCount(), 2);
    EXPECT_EQ(c.activity, zFXObjectLocator::Record(0));
    EXPECT_EQ(c.activity->owner, &c);
    EXPECT_EQ(b.activity, zFXObjectLocator::Record(1));
    // The scene's exit leaves every locator inactive.
    zFXObjectLocator::scene_exit();
    EXPECT_EQ(b.activity, nullptr);
    EXPECT_EQ(c.activity, nullptr);
}

TEST_F(EmitVolumeTest, ActivationFailsWhenItsRecordsRunOutAndGivesEverythingBack)
{
    // 288 shape records: the 289th circle fails and leaves its locator inactive.
    const Sext::FXParticleSystem* circle =
        Particles(Volume("Circle", "_Circle", {{"xRadius", 1}, {"yRadius", 1}, {"arc_length", 7}, {"height", 0}}));
    // One locator more than there are shape records, so that the last activation is the one to
    // fail.
    std::vector<zFXParticleLocator> locators(zFXParticleLocator::kMaxShapes + 1);
    for (uint32_t i = 0; i < zFXParticleLocator::kMaxShapes; ++i)
        ASSERT_TRUE(locators[i].activate(*circle));
    EXPECT_FALSE(locators.back().activate(*circle));
    EXPECT_FALSE(locators.back().IsActive());
    // The failed activation must not keep an activity record: exactly kMaxShapes of them are in
    // use, one for each circle that succeeded.
    EXPECT_EQ(zFXParticleLocator::FreeActivities(), zFXParticleLocator::kMaxActivities - zFXParticleLocator::kMaxShapes);
    // The last locator isn't deactivated, as it never became active. Once the others are, both
    // tables are full again, and the failures below can be checked against the full counts.
    for (uint32_t i = 0; i < zFXParticleLocator::kMaxShapes; ++i)
        locators[i].deactivate(*circle);
    EXPECT_EQ(zFXParticleLocator::FreeShapes(), zFXParticleLocator::kMaxShapes);
    EXPECT_EQ(zFXParticleLocator::FreeActivities(), zFXParticleLocator::kMaxActivities);

    // A curve volume without a loaded curve fails, its shape record given back.
    zFXParticleLocator curve;
    // No asset is registered under this id, so activation fails after it has already taken a shape
    // record.
    EXPECT_FALSE(curve.activate(*Particles(Volume("CurveUID", "_CurveUID", {{"curve", "0x777"}}))));
    EXPECT_EQ(zFXParticleLocator::FreeShapes(), zFXParticleLocator::kMaxShapes);
    // A model volume whose prototype is not loaded fails too.
    zFXParticleLocator model;
    EXPECT_FALSE(model.activate(*Particles(Volume("Model", "_Model", {{"ModelInstances", {{"modelPrototypeID", "0x55"}}}}))));
    EXPECT_EQ(zFXParticleLocator::FreeModels(), zFXParticleLocator::kMaxModels);
    zFXObjectLocator objectCurve;
    EXPECT_FALSE(objectCurve.activate(*Objects(Volume("CurveUID", "_CurveUID", {{"curve", "0x777"}}))));
    EXPECT_EQ(zFXObjectLocator::ActiveCount(), 0);
}

// The line's points lie on the z axis from 0 to 1. The scale stretches them to 2, the rotation
// about z leaves them on the axis, and the position moves them to x = 10. The result is (10, 0, z)
// with z below 2.
TEST_F(EmitVolumeTest, PointsArePlacedByTheTransformAfterTheirScale)
{
    zFXParticleLocator locator;
    ASSERT_TRUE(locator.activate(*Particles(Volume("Line", "_Line", {{"length", 1}}))));
    xMat4x3 m = {};
    xMat3x3RotZ(&m, PI / 2); // x -> y
    m.pos = {10, 0, 0};
    const xVec3 scale = {1, 1, 2};
    // The location sits inside a larger record, reached by stride and offset. The fields on both
    // sides start at zero and must still be zero afterwards, which shows that only loc is written.
    struct Record
    {
        float pad[2];
        xVec3 loc;
        float after;
    } records[16] = {};
    locator.make_locations(records, sizeof(Record), 16, offsetof(Record, loc), &m, &scale);
    for (const Record& r : records)
    {
        EXPECT_FLOAT_EQ(r.loc.x, 10.0f);
        EXPECT_NEAR(r.loc.y, 0.0f, 1e-6f);
        EXPECT_GE(r.loc.z, 0.0f);
        EXPECT_LT(r.loc.z, 2.0f);
        EXPECT_EQ(r.after, 0.0f);
        EXPECT_EQ(r.pad[1], 0.0f);
    }
}

// Collision shapes of a model: a list of seven boxes, box i of half-extent
// (i + 1) translated to (10 i, 0, 0).
class ModelShapesTest : public ::testing::Test
{
protected:
    ModelShapesTest()
    {
        init_genrand(99);
        std::vector<const hkpShape*> children;
        for (int i = 0; i < 7; ++i)
        {
            const float h = static_cast<float>(i + 1);
            auto* box = new hkpBoxShape(hkVector4(h, h, h), 0.0f);
            auto* moved = new hkpConvexTranslateShape(box, hkVector4(10.0f * static_cast<float>(i), 0, 0));
            // Havok shapes are created with one reference and a container adds its own. Dropping
            // the creator's reference leaves the translated shape as the box's only owner. The
            // children are handed to the list in the same way, so releasing the list in the
            // destructor frees them all.
            box->removeReference();
            children.push_back(moved);
        }
        list = new hkpListShape(children.data(), 7);
        for (const hkpShape* child : children)
            child->removeReference();
    }
    ~ModelShapesTest() override { list->removeReference(); }

    hkpListShape* list = nullptr;
};

// Five boxes of 8 corners and 6 faces give the totals 40 and 30, and the fifth is centred at x =
// 10 * 4 = 40. The rules for particles cut the list off at five shapes, while those for objects
// refuse a list altogether.
TEST_F(ModelShapesTest, AListOfSevenBoxesGivesParticlesItsFirstFiveAndObjectsNothing)
{
    FX::Locator::ModelShapes shapes;
    ASSERT_TRUE(FX::Locator::SetupModelShapes(shapes, list, FX::Locator::kParticleModelRules));
    EXPECT_EQ(shapes.models_size, 5);
    EXPECT_EQ(shapes.total_vertices, 40u);
    EXPECT_EQ(shapes.total_surfaces, 30u);
    EXPECT_FLOAT_EQ(shapes.modelCenter[4].x, 40.0f);
    float farthest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const xVec3 p = FX::Locator::ModelPoint(shapes, true, false);
        farthest = std::max(farthest, p.x);
        // Corners of box i lie at 10 i +- (i + 1) on x, +-(i + 1) on y and z.
        const float h = std::fabs(p.y);
        // The size of y tells which box a corner belongs to, since half extents differ. |y| = 3
        // means box 2, centred at x = 20, so x must be 17 or 23.
        EXPECT_EQ(std::fabs(p.z), h);
        EXPECT_EQ(std::fabs(p.x - 10.0f * (h - 1.0f)), h);
    }
    // The fifth box ends at 40 + 5 = 45. The sixth would reach 50 + 6 = 56.
    EXPECT_EQ(farthest, 45.0f) << "box 5 is the last one used";

    EXPECT_FALSE(FX::Locator::SetupModelShapes(shapes, list, FX::Locator::kObjectModelRules));
}

// The five boxes have gaps between them on x: box 0 ends at 1 and box 1 starts at 8. A point
// pulled toward the centre of a different shape could land in a gap and fail, so the centre must
// belong to the shape that the point came from.
TEST_F(ModelShapesTest, VolumePointsMoveTowardTheirOwnShapesCentre)
{
    FX::Locator::ModelShapes shapes;
    ASSERT_TRUE(FX::Locator::SetupModelShapes(shapes, list, FX::Locator::kParticleModelRules));
    for (int i = 0; i < 2000; ++i)
    {
        const xVec3 p = FX::Locator::ModelPoint(shapes, false, true);
        // Inside some box i: |x - 10 i| <= i + 1 and |y|, |z| <= i + 1.
        bool inside = false;
        for (int b = 0; b < 5; ++b)
        {
            const float h = static_cast<float>(b + 1) + 1e-4f;
            inside |= std::fabs(p.x - 10.0f * static_cast<float>(b)) <= h && std::fabs(p.y) <= h && std::fabs(p.z) <= h;
        }
        EXPECT_TRUE(inside) << p.x << " " << p.y << " " << p.z;
    }
    // Objects take a translated box without its translation.
    FX::Locator::ModelShapes single;
    // Child 3 has half extent 4 and is translated to x = 30. With the translation its corners
    // would lie at 26 and 34, so the limit of 4 on |x| shows that it is left out.
    ASSERT_TRUE(FX::Locator::SetupModelShapes(single, list->getChildShape(3), FX::Locator::kObjectModelRules));
    EXPECT_EQ(single.models_size, 1);
    for (int i = 0; i < 200; ++i)
        EXPECT_LE(std::fabs(FX::Locator::ModelPoint(single, true, false).x), 4.0f);
}

} // namespace
