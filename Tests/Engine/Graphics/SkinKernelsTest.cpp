// The skinning kernels: records of each kind laid out as the format's tables say
// decode and blend as they should (weights / 256 quantised, / 255 float), the
// identity kernels unpack, odd sections write only their vertices, morph runs
// move positions and normals, the tools' skin input round-trips, and inputs that
// would make the kernels read or write out of bounds are refused with a report.
#include "Engine/Graphics/SkinKernels.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tools/Mesh/SkinInputWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Feeds hand-built and tool-written skin records to Graphics::SkinVertices and compares the bytes
// it writes with a reference blend that Blend works out in floats. Section heads, record bytes and
// an array of joint matrices go in; big-endian vertices come out, packed at the stride given by
// s_dynConfigSizeTable. Where a test also runs SkinInputCheck on the input it skins, the check
// comes first, because the kernel is given bare pointers without a byte or joint count.
// ApplyMorphRun changes the skin records themselves, and MorphCheck measures such runs and their
// targets against byte counts.
World::SkinSection Section(int size, int influences, int fraction)
{
    World::SkinSection s;
    s.size.set(static_cast<uint16_t>(size));
    s.influenceCount.set(static_cast<uint8_t>(influences));
    s.wiiGQRPosScale.set(static_cast<uint8_t>(fraction));
    return s;
}

// Two joints: joint 0 moves by (10, 0, 0); joint 1 turns 90 degrees about z.
std::vector<Math::Matrix43> TwoJoints()
{
    std::vector<Math::Matrix43> m(2);
    m[0].MakeTranslate(10, 0, 0);
    // A quaternion holds the sine and cosine of half the angle, so pi / 4 gives the quarter turn.
    // Points are row vectors, so joint 1 takes (x, y, z) to (-y, x, z): (1, 2, 0.5) becomes (-2,
    // 1, 0.5).
    m[1].MakeQuaternion(Math::Quaternion(0, 0, std::sin(MathTesting::kPi / 4), std::cos(MathTesting::kPi / 4)));
    return m;
}

// Sums p through each listed joint, scaled by its weight. Weights are used as given and the result
// is not renormalised, so a list that adds up to less than 1 shrinks the result. With (1, 2, 0.5)
// at 0.75 on joint 0 and 0.25 on joint 1, the points (11, 2, 0.5) and (-2, 1, 0.5) sum to (7.75,
// 1.75, 0.5).
Math::Vector Blend(const std::vector<Math::Matrix43>& joints, const std::vector<std::pair<int, float>>& influences,
                   const Math::Vector& p, bool point)
{
    Math::Vector sum(0, 0, 0);
    for (auto [joint, weight] : influences)
    {
        Math::Vector q;
        if (point)
            Math::Mul(q, p, joints[joint]);
        else // the 3x3 part alone: p x M without the translation
        {
            // The translation is cleared in a copy, since the joints are still needed whole for
            // points. Left in, joint 0 would add 10 to the x of a normal.
            Math::Matrix43 rotation = joints[joint];
            rotation.SetPos(0, 0, 0);
            Math::Mul(q, p, rotation);
        }
        Math::AddMul(sum, sum, q, weight);
    }
    return sum;
}

// Output words are big-endian whatever the host, so a float must be loaded through Endian. The
// caller keeps at + 4 within the vector.
float OutFloat(const std::vector<uint8_t>& out, size_t at)
{
    return Endian::LoadBig<float>(&out[at]);
}

