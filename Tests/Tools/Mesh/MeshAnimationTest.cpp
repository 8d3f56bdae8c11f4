// The animations of imported glTF files with their options: root motion read
// from a named joint, part visibility tracks, key reduction, and morph weights
// from the file's weight channels decode from the written blobs to what was
// asked; options the file cannot satisfy are refused naming the animation.
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/Vector.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Mesh/MeshWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One triangle with two morph targets whose weights go from (0, 1) to (1, 0)
// over one second, as animation "smile"; no skin.
Fixtures::GltfSpec SmilingTriangle()
{
    Fixtures::GltfSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    spec.indices = {0, 1, 2};
    // The first target raises vertex 1 by 0.5 in y, the second moves vertex 2 by 0.5 in x; the
    // other offsets are zero.
    spec.morphTargets = {{{0, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}}};
    spec.animations = {"smile"};
    // Two weights for each key time, stored one key after the other: (0, 1) at time 0 and (1, 0)
    // at time 1.
    spec.channels.push_back({-1, "weights", {0, 1}, {0, 1, 1, 0}});
    return spec;
}

// The result refers to bytes held by imported, which must therefore outlive it. The blob is
// checked against its stored size before a caller evaluates it. A failed check is reported with
// EXPECT because ASSERT returns without a value, which this function cannot do.
const World::ComboAnimBlobAssetV2& CheckedAnimation(Fixtures::ImportedMesh& imported, const std::string& name)
{
    Fixtures::RecordBlob& held = imported.Held(imported.Named(name).uid);
    const auto& anim = held.As<World::ComboAnimBlobAssetV2>();
    std::string error;
    EXPECT_TRUE(World::ComboAnimCheck(anim, held.stored.size(), &error)) << error;
    return anim;
}

Tools::AnimationOptions WalkOptions(float keyTolerance)
{
    Tools::AnimationOptions options;
    options.rootMotion = {"root", true, true, true};
    // Each entry is a part number with the frame ranges in which it is hidden, both ends included.
    // Part 7 has no range but still gets a track, so the blob counts two.
    options.visibility = {{3, {{10, 19}}}, {7, {}}};
    options.keyTolerance = keyTolerance;
    return options;
}

