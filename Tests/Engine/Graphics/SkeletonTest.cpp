// Skeletons over blobs written by the tools: a two-joint chain sampled from a
// written animation gives the matrices of its channels (frame 0 before the start,
// the last pair at and past the end); the inverse bind comes first; a parent's
// own scale does not scale its child; a group follows a skin joint before the
// inverse bind; damaged skeleton blobs are refused with a report.
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Mesh/SkeletonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using json = nlohmann::json;

// A skeleton of one cluster of `parents.size()` joints on channels 0.., the
// given inverse binds and groups (evalIndex, parent).
json SkeletonJson(int channels, const std::vector<int>& parents, const std::vector<Math::Matrix43>& inverseBinds,
                  const std::vector<std::pair<int, int>>& groups = {})
{
    // A parent of 255 marks a root joint. One section covers all joints, so joint i reads channel
    // i and `channels` must be at least the number of joints; a damaged case below breaks just
    // that. The doubled braces matter: nlohmann::json reads a list of string and value pairs as an
    // object, and the outer pair wraps it in an array.
    json cluster = {{"parentIndices", parents},
                    {"sections", {{{"start", 0}, {"size", parents.size()}}}},
                    {"invBindMat", json::array()},
                    {"descaleInvBindMat", json::array()},
                    {"geomIndices", {0}},
                    {"wiiVBoneList", json::array()},
                    {"jointStart", 0}};
    // Both lists get the same matrices, one for each joint and in joint order.
    for (const Math::Matrix43& m : inverseBinds)
    {
        cluster["invBindMat"].push_back(Fixtures::MatrixJson(m));
        cluster["descaleInvBindMat"].push_back(Fixtures::MatrixJson(m));
    }
    json groupList = json::array();
    for (auto [channel, parent] : groups)
        groupList.push_back({{"evalIndex", channel}, {"parent", parent}});
    // The joint total equals the one cluster's joints, starting at 0. Tests that need other totals
    // overwrite the field in the returned value.
    return {{"evaluators", {{{"transformCount", channels}}}},
            {"groups", groupList},
            {"clusters", {cluster}},
            {"skinJointTotal", parents.size()}};
}

class SkeletonTest : public ::testing::Test
{
protected:
    // The stack is made before the test body and destroyed after it, so it outlives the skeletons
    // and models the body holds as locals.
    void SetUp() override { Memory::CreateThreadStack(64 * 1024, 0); }
    void TearDown() override { Memory::DestroyThreadStack(); }

    // The skeleton of a written, fixed blob.
    struct Built
    {
        // The order is fixed: the blob is written, then its pointers are fixed in place, and only
        // then can the skeleton be created over it. `blob` is declared before `skeleton` and so is
        // destroyed after it.
        explicit Built(const json& value, const std::vector<int8_t>& map = {})
            : blob(Tools::WriteSkeletonBlob(value, map))
        {
            std::string error;
            fixed = blob.Fix("SkeletonBlob", &error);
            // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
            // cannot be used in a constructor.
            EXPECT_TRUE(fixed) << error;
            EXPECT_TRUE(skeleton.CreateFromBlob(blob.As<World::SkeletonBlobAsset>(), blob.stored.size(), cbs, &error))
                << error;
        }
        Fixtures::RecordBlob blob;
        bool fixed = false;
        // Starts as ones, so that a test can see creation clear the flag of the evaluator.
        uint8_t cbs[4] = {1, 1, 1, 1};
        Graphics::Skeleton skeleton;
    };
};