// Each record is built byte by byte from the offsets below instead of by the tools' writer, so the
// kernel is held to the layout itself and an error shared by writer and kernel would still show.
TEST(SkinKernels, QuantisedRecordsDecodeAsTheTablesSay)
{
    // Vertex 0 at (1, 2, 0.5), vertex 1 at (-0.25, 3, 1); positions with 4
    // fraction bits; normals (0.5, 0, -0.25) and (0, 1 - 1/128, 0).
    const float pos[2][3] = {{1, 2, 0.5f}, {-0.25f, 3, 1}};
    // Normals are signed bytes with 7 fraction bits: 64 / 128 is 0.5, -32 / 128 is -0.25, and 127
    // is the largest value, just short of 1.
    const int8_t nrm[2][3] = {{64, 0, -32}, {0, 127, 0}};
    struct Case
    {
        int dynConfig, influences, recordBytes;
        // A record serves two vertices. With several joints the weights have eight bytes, room for
        // two vertices by four joints, however many are used: in configuration 0 they start at 12
        // and the joint words at 20. In configuration 1 the normals end at 18 and the weights
        // start at 20. With one joint there is an index byte a vertex and no weight.
        int normals, joints, weights, jointWords; // offsets of the table, -1 absent
    } const cases[] = {
        {0, 1, 16, -1, 12, -1, -1},
        {0, 3, 28, -1, -1, 12, 20},
        {1, 1, 20, 12, 18, -1, -1},
        {1, 2, 36, 12, -1, 20, 28},
    };
    const std::vector<Math::Matrix43> joints = TwoJoints();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "configuration " << c.dynConfig << ", " << c.influences << " joints");
        ASSERT_EQ(Graphics::SkinInputRecordBytes(c.dynConfig, c.influences), c.recordBytes);
        // Bytes that no field fills stay 0xEE. With three joints the unused fourth weights are
        // such bytes, so a kernel that blends more joints than the section names gives a visibly
        // wrong position.
        std::vector<uint8_t> record(c.recordBytes, 0xEE);
        // Vertex 0 on joint 0 (and joint 1 with a quarter); vertex 1 on joint 1 (half joint 0).
        const std::vector<std::pair<int, float>> infl[2] = {
            c.influences == 1 ? std::vector<std::pair<int, float>>{{0, 1.0f}}
                              : std::vector<std::pair<int, float>>{{0, 192 / 256.0f}, {1, 64 / 256.0f}, {1, 0.0f}},
            c.influences == 1 ? std::vector<std::pair<int, float>>{{1, 1.0f}}
                              : std::vector<std::pair<int, float>>{{1, 128 / 256.0f}, {0, 128 / 256.0f}, {0, 0.0f}}};
        for (int v = 0; v < 2; ++v)
        {
            // Sixteen is 2 to the 4 fraction bits, and each test position is a multiple of 1/16,
            // so the cast loses nothing: -0.25 is stored as -4.
            for (int k = 0; k < 3; ++k)
                Endian::StoreBig<int16_t>(&record[6 * v + 2 * k], static_cast<int16_t>(pos[v][k] * 16));
            if (c.normals >= 0)
                for (int k = 0; k < 3; ++k)
                    record[c.normals + 3 * v + k] = static_cast<uint8_t>(nrm[v][k]);
            if (c.joints >= 0)
                record[c.joints + v] = static_cast<uint8_t>(infl[v][0].first);
            else
            {
                uint32_t word = 0;
                for (int k = 0; k < c.influences; ++k)
                {
                    // Weights interleave the two vertices: joint k of vertex 0, then joint k of
                    // vertex 1. The byte is the weight times 256, so 0.75 is 192; a full weight
                    // would be 256 and not fit, but the multi-joint lists stay below it.
                    record[c.weights + 2 * k + v] = static_cast<uint8_t>(infl[v][k].second * 256);
                    // Joint k takes bits 8k to 8k + 7, the first joint lowest. Since the word is
                    // stored big-endian, that first joint ends up in its last byte.
                    word |= uint32_t(infl[v][k].first) << (8 * k);
                }
                Endian::StoreBig<uint32_t>(&record[c.jointWords + 4 * v], word);
            }
        }
        const World::SkinSection section = Section(2, c.influences, 4);
        const int outBytes = Graphics::s_dynConfigSizeTable[c.dynConfig];
        std::vector<uint8_t> out(2 * outBytes, 0xAB);
        Graphics::SkinVertices(c.dynConfig, {&section, 1, record.data()}, joints.data(), out.data());
        for (int v = 0; v < 2; ++v)
        {
            // The multi-joint lists hold three entries; a two-joint case uses the first two. The
            // third has weight 0, so both lengths give the same expected point.
            const std::vector<std::pair<int, float>> used(infl[v].begin(), infl[v].begin() + c.influences);
            const Math::Vector p = Blend(joints, used, Math::Vector(pos[v][0], pos[v][1], pos[v][2]), true);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(OutFloat(out, v * outBytes + 4 * k), p.data[k], 1e-5f) << "vertex " << v << " [" << k << "]";
            if (c.normals >= 0)
            {
                const Math::Vector n = Blend(joints, used,
                                             Math::Vector(nrm[v][0] / 128.0f, nrm[v][1] / 128.0f, nrm[v][2] / 128.0f),
                                             false);
                // The tolerance is half a byte step, which asks for rounding to nearest. Vertex 1
                // split evenly over the two joints gives 63.5 / 128 in y, where 63 and 64 are
                // equally near; the extra 1e-6 lets either pass.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(static_cast<int8_t>(out[v * outBytes + 12 + k]) / 128.0f, n.data[k], 1.0f / 256 + 1e-6f)
                        << "normal of vertex " << v << " [" << k << "]";
                // The quantised kernel clears the padding byte after the normal, which was 0xAB
                // before the call; the float kernel tested below leaves it alone.
                EXPECT_EQ(out[v * outBytes + 15], 0);
            }
        }

        // The identity kernel unpacks the same record.
        std::vector<uint8_t> plain(2 * outBytes);
        // A null joint array selects the identity kernel. Joint indices and weights then have no
        // effect on the result, even in records that carry them.
        Graphics::SkinVertices(c.dynConfig, {&section, 1, record.data()}, nullptr, plain.data());
        for (int v = 0; v < 2; ++v)
        {
            // Exact comparison is possible because the positions were stored without loss and a
            // 16-bit value over 16 fits a float exactly.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(OutFloat(plain, v * outBytes + 4 * k), pos[v][k]);
            if (c.normals >= 0)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(static_cast<int8_t>(plain[v * outBytes + 12 + k]), nrm[v][k]);
            }
        }
    }
}