TEST(MeshAnimation, RootMotionFromANamedJointAndVisibilityByPartDecodeAsAsked)
{
    Fixtures::TempDir dir;
    const std::string file = dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::WalkingStrip())));
    Fixtures::ImportedMesh imported(file, 1, {{"walk", WalkOptions(0.0f)}});
    const World::ComboAnimBlobAssetV2& anim = CheckedAnimation(imported, "thing/anim/walk");
    // Three floats of translation, one of heading and four of the quaternion make 8.
    ASSERT_EQ(World::GetAnPhStride(anim), 8u) << "translation, heading and rotation";

    // Relative to the first frame, linear between frames, held at the end.
    const struct
    {
        // The walk goes to x 2, z 4 and a quarter turn in one second, so time 0.75 expects three
        // quarters of each: 1.5, 3 and 3 * kPi / 8. Time 2 lies past the end and expects the last
        // pose.
        float time, x, z, heading;
    } kRoot[] = {{0.0f, 0, 0, 0}, {0.5f, 1, 2, kPi / 4}, {0.75f, 1.5f, 3, 3 * kPi / 8}, {1.0f, 2, 4, kPi / 2},
                 {2.0f, 2, 4, kPi / 2}};
    for (const auto& want : kRoot)
    {
        // The outputs start at 9, a value no row expects, so one that the call leaves unwritten
        // fails the comparison.
        Math::Vector trans(9, 9, 9);
        float heading = 9;
        Math::Quaternion rotation(9, 9, 9, 9);
        World::RefEvalAnimationPhysics(anim, want.time, &trans, &heading, &rotation);
        EXPECT_NEAR(trans.x(), want.x, 1e-4) << want.time;
        EXPECT_NEAR(trans.y(), 0, 1e-4) << want.time;
        EXPECT_NEAR(trans.z(), want.z, 1e-4) << want.time;
        EXPECT_NEAR(heading, want.heading, 1e-3) << want.time;
        // A turn by h about y is the quaternion (0, sin(h/2), 0, cos(h/2)). At the end h is kPi /
        // 2, so both parts are about 0.707.
        EXPECT_NEAR(rotation.v.y(), std::sin(want.heading / 2), 1e-3) << want.time;
        EXPECT_NEAR(rotation.v.w(), std::cos(want.heading / 2), 1e-3) << want.time;
    }

    // The joint keeps its own channel.
    const Tools::ImportedScene scene = Tools::ImportMeshFile(file);
    // The evaluated arrays below follow the order of the scene's joints, so the index found by
    // name here picks the same joint there.
    size_t root = 0;
    while (scene.joints[root].name != "root")
        ++root;
    std::vector<Math::Quaternion> rotations(scene.joints.size());
    std::vector<Math::Vector> translations(scene.joints.size());
    World::RefEvalJoints(anim, 0.5f, {rotations.data(), nullptr, translations.data(), int(scene.joints.size())});
    // Halfway through, the joint still stands at x 1, z 2, the same values as the root motion at
    // that time: reading the motion from a joint does not take it out of the joint.
    EXPECT_NEAR(translations[root].x(), 1, 1e-3);
    EXPECT_NEAR(translations[root].z(), 2, 1e-3);

    // Part 3 is hidden over frames 10 to 19; part 7 always shown.
    ASSERT_EQ(anim.visCount.get(), 2);
    for (int frame = 0; frame <= 30; ++frame)
    {
        // A quarter frame past the frame's start at 30 frames a second, so rounding cannot slip
        // into the frame before: frame 10 is sampled at 10.25 / 30, about 0.342 s. Frame 30 gives
        // a time just past the end of the animation.
        const float time = (frame + 0.25f) / 30.0f;
        uint8_t part = 0;
        // The third argument is the track's place in the blob, not the part number, which comes
        // back through the pointer: track 0 is part 3 and track 1 is part 7.
        EXPECT_EQ(World::RefEvalVisibility(anim, time, 0, &part), frame < 10 || frame > 19) << frame;
        EXPECT_EQ(part, 3);
        EXPECT_TRUE(World::RefEvalVisibility(anim, time, 1, &part)) << frame;
        EXPECT_EQ(part, 7);
    }
}

TEST(MeshAnimation, AKeyToleranceWritesFewerKeysThatStillDecodeWithinIt)
{
    Fixtures::TempDir dir;
    const std::string file = dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::WalkingStrip())));
    // Both imports read the same file with the same options apart from the tolerance, so a
    // difference in size or pose comes from the key reduction.
    Fixtures::ImportedMesh everyFrame(file, 1, {{"walk", WalkOptions(0.0f)}});
    Fixtures::ImportedMesh reduced(file, 1, {{"walk", WalkOptions(1e-3f)}});
    const World::ComboAnimBlobAssetV2& full = CheckedAnimation(everyFrame, "thing/anim/walk");
    const World::ComboAnimBlobAssetV2& fewer = CheckedAnimation(reduced, "thing/anim/walk");
    // Without this the comparison below would also pass if no key had been dropped.
    EXPECT_LT(reduced.Named("thing/anim/walk").data.size(), everyFrame.Named("thing/anim/walk").data.size());
    const int joints = 3;
    // A step of 0.037 s is 1.11 frames, so after time 0 the samples fall between frames, where a
    // badly dropped key would show.
    for (float time = 0.0f; time <= 1.0f; time += 0.037f)
    {
        Math::Quaternion qa[joints], qb[joints];
        Math::Vector ta[joints], tb[joints];
        World::RefEvalJoints(full, time, {qa, nullptr, ta, joints});
        World::RefEvalJoints(fewer, time, {qb, nullptr, tb, joints});
        for (int j = 0; j < joints; ++j)
        {
            // Compared part by part, so the two blobs must also agree in sign: q and -q are the
            // same rotation but would fail here. The limit is twice the key tolerance of 1e-3.
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(qa[j].v.data[k], qb[j].v.data[k], 2e-3) << time << " joint " << j;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(ta[j].data[k], tb[j].data[k], 2e-3) << time << " joint " << j;
        }
    }
}