Tools::AnimQuat AboutZ(float angle)
{
    // A quaternion (x, y, z, w) holds the half angle: 90 degrees gives (0, 0, 0.707, 0.707).
    return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

TEST_F(SkeletonTest, AChainGivesTheMatricesOfItsChannelsAtEveryTime)
{
    // Joint 0 turns about z from 0 to 90 degrees over two frames at (1, 0, 0);
    // joint 1 sits 2 along its parent's x and turns a constant 30 degrees.
    Tools::ComboAnimSpec spec;
    // At 10 frames a second the three rotations stand at 0, 0.1 and 0.2 seconds; two frames means
    // two intervals, so there is one key more than frames. A channel with a single key holds it
    // for the whole animation.
    spec.framesPerSecond = 10.0f;
    spec.frameCount = 2;
    spec.channels.resize(2);
    spec.channels[0].rotations = {AboutZ(0), AboutZ(MathTesting::kPi / 4), AboutZ(MathTesting::kPi / 2)};
    spec.channels[0].translations = {{1, 0, 0}};
    spec.channels[1].rotations = {AboutZ(MathTesting::kPi / 6)};
    spec.channels[1].translations = {{2, 0, 0}};
    Fixtures::RecordBlob held(Tools::WriteComboAnim(spec));
    const auto* anim = &held.As<World::ComboAnimBlobAssetV2>();
    ASSERT_TRUE(World::ComboAnimCheck(*anim, held.stored.size(), nullptr));

    Built built(SkeletonJson(2, {255, 0}, {Math::_matIdentity, Math::_matIdentity}));
    EXPECT_EQ(built.skeleton.GetTotalTransformCount(), 2);
    EXPECT_EQ(built.cbs[0], 0) << "evaluator flags start cleared";
    // 0.05 falls midway between the first two keys, so the expected angle is half of 45 degrees.
    // Times outside 0 to 0.2 take the nearest end instead of extrapolating or looping.
    struct Case
    {
        float time;
        float angle0; // joint 0's angle
    } const cases[] = {
        {-0.5f, 0.0f}, {0.0f, 0.0f}, {0.05f, MathTesting::kPi / 8}, {0.1f, MathTesting::kPi / 4},
        {0.2f, MathTesting::kPi / 2}, {3.0f, MathTesting::kPi / 2},
    };
    for (const Case& c : cases)
    {
        Math::Matrix43 joints[2];
        ASSERT_TRUE(built.skeleton.Evaluate(nullptr, joints, nullptr, *anim, c.time, false, built.cbs));
        // Joint 0 carries a point of joint 1's space at (0, 1, 0), 2 along its x
        // turned by 30 and then by angle0, moved by (1, 0, 0).
        Math::Matrix43 expected0;
        expected0.MakeQuaternion(Math::Quaternion(0, 0, std::sin(c.angle0 / 2), std::cos(c.angle0 / 2)));
        expected0.SetPos(1, 0, 0);
        EXPECT_TRUE(MathTesting::Near(joints[0], expected0, 2e-4f)) << c.time;
        Math::Vector p;
        Math::Mul(p, Math::Vector(0, 1, 0), joints[1]);
        // Joint 1 turns (0, 1, 0) by 30 degrees to (-0.5, 0.866) and moves it by 2 along x, giving
        // (1.5, 0.866) in joint 0's space. At time 0.2 joint 0 turns that by 90 degrees and adds 1
        // to x: (0.134, 1.5).
        const Math::Vector local(2 - std::sin(MathTesting::kPi / 6), std::cos(MathTesting::kPi / 6), 0);
        const Math::Vector want(1 + local.data[0] * std::cos(c.angle0) - local.data[1] * std::sin(c.angle0),
                                local.data[0] * std::sin(c.angle0) + local.data[1] * std::cos(c.angle0), 0);
        // One point off the joint's origin checks its rotation and its place together. All turns
        // are about z, so z stays 0.
        EXPECT_NEAR(p.data[0], want.data[0], 5e-4f) << c.time;
        EXPECT_NEAR(p.data[1], want.data[1], 5e-4f) << c.time;
    }
}

TEST_F(SkeletonTest, TheInverseBindComesFirst)
{
    Built built(SkeletonJson(1, {255}, {MathTesting::Translation(-3, 0, 0)}));
    Math::Matrix43 joint;
    // Half of 90 degrees, as in AboutZ.
    joint.MakeQuaternion(Math::Quaternion(0, 0, std::sin(MathTesting::kPi / 4), std::cos(MathTesting::kPi / 4)));
    built.skeleton.ApplyInverseBind(&joint);
    Math::Vector p;
    // With the inverse bind first, (3, 0, 0) goes to the origin and the turn leaves it there. In
    // the other order it would turn to (0, 3, 0) and end at (-3, 3, 0).
    Math::Mul(p, Math::Vector(3, 0, 0), joint);
    EXPECT_NEAR(p.data[0], 0.0f, 1e-6f) << "moved back to the joint's origin, then turned";
    EXPECT_NEAR(p.data[1], 0.0f, 1e-6f);
    // One unit past the joint along x becomes one unit along y after the quarter turn.
    Math::Mul(p, Math::Vector(4, 0, 0), joint);
    EXPECT_NEAR(p.data[1], 1.0f, 1e-6f);
}

TEST_F(SkeletonTest, AParentsOwnScaleMovesItsChildButDoesNotScaleIt)
{
    Built built(SkeletonJson(2, {255, 0}, {Math::_matIdentity, Math::_matIdentity}));
    const Math::Vector translations[2] = {Math::Vector(0, 0, 0), Math::Vector(1, 0, 0)};
    const Math::Quaternion rotations[2] = {Math::Quaternion(0, 0, 0, 1), Math::Quaternion(0, 0, 0, 1)};
    // The parent's scale differs on each axis, and its z is 0, the case in which undoing the scale
    // by division would give 0 / 0.
    const Math::Vector scales[2] = {Math::Vector(2, 3, 0), Math::Vector(1, 1, 1)};
    Math::Matrix43 joints[2];
    built.skeleton.ProcessEvaluatedJoints(nullptr, joints, translations, rotations, scales);
    // The child's offset of 1 along x is doubled by the parent's scale, while the child's own axes
    // below keep length 1.
    EXPECT_EQ(joints[1].GetPos().data[0], 2.0f) << "the child's place follows the whole parent";
    const Math::Vector scale = joints[1].GetScale();
    EXPECT_EQ(scale.data[0], 1.0f);
    EXPECT_EQ(scale.data[1], 1.0f);
    EXPECT_EQ(scale.data[2], 0.0f) << "an axis scaled to nothing stays so, and is no NaN";

    // Null scales are allowed and mean no scaling, so the child is back at its plain offset of 1.
    built.skeleton.ProcessEvaluatedJoints(nullptr, joints, translations, rotations, nullptr);
    EXPECT_EQ(joints[1].GetPos().data[0], 1.0f) << "without scales the matrices simply chain";
}

TEST_F(SkeletonTest, AGroupFollowsItsSkinJointBeforeTheInverseBind)
{
    // Group 0 on channel 1 parented to skin joint 0 (parent 1 = groupCount + 0);
    // group 1 on channel 1 parented to group 0.
    Built built(SkeletonJson(2, {255}, {MathTesting::Translation(-5, 0, 0)}, {{1, 2}, {1, 0}}));
    // The group count comes first in the numbering of parents: with two groups, parent 0 is group
    // 0 and parent 2 is skin joint 0. Group 1 adds its own (0, 1, 0) to that of group 0.
    const Math::Vector translations[2] = {Math::Vector(10, 0, 0), Math::Vector(0, 1, 0)};
    const Math::Quaternion rotations[2] = {Math::Quaternion(0, 0, 0, 1), Math::Quaternion(0, 0, 0, 1)};
    Math::Matrix43 joints[1], groups[2];
    built.skeleton.ProcessEvaluatedJoints(groups, joints, translations, rotations, nullptr);
    // Joint 0 stands at x = 10 before its inverse bind of -5. A group that took the finished
    // skinning matrix would land at 5.
    EXPECT_EQ(groups[0].GetPos().data[0], 10.0f);
    EXPECT_EQ(groups[0].GetPos().data[1], 1.0f);
    EXPECT_EQ(groups[1].GetPos().data[1], 2.0f);
    // The skeleton keeps the address of the caller's joints, not a copy, so it is only good for as
    // long as that buffer lives.
    EXPECT_EQ(built.skeleton.hackEvalResults, joints);
}

TEST_F(SkeletonTest, DamagedSkeletonBlobsAreRefusedWithAReport)
{
    const std::vector<Math::Matrix43> two = {Math::_matIdentity, Math::_matIdentity};
    // Each case spoils one value of an otherwise valid skeleton, and `error` is the part of the
    // report that names it. In the case of parent 3 there is one group, so joints 0 and 1 are
    // parents 1 and 2, and 3 would be a third joint. Parents must come before their children,
    // since one forward pass builds the matrices.
    struct Case
    {
        const char* what;
        json value;
        const char* error;
    } const cases[] = {
        {"no evaluator", [&] { json v = SkeletonJson(2, {255, 0}, two); v["evaluators"] = json::array(); return v; }(),
         "without an evaluator"},
        {"a group on a channel past the sampled ones", SkeletonJson(2, {255, 0}, two, {{2, -1}}), "reads channel 2"},
        {"a group whose parent comes after it", SkeletonJson(2, {255, 0}, two, {{0, 1}, {0, -1}}), "has parent 1"},
        {"a group on a joint past the evaluated ones", SkeletonJson(2, {255, 0}, two, {{0, 3}}), "has parent 3"},
        {"a joint whose parent comes after it", SkeletonJson(2, {1, 255}, two), "joint 0 has parent 1"},
        {"a section on channels past the sampled ones", SkeletonJson(1, {255, 0}, two), "channels past the 1"},
        {"cluster joints past the joint buffer",
         [&] { json v = SkeletonJson(2, {255, 0}, two); v["skinJointTotal"] = 1; return v; }(), "pass the 1"},
        {"a virtual bone blending a joint past the cluster",
         [&] {
             // The cluster has joints 0 and 1, so a source of 2 is the first index out of range.
             json v = SkeletonJson(2, {255, 0}, two);
             v["clusters"][0]["wiiVBoneList"] = {{{"srcBone", {0, 2}}, {"srcWeight", {128, 128}}}};
             return v;
         }(),
         "blends joint 2"},
    };
    for (const Case& c : cases)
    {
        Fixtures::RecordBlob blob(Tools::WriteSkeletonBlob(c.value, {}));
        // The pointers must fix without trouble, which shows that the damage is in the values and
        // that SkeletonCheck is what catches it.
        ASSERT_TRUE(blob.Fix("SkeletonBlob")) << c.what << ": the record itself is whole";
        std::string error;
        EXPECT_FALSE(Graphics::SkeletonCheck(blob.As<World::SkeletonBlobAsset>(), blob.stored.size(), &error))
            << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(SkeletonTest, TheTransformMapFollowsTheClusters)
{
    // The map has an entry for each child transform: the group that drives it, or -1 for none.
    Built built(SkeletonJson(2, {255, 0}, {Math::_matIdentity, Math::_matIdentity}, {{1, -1}}), {-1, 0, -1});
    ASSERT_GE(built.skeleton.GetMapCount(), 3);
    EXPECT_EQ(built.skeleton.transformToGroupMap[0], -1);
    EXPECT_EQ(built.skeleton.transformToGroupMap[1], 0);
    EXPECT_EQ(built.skeleton.transformToGroupMap[2], -1);
    // The clusters' arrays moved past the map, intact.
    const World::SkinCluster& cluster = built.skeleton.skins[0];
    EXPECT_EQ(cluster.parentIndices.Get()[0].get(), 255);
    EXPECT_EQ(cluster.parentIndices.Get()[1].get(), 0);
}

TEST_F(SkeletonTest, AModelsEvaluationDrivesItsTransformsJointsAndMorphWeights)
{
    // The strip's joints: the scene's root (channel 0), the root joint turning
    // about z (channel 1), the tip 1 along its x (channel 2); group 0 on
    // channel 3, (0, 5, 0), drives child transform 0, child transform 1 keeps
    // its own. Stored morph 0 fades in over frame 0.
    Tools::ComboAnimSpec spec;
    spec.framesPerSecond = 1.0f;
    // Again one key more than frames, now a second apart, so time 0.5 lies midway between keys 0
    // and 1 in the rotation and in the morph weight alike.
    spec.frameCount = 2;
    spec.channels.resize(4);
    spec.channels[1].rotations = {AboutZ(0), AboutZ(MathTesting::kPi / 4), AboutZ(MathTesting::kPi / 2)};
    spec.channels[2].translations = {{1, 0, 0}};
    spec.channels[3].translations = {{0, 5, 0}};
    // There are two morph outputs but a single stored track, which drives output 0. Weights are
    // stored as bytes, with 255 standing for 1, so halfway from 0 to 255 reads as 0.5.
    spec.morphCount = 2;
    spec.morphIndices = {0};
    spec.morphWeights = {{0, 255, 255}};
    Fixtures::RecordBlob anim(Tools::WriteComboAnim(spec));
    ASSERT_TRUE(World::ComboAnimCheck(anim.As<World::ComboAnimBlobAssetV2>(), anim.stored.size(), nullptr));
    // The tip rests 1 along x, which its inverse bind of -1 takes back. The group has no parent,
    // so channel 3 alone places it.
    json skeletonJson = SkeletonJson(
        4, {255, 0, 1}, {Math::_matIdentity, Math::_matIdentity, MathTesting::Translation(-1, 0, 0)}, {{3, -1}});
    skeletonJson["morphWeightTotal"] = 2;
    Built built(skeletonJson, {0, -1});

    // The geometry: the imported strip's skin geometry.
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    // The model record below names its geometry by uid, and this resolver is what turns that uid
    // into the loaded object.
    Fixtures::LoadedModel loaded(imported);
    const uint64_t geometryUid = imported.OfType("SkinGeometry").uid;
    Fixtures::RecordBlob modelRecord("Model", {{"geometries", {geometryUid}},
                                               {"childTransforms",
                                                {Fixtures::MatrixJson(MathTesting::Translation(1, 0, 0)),
                                                 Fixtures::MatrixJson(MathTesting::Translation(2, 0, 0))}},
                                               {"childParents", {0, 1}},
                                               {"rendGeometries", {0}},
                                               {"rendTransforms", {0}},
                                               {"segmentedModel", 1}});
    ASSERT_TRUE(modelRecord.Fix("Model"));
    auto& record = modelRecord.As<World::ModelPrototypeAsset>();
    // Measuring comes first, as it yields the size and alignment of the block the prototype is
    // then built in. The prototype in turn says how large a block each model needs. Both blocks
    // belong to the test and must outlive what is built in them.
    Graphics::ModelPrototypeLayout layout;
    std::string error;
    ASSERT_TRUE(Graphics::MeasureModelPrototype(record, loaded.resolver, &built.skeleton, layout, &error)) << error;
    Fixtures::AlignedBlock protoBlock(layout.size, layout.align);
    Graphics::ModelPrototype proto;
    ASSERT_TRUE(Graphics::CreateModelPrototype(proto, record, loaded.resolver, &built.skeleton, protoBlock.data,
                                               layout.size, &error))
        << error;
    Fixtures::AlignedBlock block(proto.createSize, proto.createAlign);
    Graphics::Model model;
    ASSERT_TRUE(proto.CreateModel(model, block.data, proto.createSize, Math::_matIdentity, false, nullptr));
    EXPECT_FLOAT_EQ(model.morphWeights->data[1], 0.5f) << "weights start as i / n";
    // Done before the evaluation, so that the dirty flags checked further down come from Evaluate.
    model.CommitWorldTransformAttached();

    ASSERT_TRUE(built.skeleton.Evaluate(model, anim.As<World::ComboAnimBlobAssetV2>(), 0.5f));
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    EXPECT_EQ(geometry.skinMat, model.joints->data) << "pointed at the frame's joints";
    // The joints have moved, so bounds computed for an earlier pose no longer hold.
    EXPECT_TRUE(geometry.dirtyBound);
    EXPECT_EQ(geometry.morphWeights, model.morphWeights->data);
    EXPECT_NEAR(model.morphWeights->data[0], 0.5f, 1e-6f) << "halfway between the first two frames";
    // It stood at 0.5 a moment ago, so the evaluation has to write 0 here; skipping outputs
    // without a track would leave the old weight.
    EXPECT_EQ(model.morphWeights->data[1], 0.0f) << "an output no stored morph names is cleared";
    EXPECT_TRUE(MathTesting::Near(model.childTransforms[0], MathTesting::Translation(0, 5, 0), 1e-4f))
        << "driven by group 0";
    // A tolerance of 0, since a transform mapped to -1 must not be written at all.
    EXPECT_TRUE(MathTesting::Near(model.childTransforms[1], MathTesting::Translation(2, 0, 0), 0.0f)) << "its own";
    EXPECT_TRUE(MathTesting::Near(proto.childTransforms[0], MathTesting::Translation(1, 0, 0), 0.0f))
        << "a segmented model drives its own copy";
    // Flag 1 goes with child transform 0 and flag 2 with child transform 1, so only the driven one
    // needs its world matrix updated.
    EXPECT_TRUE(model.XformIsDirty(1));
    EXPECT_FALSE(model.XformIsDirty(2));
    // The tip after its inverse bind: the point of its origin at rest,
    // (1, 0, 0), follows the root joint, turned halfway to 45 degrees.
    const float angle = MathTesting::kPi / 8;
    Math::Vector p;
    // The inverse bind takes (1, 0, 0) to the tip's origin, the tip's offset puts it back 1 along
    // x, and the root joint turns it by 22.5 degrees to about (0.924, 0.383).
    Math::Mul(p, Math::Vector(1, 0, 0), model.joints->data[2]);
    EXPECT_NEAR(p.data[0], std::cos(angle), 2e-4f);
    EXPECT_NEAR(p.data[1], std::sin(angle), 2e-4f);

    // Posed bounds: the tip's sphere turns with it and holds the strip's end,
    // at rest (2, 0.5, 0).
    Math::Vector4 scratch[4], sphere;
    Graphics::BroadBound box;
    geometry.ComputeBounds(sphere, box, Math::_matIdentity, scratch, 4);
    // Turning (2, 0.5) by 22.5 degrees lifts it to y = 0.765 + 0.462 = 1.227. The box is built
    // from spheres around the joints and may be larger than the mesh, so only a lower limit is
    // checked.
    EXPECT_GE(box.upper.data[1], 2 * std::sin(angle) + 0.5f * std::cos(angle) - 1e-4f) << "the tip reaches up";
    // Called by hand while the block, the skeleton and the geometry are all still alive.
    model.Destroy();
}

} // namespace