TEST(SkinKernels, FloatRecordsBlendByTwoFiftyFifthsAndKeepTheTangentsW)
{
    const std::vector<Math::Matrix43> joints = TwoJoints();
    struct Case
    {
        int influences;
        // A single joint is named by the byte offset of its matrix: 48 / 48 bytes is joint 1.
        // Otherwise the lowest byte comes first in both words, so 0x33004C66 holds weights 0x66,
        // 0x4C, 0 and 0x33, and 0x00010001 the joints 1, 0, 1 and 0. Joint 0 is named twice there
        // and its shares add up.
        uint32_t words[2]; // after the tangent: matrix offset, or weights and joint indices
        std::vector<std::pair<int, float>> expected;
    } const cases[] = {
        {1, {48, 0}, {{1, 1.0f}}},
        {2, {0x00FF, 0x0001}, {{1, 1.0f}, {0, 0.0f}}},
        {4, {0x3300'4C66, 0x0001'0001}, {{1, 0x66 / 255.0f}, {0, 0x4C / 255.0f}, {1, 0}, {0, 0x33 / 255.0f}}},
    };
    for (const Case& c : cases)
    {
        const int recordBytes = Graphics::SkinInputRecordBytes(2, c.influences);
        std::vector<uint8_t> record(recordBytes);
        // The normal is already scaled to byte units and has fractions on purpose. Joint 1 alone
        // turns it to (50.2, 100.7, 0), which must be stored as 50 and 100; rounding would give
        // 101.
        const float values[10] = {1, 2, 3, 100.7f, -50.2f, 0, 0, 1, 0, -1}; // position, normal (byte units), tangent
        for (int i = 0; i < 10; ++i)
            Endian::StoreBig<float>(&record[4 * i], values[i]);
        Endian::StoreBig<uint32_t>(&record[40], c.words[0]);
        // Only a blended record has a second word, the joint indices; with one joint the matrix
        // offset at 40 is the last field.
        if (c.influences > 1)
            Endian::StoreBig<uint32_t>(&record[44], c.words[1]);
        const World::SkinSection section = Section(1, c.influences, 0);
        // One output vertex: position at 0, three normal bytes at 12, one byte skipped, the
        // tangent at 16 and its w at 28. The 0xAB fill makes the skipped byte observable.
        std::vector<uint8_t> out(32, 0xAB);
        Graphics::SkinVertices(2, {&section, 1, record.data()}, joints.data(), out.data());
        const Math::Vector p = Blend(joints, c.expected, Math::Vector(1, 2, 3), true);
        const Math::Vector n = Blend(joints, c.expected, Math::Vector(100.7f, -50.2f, 0), false);
        const Math::Vector t = Blend(joints, c.expected, Math::Vector(0, 1, 0), false);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(OutFloat(out, 4 * k), p.data[k], 1e-4f) << c.influences << " [" << k << "]";
            EXPECT_EQ(static_cast<int8_t>(out[12 + k]), static_cast<int8_t>(std::trunc(n.data[k])))
                << c.influences << ": the normal's integer part [" << k << "]";
            EXPECT_NEAR(OutFloat(out, 16 + 4 * k), t.data[k], 1e-5f) << c.influences << " [" << k << "]";
        }
        EXPECT_EQ(out[15], 0xAB) << "the fourth normal byte is not written";
        EXPECT_EQ(OutFloat(out, 28), -1.0f) << "the tangent's w is copied";
    }
}