TEST(MeshAnimation, MorphWeightsOfAnUnskinnedMeshBecomeItsAnimation)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(dir.Write("smile.gltf", Fixtures::FileText(Fixtures::WriteGltf(SmilingTriangle()))));
    const World::ComboAnimBlobAssetV2& anim = CheckedAnimation(imported, "thing/anim/smile");
    ASSERT_EQ(anim.morphCount.get(), 2);
    const struct
    {
        // The weights cross over linearly, so 0.25 s gives 0.25 and 0.75, and time 3 holds the
        // last key.
        float time, first, second;
    } kWeights[] = {{0.0f, 0, 1}, {0.25f, 0.25f, 0.75f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1, 0}, {3.0f, 1, 0}};
    for (const auto& want : kWeights)
    {
        // One slot more than the blob has morphs, filled with 9, to show that the call leaves the
        // extra slot alone even though it is told of three.
        float weights[3] = {9, 9, 9};
        World::RefEvalMorphWeights(anim, want.time, weights, 3);
        EXPECT_NEAR(weights[0], want.first, 1.0 / 255) << want.time;
        EXPECT_NEAR(weights[1], want.second, 1.0 / 255) << want.time;
        EXPECT_EQ(weights[2], 9) << "past the morph output";
    }
}

TEST(MeshAnimation, OptionsAndWeightsTheFileCannotHoldAreRefusedNamingTheAnimation)
{
    Tools::AnimationOptions tooManyParts;
    // Parts 0 to 16 make 17, one more than the limit quoted in the expected message.
    for (uint8_t part = 0; part < 17; ++part)
        tooManyParts.visibility.push_back({part, {}});
    Fixtures::GltfSpec pastTargets = SmilingTriangle();
    pastTargets.morphTargets.pop_back(); // two weights a key, one target
    Fixtures::GltfSpec twoWalks = Fixtures::WalkingStrip();
    twoWalks.animations = {"walk", "walk"};
    // The texts are fragments of the expected messages. The two frame ranges test different rules:
    // 20 to 10 runs backwards, and 0 to 31 ends one past the last frame, 30.
    const struct
    {
        Fixtures::GltfSpec file;
        std::map<std::string, Tools::AnimationOptions> options;
        const char* error;
    } kCases[] = {
        {Fixtures::WalkingStrip(), {{"run", {}}}, "options are given for animation \"run\", which the file lacks"},
        {Fixtures::WalkingStrip(), {{"walk", {{"hip"}, {}, 0}}}, "animation \"walk\": root motion names joint \"hip\""},
        {Fixtures::WalkingStrip(), {{"walk", tooManyParts}}, "animation \"walk\": 17 visibility parts; a model shows at most 16"},
        {Fixtures::WalkingStrip(), {{"walk", {{}, {{3, {}}, {3, {}}}, 0}}}, "animation \"walk\": visibility part 3 is given twice"},
        {Fixtures::WalkingStrip(), {{"walk", {{}, {{3, {{20, 10}}}}, 0}}}, "part 3 is hidden over frames 20 to 10 of 0 to 30"},
        {Fixtures::WalkingStrip(), {{"walk", {{}, {{3, {{0, 31}}}}, 0}}}, "part 3 is hidden over frames 0 to 31 of 0 to 30"},
        {pastTargets, {}, "the weights of node \"mesh\" drive morph target 1 of a mesh of 1"},
        {twoWalks, {}, "two animations are named \"walk\""},
    };
    for (const auto& c : kCases)
    {
        Fixtures::TempDir dir;
        const std::string file = dir.Write("m.gltf", Fixtures::FileText(Fixtures::WriteGltf(c.file)));
        Tools::MeshImportSpec spec;
        spec.name = "thing";
        spec.uid = 0x1000;
        spec.animations = c.options;
        try
        {
            // Reading and writing share one try block, so a case passes whichever of the two steps
            // refuses it.
            Tools::WriteMeshBlobs(Tools::ImportMeshFile(file), spec);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted; expected: " << c.error;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

} // namespace
