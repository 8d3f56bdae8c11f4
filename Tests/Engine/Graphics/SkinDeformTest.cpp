// Deforming skin geometry: the per-frame build into build memory (its size, the
// configurations that build nothing, a full buffer, the morph threshold, the
// identity kernel without skin matrices), the bounds from bone spheres, virtual
// bones, and the matrix-palette matrices of every drawing case checked by what
// they do to points, tangents and normals.
#include "Engine/Graphics/SkinDeform.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tools/Mesh/SkinInputWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One section of configuration 1 (positions and normals), one joint a vertex,
// vertices at (v, 0, 0) with normal +y, and one morph whose run moves the first
// record (vertices 0 and 1) along x and turns their normals toward +z.
struct DeformSkin
{
    // The source filled here points into this object's own members (section, input, morphStore),
    // so a copied DeformSkin would still refer to the original's data. Copying source alone is
    // fine as long as the skin it came from is alive.
    explicit DeformSkin(int vertexCount)
    {
        Tools::SkinSectionSpec spec;
        spec.influenceCount = 1;
        // Seven fraction bits store positions in steps of 1/128. The section's wiiGQRPosScale
        // below has to carry the same 7, or the build would unpack the positions at another scale.
        spec.positionFraction = 7;
        for (int v = 0; v < vertexCount; ++v)
        {
            Tools::SkinVertexSpec vertex;
            vertex.position = {float(v), 0, 0};
            vertex.normal = {0, 1, 0};
            vertex.weights = {1, 0, 0, 0};
            spec.vertices.push_back(vertex);
        }
        // The configuration written here, the section's counts and source.dynConfig describe the
        // same bytes, so a change to one has to be made in all of them.
        input = Tools::WriteSkinInput(1, {spec});
        section.size.set(static_cast<uint16_t>(vertexCount));
        section.influenceCount.set(1);
        section.wiiGQRPosScale.set(7);

        // The morph, its run and its targets in one block: stored offsets are 32-bit.
        morphStore.assign(sizeof(World::MorphData) + sizeof(World::MorphRun) + 18, 0);
        // morph, run and targets all point into morphStore, so the vector must not be resized
        // after this line. The 18 spare bytes hold two vertices of three 16-bit position deltas
        // (bytes 0 to 11), then three signed normal bytes each (12 to 17).
        morph = reinterpret_cast<World::MorphData*>(morphStore.data());
        auto* run = reinterpret_cast<World::MorphRun*>(morphStore.data() + sizeof(World::MorphData));
        uint8_t* targets = morphStore.data() + sizeof(World::MorphData) + sizeof(World::MorphRun);
        for (int i = 0; i < 2; ++i)
        {
            // Only x of each position delta is written, at bytes 0 and 6; y and z keep the zeros
            // from the assign. The normal's z lands at bytes 14 and 17.
            Endian::StoreBig<int16_t>(&targets[6 * i], 32767); // x + 256 with 7 fraction bits
            targets[12 + 3 * i + 2] = 127;                     // normal toward +z
        }
        run->offset.set(0);
        // The count is in records, not vertices: one record covers vertices 0 and 1, which is why
        // two targets are stored.
        run->count.set(1);
        run->format.set(0);
        morph->runCount.set(1);
        morph->runList.RelocateTo(run);
        morph->data.RelocateTo(reinterpret_cast<Fields::Opaque*>(targets));

        source.dynConfig = 1;
        source.vertexCount = vertexCount;
        source.input = {&section, 1, input.data()};
        source.posInputSize = static_cast<int>(input.size());
        source.morphs = morph;
        source.morphCount = 1;
    }

    // An output vertex takes 16 bytes: three big-endian floats, then the normal as signed bytes
    // from byte 12, so the normal's z is byte 14.
    float X(const uint8_t* out, int v) const { return Endian::LoadBig<float>(out + 16 * v); }
    int NormalZ(const uint8_t* out, int v) const { return static_cast<int8_t>(out[16 * v + 14]); }

    Tools::Bytes input;
    World::SkinSection section;
    std::vector<uint8_t> morphStore;
    World::MorphData* morph;
    Graphics::SkinBuildSource source;
};

// Near3 compares x, y and z only. The fourth component, which holds the radius when the vector is
// a sphere, needs its own check.
void DeformExpectNear4(const Math::Vector4& a, const Math::Vector4& b, float tol)
{
    EXPECT_TRUE(MathTesting::Near3(a, b, tol));
    EXPECT_NEAR(a.data[3], b.data[3], tol);
}