TEST(SkinKernels, OddSectionsWriteOnlyTheirVerticesAndTheNextStartsRightAfter)
{
    std::vector<Tools::SkinSectionSpec> sections(2);
    for (int s = 0; s < 2; ++s)
    {
        sections[s].influenceCount = 1;
        sections[s].positionFraction = 6;
        for (int i = 0; i < 3; ++i)
        {
            Tools::SkinVertexSpec v;
            // Every position differs in x and the second section starts at 10, so a vertex written
            // to the wrong place, or taken from the wrong section, is noticed.
            v.position = {float(s * 10 + i), 0.5f, -1};
            v.joints = {uint8_t(s), 0, 0, 0};
            sections[s].vertices.push_back(v);
        }
    }
    const Tools::Bytes input = Tools::WriteSkinInput(0, sections);
    // Three vertices need two records, since each holds a pair; at 16 bytes a record the two
    // sections take 64 bytes. The fourth slot of each section is padding.
    EXPECT_EQ(input.size(), 2u * 2 * 16) << "two records a section";
    const World::SkinSection heads[2] = {Section(3, 1, 6), Section(3, 1, 6)};
    // Room for eight vertices where six are expected. The second section has to start at byte 36,
    // right after three vertices, and a kernel that wrote its padding vertex too would overwrite
    // the 0xAB at byte 72.
    std::vector<uint8_t> out(8 * 12, 0xAB);
    const std::vector<Math::Matrix43> joints = TwoJoints();
    std::string error;
    ASSERT_TRUE(Graphics::SkinInputCheck(0, {heads, 2, input.data()}, input.size(), 2, 6, &error)) << error;
    Graphics::SkinVertices(0, {heads, 2, input.data()}, joints.data(), out.data());
    // Joint 0 adds 10 to x in the first three. Joint 1 swaps the axes in the others: (10, 0.5)
    // becomes (-0.5, 10), so the running number moves from x to y.
    const float xs[6] = {10, 11, 12, -0.5f, -0.5f, -0.5f};
    const float ys[6] = {0.5f, 0.5f, 0.5f, 10, 11, 12};
    for (int v = 0; v < 6; ++v)
    {
        EXPECT_NEAR(OutFloat(out, 12 * v), xs[v], 1e-5f) << v;
        EXPECT_NEAR(OutFloat(out, 12 * v + 4), ys[v], 1e-5f) << v;
    }
    EXPECT_EQ(out[6 * 12], 0xAB) << "nothing past the sections' vertices";
}

