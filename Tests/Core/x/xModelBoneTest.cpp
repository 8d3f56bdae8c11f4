// Bone queries of an older-engine model over the tools' skinned strip: a bone's
// matrix follows the pose, is placed by the model's matrix (or a given one),
// scaled by its scale in the scaled form, and a bone past the count gives the
// placement itself.
#include "Core/x/xMath3.h"
#include "Core/x/xModel.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

namespace {

void ExpectNear(const xVec3& a, const xVec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class xModelBone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xMath3Init();
        Memory::CreateThreadStack(256 * 1024, 0);
        imported = std::make_unique<Fixtures::ImportedMesh>(
            dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
        loaded = std::make_unique<Fixtures::LoadedModel>(*imported);
        render = &loaded->NewModel();
        render->CommitWorldTransformAttached();
        model.renderModel = render;
        model.Mat = g_I3;
    }
    void TearDown() override
    {
        loaded.reset();
        imported.reset();
        Memory::DestroyThreadStack();
    }

    // The strip's animation at `time` into the model's joints.
    void Pose(float time)
    {
        Fixtures::RecordBlob& held = imported->Held(imported->OfType("ComboAnimBlob").uid);
        ASSERT_TRUE(loaded->skeleton.Evaluate(*render, held.As<World::ComboAnimBlobAssetV2>(), time));
    }

    Fixtures::TempDir dir;
    std::unique_ptr<Fixtures::ImportedMesh> imported;
    std::unique_ptr<Fixtures::LoadedModel> loaded;
    Graphics::Model* render = nullptr;
    xModelInstance model{};
};

TEST_F(xModelBone, ABonesMatrixFollowsThePoseAndIsPlacedByTheModel)
{
    const int count = xModelGetBoneCount(&model);
    ASSERT_GT(count, 1);
    Pose(0.0f);
    std::vector<xVec3> start;
    for (int b = 0; b < count; ++b)
        start.push_back(xModelGetBoneLocationNoScale(&model, b));
    Pose(1.0f);
    int moved = 0;
    for (int b = 0; b < count; ++b)
        moved += xVec3::Distance(start[size_t(b)], xModelGetBoneLocationNoScale(&model, b)) > 1e-3f;
    EXPECT_GT(moved, 0) << "the pose moves a bone";

    const int bone = count - 1;
    const xVec3 local = xModelGetBoneLocationNoScale(&model, bone);

    // A quarter turn about y and a move: the bone turns and moves with the model.
    xMat3x3RotY(&model.Mat, 1.5707964f);
    model.Mat.pos = {10, 20, 30};
    xVec3 turned;
    xMat3x3RMulVec(&turned, &model.Mat, &local);
    ExpectNear(xModelGetBoneLocationNoScale(&model, bone), turned + model.Mat.pos, "placed by Mat");

    // An offset goes along the bone's own axes.
    xMat4x3 plain, offset;
    xModelGetBoneMatNoScale(&plain, &model, bone);
    xModelGetBoneMatNoScale(&offset, &model, bone, xVec3{0, 0, 2});
    ExpectNear(offset.pos, plain.pos + plain.at * 2.0f, "moved along at");

    // A given placement instead of Mat.
    xMat4x3 base = g_I3;
    base.pos = {-5, 0, 0};
    xMat4x3 placed;
    xModelGetBoneMatNoScale(&placed, &model, bone, &base);
    ExpectNear(placed.pos, local + base.pos, "placed by the given matrix");

    // Past the count: the placement itself.
    xMat4x3 past;
    xModelGetBoneMatNoScale(&past, &model, count, &base);
    ExpectNear(past.pos, base.pos, "a bone past the count");
    ExpectNear(past.left, base.left, "its rotation");
}

TEST_F(xModelBone, TheScaledFormScalesByTheModelsScale)
{
    Pose(1.0f);
    const int bone = xModelGetBoneCount(&model) - 1;
    const xVec3 local = xModelGetBoneLocationNoScale(&model, bone);
    xMat4x3 scaled;
    model.Scale = {0, 5, 5}; // x of 0: unscaled
    xModelGetBoneMatScaled(&scaled, &model, bone);
    ExpectNear(scaled.pos, local, "unscaled");
    model.Scale = {2, 3, 4};
    xModelGetBoneMatScaled(&scaled, &model, bone);
    ExpectNear(scaled.pos, {2 * local.x, 3 * local.y, 4 * local.z}, "each axis by its scale");
}

} // namespace