// Gives each test its own 64 KB thread stack and removes it afterwards. The tests that call
// SkinBuild run on this fixture; the bounds, bone and matrix tests do without it.
class SkinDeformTest : public ::testing::Test
{
protected:
    void SetUp() override { Memory::CreateThreadStack(64 * 1024, 0); }
    void TearDown() override { Memory::DestroyThreadStack(); }
};

TEST_F(SkinDeformTest, BuildTakesWholeGroupsOfFourRecordsAndNothingWhenItCannot)
{
    DeformSkin skin(5);
    Fixtures::BuildHalves memory(1024);
    Graphics::VertexBuffer vb;
    ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, skin.source, nullptr, nullptr, vb));
    EXPECT_EQ(memory.buffer.current.vertexSize, 8 * 16 + 32) << "5 vertices round up to 8 records of 16 bytes";
    EXPECT_EQ(vb.handle, memory.vertices[0]);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(skin.X(memory.vertices[0], v), float(v)) << "without skin matrices the input is unpacked";

    // No configuration: nothing built, nothing taken.
    Graphics::SkinBuildSource none = skin.source;
    // Only the configuration differs from the source that was just built, so a refusal can have no
    // other cause.
    none.dynConfig = -1;
    Graphics::VertexBuffer untouched;
    EXPECT_FALSE(Graphics::SkinBuild(memory.buffer, none, nullptr, nullptr, untouched));
    EXPECT_EQ(untouched.handle, nullptr);
    // Still the 160 bytes of the first build: 8 x 16 + 32.
    EXPECT_EQ(memory.buffer.current.vertexSize, 160);

    // A full buffer: the geometry keeps what it had.
    Fixtures::BuildHalves small(128);
    // Starts from a valid handle, so the check below can tell a buffer left alone from one that
    // was cleared. The build needs 160 bytes and this half has 128.
    Graphics::VertexBuffer kept = vb;
    EXPECT_FALSE(Graphics::SkinBuild(small.buffer, skin.source, nullptr, nullptr, kept));
    EXPECT_EQ(kept.handle, vb.handle);
    EXPECT_EQ(small.buffer.current.vertexSize, 0);
}

TEST_F(SkinDeformTest, MorphWeightsAtTheThresholdAreSkippedAndTheInputStaysAsStored)
{
    // With two vertices, the morph's single record covers the whole skin.
    DeformSkin skin(2);
    const Tools::Bytes stored = skin.input;
    const Math::Matrix43 joint = Math::_matIdentity;
    // The target moves x by 32767 / 128 (about 256) and turns the normal to +z.
    const float reach = 32767 / 128.0f;
    // The cases bracket the threshold from both signs, since it applies to the weight's magnitude.
    // Applied, 0.00009 would move x by about 0.023, well over the 1/128 tolerance, so a missing
    // skip shows. At 0.1 the normal's z becomes 0.1 x 127 = 12.7, stored as about 13.
    struct Case
    {
        float weight;
        float x1;   // vertex 1's x after the build
        int normalZ; // vertex 0's normal z byte
    } const cases[] = {
        {0.00009f, 1.0f, 0},
        {-0.00009f, 1.0f, 0},
        {0.0002f, 1.0f + 0.0002f * reach, 0},
        {0.1f, 1.0f + 0.1f * reach, 13},
    };
    for (const Case& c : cases)
    {
        Fixtures::BuildHalves memory(256);
        Graphics::VertexBuffer vb;
        // One joint and one morph, so the addresses of single values serve as the arrays.
        ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, skin.source, &joint, &c.weight, vb));
        const uint8_t* out = static_cast<const uint8_t*>(vb.handle);
        EXPECT_NEAR(skin.X(out, 1), c.x1, 1.0f / 128) << "weight " << c.weight;
        EXPECT_NEAR(skin.NormalZ(out, 0), c.normalZ, 1) << "weight " << c.weight;
        EXPECT_EQ(skin.input, stored) << "the morph works on a copy";
    }

    // Morphs apply in configuration 1 only.
    DeformSkin positions(2);
    Tools::SkinSectionSpec origin;
    origin.positionFraction = 7;
    origin.vertices.resize(2);
    for (Tools::SkinVertexSpec& vertex : origin.vertices)
        vertex.weights = {1, 0, 0, 0};
    positions.input = Tools::WriteSkinInput(0, {origin});
    positions.source.dynConfig = 0;
    // Assigning input above may have moved its bytes, so the record pointer and the size have to
    // be set again. The section still fits: two vertices, one influence, 7 fraction bits.
    positions.source.input.records = positions.input.data();
    positions.source.posInputSize = static_cast<int>(positions.input.size());
    Fixtures::BuildHalves memory(256);
    Graphics::VertexBuffer vb;
    // At full weight an applied morph would put x near 256, so the 0 expected below shows that the
    // morph was left out.
    const float one = 1.0f;
    ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, positions.source, nullptr, &one, vb));
    EXPECT_EQ(Endian::LoadBig<float>(static_cast<const uint8_t*>(vb.handle)), 0.0f);
}