// Covers the sixteen pairs of configuration and joint count, each with five vertices so that the
// last record is half empty. The fixed seed makes a failure repeatable.
TEST(SkinKernels, TheToolsSkinInputRoundTripsThroughEveryKernel)
{
    MathTesting::Random random(3);
    std::vector<Math::Matrix43> joints(5);
    for (Math::Matrix43& m : joints)
        m = random.Rigid();
    for (int dynConfig = 0; dynConfig < 4; ++dynConfig)
    {
        std::vector<Tools::SkinSectionSpec> sections;
        for (int influences = 1; influences <= 4; ++influences)
        {
            Tools::SkinSectionSpec section;
            section.influenceCount = influences;
            // Nine fraction bits leave a 16-bit position a range of about -64 to 64, enough for
            // coordinates up to 20: 20 x 512 is 10240.
            section.positionFraction = 9;
            for (int i = 0; i < 5; ++i)
            {
                Tools::SkinVertexSpec v;
                const Math::Vector p = random.Vec(-20, 20), n = random.Vec(-1, 1);
                v.position = {p.data[0], p.data[1], p.data[2]};
                const float len = std::sqrt(Math::Dot3(n, n));
                v.normal = {n.data[0] / len, n.data[1] / len, n.data[2] / len};
                // At right angles to the normal, since nx * ny - ny * nx is 0.
                v.tangent = {v.normal[1], -v.normal[0], 0, 1};
                float left = 1.0f;
                for (int k = 0; k < influences; ++k)
                {
                    // The indices wrap round the five joints, so vertex 4 with two joints uses 4
                    // and 0. With at most four influences no joint repeats within a vertex.
                    v.joints[k] = static_cast<uint8_t>((i + k) % 5);
                    // Each joint takes half of what is left and the last takes the rest, so the
                    // weights sum to 1: four joints get 0.5, 0.25, 0.125 and 0.125.
                    v.weights[k] = k + 1 == influences ? left : left * 0.5f;
                    left -= v.weights[k];
                }
                section.vertices.push_back(v);
            }
            sections.push_back(section);
        }
        const Tools::Bytes input = Tools::WriteSkinInput(dynConfig, sections);
        std::vector<World::SkinSection> heads;
        for (const Tools::SkinSectionSpec& s : sections)
            heads.push_back(Section(int(s.vertices.size()), s.influenceCount, s.positionFraction));
        const Graphics::SkinInput skin{heads.data(), int(heads.size()), input.data()};
        std::string error;
        ASSERT_TRUE(Graphics::SkinInputCheck(dynConfig, skin, input.size(), 5, 20, &error)) << error;
        const int outBytes = Graphics::s_dynConfigSizeTable[dynConfig];
        std::vector<uint8_t> out(20 * outBytes);
        Graphics::SkinVertices(dynConfig, skin, joints.data(), out.data());
        // Counts on across sections, because the output holds their vertices back to back while
        // the input pads each section to whole records.
        int v = 0;
        for (const Tools::SkinSectionSpec& s : sections)
        {
            for (const Tools::SkinVertexSpec& vertex : s.vertices)
            {
                std::vector<std::pair<int, float>> infl;
                for (int k = 0; k < s.influenceCount; ++k)
                    infl.push_back({vertex.joints[k], vertex.weights[k]});
                const Math::Vector p =
                    Blend(joints, infl, Math::Vector(vertex.position[0], vertex.position[1], vertex.position[2]), true);
                // The expected point uses the unquantised weights, so the margin has to cover
                // their rounding to bytes: an error of 1/256 on a point 35 units from the origin
                // already moves it by about 0.14.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(OutFloat(out, v * outBytes + 4 * k), p.data[k], 0.35f)
                        << "configuration " << dynConfig << ", vertex " << v << ": weights are bytes";
                ++v;
            }
        }
    }
    // The count must be 1 to 4, so both neighbours of that range have to throw.
    for (int count : {0, 5})
        EXPECT_THROW(Tools::QuantiseSkinWeights({1, 0, 0, 0}, count, 255), std::runtime_error) << count;
}

TEST(SkinKernels, MorphRunsMovePositionsAndNormalsByTheirWeight)
{
    // Two records of configuration 1 with one joint, 20 bytes apart.
    std::vector<uint8_t> input(40);
    // The six values are x, y, z of the record's two vertices: big-endian 16-bit positions from 0,
    // then signed normal bytes from 12. The second record stays zero.
    for (int i = 0; i < 6; ++i)
    {
        Endian::StoreBig<int16_t>(&input[2 * i], int16_t(100 * (i + 1)));
        input[12 + i] = static_cast<uint8_t>(int8_t(-100));
    }
    // A target has only the 18 bytes that morph, 12 of positions and 6 of normals, and leaves out
    // the joint bytes that make the skin record 20 long.
    std::vector<uint8_t> data(18);
    for (int i = 0; i < 6; ++i)
    {
        Endian::StoreBig<int16_t>(&data[2 * i], int16_t(-40));
        data[12 + i] = static_cast<uint8_t>(int8_t(100));
    }
    World::MorphRun run;
    run.offset.set(0);
    run.count.set(1);
    run.format.set(0);
    // The return value points just past the targets consumed, which is where the next run's
    // targets begin.
    EXPECT_EQ(Graphics::ApplyMorphRun(input.data(), run, data.data(), 0.25f), data.data() + 18);
    for (int i = 0; i < 6; ++i)
    {
        // Position targets are differences to add: -40 x 0.25 takes 10 off each value, so 100
        // becomes 90.
        EXPECT_EQ(Endian::LoadBig<int16_t>(&input[2 * i]), 100 * (i + 1) - 10) << "position " << i;
        // Normal targets are end values to blend towards: -100 + 0.25 x (100 + 100) is -50, where
        // adding a quarter of the target would give -75.
        EXPECT_EQ(static_cast<int8_t>(input[12 + i]), -50) << "normal " << i << " moves a quarter of the way";
    }
    EXPECT_EQ(Endian::LoadBig<int16_t>(&input[20]), 0) << "the next record is not in the run";
}

TEST(SkinKernels, InputsThatWouldBeReadOutOfBoundsAreRefused)
{
    std::vector<Tools::SkinSectionSpec> sections(1);
    sections[0].influenceCount = 2;
    for (int i = 0; i < 3; ++i)
    {
        Tools::SkinVertexSpec v;
        v.joints = {0, 1, 0, 0};
        v.weights = {0.5f, 0.5f, 0, 0};
        sections[0].vertices.push_back(v);
    }
    const Tools::Bytes quant = Tools::WriteSkinInput(1, sections);
    // The two-joint input is already written, so the same vertices can be reused with one joint
    // each. They give configuration 3 records of 44 bytes, a vertex apiece, with the matrix offset
    // at 40.
    sections[0].influenceCount = 1;
    const Tools::Bytes floats = Tools::WriteSkinInput(3, sections);
    struct Case
    {
        const char* what;
        int dynConfig;
        World::SkinSection section;
        Tools::Bytes input;
        int jointCount, vertexCount;
        // Each case breaks one rule and keeps the rest valid, so that the expected report is the
        // one reached. Five vertices need three records of 36 bytes, 108 against the 72 present,
        // and vertexCount is raised to 5 to keep that limit out of the way. Offset 50 is no
        // multiple of the 48-byte matrix; offset 96 is one, but names joint 2 where only 0 and 1
        // exist.
        std::function<void(Tools::Bytes&)> damage;
        const char* error;
    } const cases[] = {
        {"a configuration past 3", 4, Section(3, 2, 8), quant, 2, 3, {}, "configuration 4"},
        {"no joints a vertex", 1, Section(3, 0, 8), quant, 2, 3, {}, "0 joints a vertex"},
        {"five joints a vertex", 1, Section(3, 5, 8), quant, 2, 3, {}, "5 joints a vertex"},
        {"a joint past the cluster", 1, Section(3, 2, 8), quant, 1, 3, {}, "names joint 1 of 1"},
        {"records past the input", 1, Section(5, 2, 8), quant, 2, 5, {}, "ends at byte 108"},
        {"more vertices than the geometry", 1, Section(3, 2, 8), quant, 2, 2, {}, "more than the 2"},
        {"positions finer than 16 bits", 1, Section(3, 2, 16), quant, 2, 3, {}, "16 fraction bits"},
        {"a matrix offset inside a matrix", 3, Section(3, 1, 0), floats, 2, 3,
         [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[44 + 40], 50); }, "matrix offset 50"},
        {"a matrix offset past the joints", 3, Section(3, 1, 0), floats, 2, 3,
         [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[40], 96); }, "names joint 2 of 2"},
    };
    for (const Case& c : cases)
    {
        Tools::Bytes input = c.input;
        // Most cases are wrong in their arguments alone and leave this empty; calling an empty
        // std::function would throw.
        if (c.damage)
            c.damage(input);
        std::string error;
        EXPECT_FALSE(Graphics::SkinInputCheck(c.dynConfig, {&c.section, 1, input.data()}, input.size(), c.jointCount,
                                              c.vertexCount, &error))
            << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }

    // Morph runs past the input and targets past their data.
    World::MorphRun runs[2];
    runs[0].offset.set(0), runs[0].count.set(2), runs[0].format.set(1);
    runs[1].offset.set(36), runs[1].count.set(1), runs[1].format.set(1);
    std::vector<uint8_t> morphBlob(sizeof(World::MorphData) + sizeof runs + 16);
    auto* morph = reinterpret_cast<World::MorphData*>(morphBlob.data());
    // The runs are copied right behind the header, and runList is then set to that copy, so header
    // and list lie in one block.
    std::memcpy(morphBlob.data() + sizeof(World::MorphData), runs, sizeof runs);
    morph->runCount.set(2);
    morph->runList.RelocateTo(reinterpret_cast<World::MorphRun*>(morphBlob.data() + sizeof(World::MorphData)));
    // Three records are morphed in all, two by the first run and one by the second, at 18 bytes of
    // target each: 54 is exactly enough. The second run starts at 36 and also touches 18 bytes of
    // skin input, so that limit is 54 too, and each is tried one byte short.
    const size_t enough[1] = {54}, short1[1] = {53};
    std::string error;
    EXPECT_TRUE(Graphics::MorphCheck(morph, 1, enough, 36 + 18, &error)) << error;
    EXPECT_FALSE(Graphics::MorphCheck(morph, 1, enough, 36 + 17, &error));
    EXPECT_NE(error.find("runs past the skin input"), std::string::npos) << error;
    EXPECT_FALSE(Graphics::MorphCheck(morph, 1, short1, 36 + 18, &error));
    EXPECT_NE(error.find("54 bytes of targets"), std::string::npos) << error;
}

} // namespace