TEST(SkinDeform, BoundsFollowTheBonesAndTheObject)
{
    // Two spheres: radius 1 at the origin of joint 0, radius 2 at (1, 0, 0) of joint 1.
    Sext::Vector4POD spheres[2];
    const float data[2][4] = {{0, 0, 0, 1}, {1, 0, 0, 2}};
    for (int i = 0; i < 2; ++i)
    {
        for (int k = 0; k < 4; ++k)
            spheres[i].data[k].set(data[i][k]);
    }
    // Names the joint that carries each sphere: sphere i moves with joints[bones[i]].
    const uint8_t bones[2] = {0, 1};
    Math::Matrix43 joints[2];
    joints[0].MakeTranslate(0, 10, 0);
    joints[1].MakeScale(3); // sphere 1 at (3, 0, 0), radius 6
    Math::Matrix43 object;
    object.MakeScale(2); // everything doubles
    // Set after the scale, so the offset of 100 is not doubled itself.
    object.SetPos(100, 0, 0);

    Math::Vector4 scratch[2], sphere;
    Math::Vector lower, upper;
    // scratch receives the moved spheres, one entry for each, and the box and the enclosing sphere
    // cover them all.
    Graphics::SkinComputeBounds({spheres, bones, 2}, joints, object, scratch, sphere, lower, upper);
    // Sphere 0: centre (100, 20, 0), radius 2; sphere 1: centre (106, 0, 0), radius 12.
    DeformExpectNear4(scratch[0], Math::Vector4(100, 20, 0, 2), 1e-4f);
    DeformExpectNear4(scratch[1], Math::Vector4(106, 0, 0, 12), 1e-4f);
    // Each side comes from whichever sphere reaches further: lower x is min(100 - 2, 106 - 12) =
    // 94, while upper y is max(20 + 2, 0 + 12) = 22. The enclosing sphere is centred in the middle
    // of this box, and its radius is the larger reach, 16.16 + 2 against 17.
    EXPECT_TRUE(MathTesting::Near3(lower, Math::Vector(94, -12, -12), 1e-4f));
    EXPECT_TRUE(MathTesting::Near3(upper, Math::Vector(118, 22, 12), 1e-4f));
    // Centre (106, 5, 0): sphere 1 reaches 5 + 12, sphere 0 sqrt(36 + 225) + 2.
    DeformExpectNear4(sphere, Math::Vector4(106, 5, 0, std::sqrt(261.0f) + 2), 1e-3f);

    // Without skin matrices the spheres move with the object alone.
    Graphics::SkinComputeBounds({spheres, bones, 2}, nullptr, object, scratch, sphere, lower, upper);
    // Joint 1's scale of 3 drops out: (1, 0, 0) doubles to 2, moves by 100 to 102, and the radius
    // 2 becomes 4.
    DeformExpectNear4(scratch[1], Math::Vector4(102, 0, 0, 4), 1e-4f);
}

TEST(SkinDeform, VirtualBonesBlendTheirSourcesIn256ths)
{
    // The two source matrices come first and the blended ones are written straight after them, so
    // the array needs room for joints plus virtual bones.
    Math::Matrix43 mats[4];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            mats[0].v[r].data[c] = float(r * 4 + c + 1);
            // Twelve different values, with the second matrix at -3 times the first, so a swapped
            // source, row or column changes the result. For the first element the average is (1 -
            // 3) / 2 = -1.
            mats[1].v[r].data[c] = -3.0f * float(r * 4 + c + 1);
        }
    }
    World::WiiSkinVBone vbones[2];
    // Each row is two source indices followed by their two weights.
    const uint8_t spec[2][4] = {{0, 1, 128, 128}, {0, 1, 255, 0}};
    for (int v = 0; v < 2; ++v)
    {
        vbones[v].srcBone[0].set(spec[v][0]);
        vbones[v].srcBone[1].set(spec[v][1]);
        vbones[v].srcWeight[0].set(spec[v][2]);
        vbones[v].srcWeight[1].set(spec[v][3]);
    }
    Graphics::SkinBlendVirtualBones(mats, 2, vbones, 2);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            const float a = mats[0].v[r].data[c], b = mats[1].v[r].data[c];
            EXPECT_FLOAT_EQ(mats[2].v[r].data[c], (a + b) / 2) << "128/128 is the average";
            // Weights are divided by 256 but a byte stops at 255, so a lone source never quite
            // reaches full weight: 1 becomes about 0.996.
            EXPECT_FLOAT_EQ(mats[3].v[r].data[c], a * 255 / 256) << "255/0 is 255/256 of the first";
        }
    }
}

TEST(SkinDeform, UniformScaleAllowsAThousandth)
{
    // The last case has equal x and z and a different y, so comparing only two of the three axes
    // would not be enough.
    struct Case
    {
        Math::Vector4 recip;
        bool uniform;
    } const cases[] = {
        {{1, 1, 1, 1}, true},
        {{1, 1, 1.0009f, 1}, true},
        {{1, 1, 1.002f, 1}, false},
        {{2, 1.0f, 2, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Graphics::SkinUniformScale(c.recip), c.uniform) << c.recip.data[2];
}

// p x m.
Math::Vector DeformApply(const Math::Matrix43& m, const Math::Vector& p)
{
    Math::Vector out;
    Math::Mul(out, p, m);
    return out;
}

// The 3x3 part applied to a direction.
Math::Vector DeformTurn(Math::Matrix43 m, const Math::Vector& d)
{
    // m is a by-value copy, so dropping the translation here leaves the caller's matrix as it was.
    m.SetPos(0, 0, 0);
    return DeformApply(m, d);
}

float DeformDot(const Math::Vector& a, const Math::Vector& b)
{
    return a.data[0] * b.data[0] + a.data[1] * b.data[1] + a.data[2] * b.data[2];
}

TEST(SkinDeform, PaletteMatricesPlacePointsAndKeepNormalsPerpendicular)
{
    Graphics::SkinPaletteView view;
    Math::Matrix43 turn;
    // Quaternions hold half angles: this turns by 0.6 radians about y, the view by 0.4 about x and
    // the second joint by 1 about z. Turns about different axes do not commute, so a wrong
    // multiplication order moves the points.
    turn.MakeQuaternion(Math::Quaternion(0, std::sin(0.3f), 0, std::cos(0.3f)));
    view.view.MakeQuaternion(Math::Quaternion(std::sin(0.2f), 0, 0, std::cos(0.2f)));
    view.view.SetPos(0, 1, -20);
    // The cast and receive matrices differ in scale and offset, so using one in place of the other
    // shows up.
    view.castMatrix.MakeScale(0.5f);
    view.castMatrix.SetPos(0.5f, 0.5f, 0);
    view.receiveMatrix.MakeScale(0.25f);
    view.receiveMatrix.SetPos(0.5f, 0.25f, 1);
    Math::Matrix43 skin[2];
    skin[0].MakeTranslate(1, 2, 3);
    skin[1].MakeQuaternion(Math::Quaternion(0, 0, std::sin(0.5f), std::cos(0.5f)));
    skin[1].SetPos(-1, 0, 0);

    // A surface point with a tangent and its normal, in skin space.
    const Math::Vector p(0.5f, -1, 2), t(1, 1, 0), n(1, -1, 0.5f);
    // The perpendicularity checks below mean something only if the pair starts out perpendicular:
    // 1 - 1 + 0 = 0.
    ASSERT_NEAR(DeformDot(t, n), 0, 1e-6f);

    struct Case
    {
        Graphics::SkinPaletteCase drawCase;
        Math::Vector4 recipScale;
        bool withSkin;
    } const cases[] = {
        {Graphics::SKINPAL_PLAIN, {1, 1, 1, 1}, true},      {Graphics::SKINPAL_PLAIN, {1, 0.3f, 2, 1}, true},
        {Graphics::SKINPAL_SHADOW_RECEIVER, {1, 1, 1, 1}, true}, {Graphics::SKINPAL_SHADOW_RECEIVER, {1, 0.3f, 2, 1}, true},
        {Graphics::SKINPAL_SHADOW_CASTER, {1, 1, 1, 1}, true},  {Graphics::SKINPAL_PLAIN, {1, 1, 1, 1}, false},
        {Graphics::SKINPAL_SHADOW_RECEIVER, {1, 1, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        view.drawCase = c.drawCase;
        view.recipScale = c.recipScale;
        // The function under test above also picks the stretch, so the object matrix agrees with
        // what recipScale announces: equal components get a scale of 2, {1, 0.3, 2} gets 1, 3 and
        // 0.5.
        const bool uniform = Graphics::SkinUniformScale(c.recipScale);
        Math::Matrix43 stretch;
        if (uniform)
            stretch.MakeScale(2);
        else
            stretch.MakeScale(1, 3, 0.5f);
        // Points are row vectors, so the left factor acts first: the stretch runs along the
        // object's own axes and the turn follows.
        Math::Mul(view.object, stretch, turn);
        view.object.SetPos(5, -2, 7);
        // tex and nrm start at zero so that the caster case can tell they were not written; pos is
        // checked in every case.
        Math::Matrix43 pos[2], tex[2], nrm[2];
        for (int j = 0; j < 2; ++j)
            tex[j] = nrm[j] = Math::_matZero;
        Graphics::SkinPaletteMatrices(view, c.withSkin ? skin : nullptr, 2, pos, tex, nrm);
        for (int j = 0; j < 2; ++j)
        {
            SCOPED_TRACE(::testing::Message() << "case " << c.drawCase << ", scale " << c.recipScale.data[1]
                                              << (c.withSkin ? "" : ", no skin") << ", joint " << j);
            // Without skin matrices the expected path uses the identity, leaving the object matrix
            // alone to place the point.
            const Math::Matrix43& S = c.withSkin ? skin[j] : Math::_matIdentity;
            const Math::Vector inObject = DeformApply(S, p);
            const Math::Vector world = DeformApply(view.object, inObject);
            const Math::Vector tangent = DeformTurn(view.object, DeformTurn(S, t));
            if (c.drawCase == Graphics::SKINPAL_SHADOW_CASTER)
            {
                // The shadow projection acts on the world position, and the view comes after it.
                EXPECT_TRUE(MathTesting::Near3(DeformApply(pos[j], p),
                                        DeformApply(view.view, DeformApply(view.castMatrix, world)), 1e-3f));
                EXPECT_TRUE(tex[j].v[0].data[0] == 0 && nrm[j].v[0].data[0] == 0) << "a caster loads positions only";
                continue;
            }
            EXPECT_TRUE(MathTesting::Near3(DeformApply(pos[j], p), DeformApply(view.view, world), 1e-3f));
            // Normals stay perpendicular to the surface in camera space.
            const Math::Vector camTangent = DeformTurn(view.view, tangent);
            const Math::Vector camNormal = DeformTurn(nrm[j], n);
            // Transforming a normal like a point would fail here under a non-uniform stretch. With
            // scales 1, 3, 0.5 and no turns, t becomes (1, 3, 0) and n (1, -3, 0.25), whose dot
            // product is -8; dividing n by the scales gives (1, -1/3, 1) and 0.
            EXPECT_NEAR(DeformDot(camTangent, camNormal), 0, 1e-3f);
            if (c.drawCase == Graphics::SKINPAL_SHADOW_RECEIVER)
            {
                // For a receiver the texture matrix maps the point itself into the shadow's space,
                // so its translation counts, unlike in the plain case below.
                EXPECT_TRUE(MathTesting::Near3(DeformApply(tex[j], p), DeformApply(view.receiveMatrix, world), 1e-3f));
                continue;
            }
            // The plain texture matrix turns directions into object space without a translation.
            EXPECT_EQ(tex[j].GetPos().data[0], 0.0f);
            // With a uniform scale and skin matrices the matrix must reproduce the tangent in
            // full, including its doubled length. The other plain cases are held to direction
            // only: the turned normal has to stay perpendicular to the tangent.
            if (uniform && c.withSkin)
                EXPECT_TRUE(MathTesting::Near3(DeformApply(tex[j], t), tangent, 1e-3f));
            else
                EXPECT_NEAR(DeformDot(DeformApply(tex[j], n), tangent), 0, 1e-3f);
        }
    }
}

} // namespace
