// A skinned simple object drawn by the render loop as a level draws it: the
// tools' strip with its matrix palettes, textured in one colour, made by the
// simple object's create function from its record (with and without an
// animation list), set up and updated as the scene does, its model pushed by
// the default updater, then drawn into the screen target. Facing the camera it
// covers pixels on the CPU reference, and GL agrees; turned away, its
// one-sided triangles are culled, although it is still drawn.
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xOGModelUpdater.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Schema/RecordType.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderLoopDraw.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zEntSimpleObjDrawTest {

using nlohmann::json;

constexpr uint64_t kStrip = 0x6000, kMaterial = 0x2000, kList = 0x6100, kObject = 0xB000;
constexpr GXColor kColor{40, 200, 80, 255};

class SkinnedSimpleObjectDraw : public Fixtures::OlderEngineDraw
{
protected:
    void SetUp() override
    {
        OlderEngineDraw::SetUp();
        if (HasFatalFailure())
            return;
        xHavok_Shutdown();
        xHavok_Startup();
        xMath3Init();
        globals.sceneCur = &zscene;
        xAnimPoolInit(&zscene.mempool, 2, 1, 1);
        assets = std::make_unique<Fixtures::RenderAssetWorld>();
        scene->AddView(target);
        // Three units back from the strip, which lies ahead along +z.
        scene->viewports[0]->SetCameraMatrix(MathTesting::Translation(0, 0, -3));

        // One flat colour through the palettes' streams: the matrix index,
        // positions, normals and texture coordinates.
        assets->Shader(kMaterial + 1, {{"flags", {"USES_PIPE", "DIFFUSE"}},
                                       {"uvMapping", 1},
                                       {"material", {{"diffuseMapParamIndex", 0}}},
                                       {"geometry",
                                        {{"posMtx", 1},
                                         {"pos", Fixtures::RenderAssetWorld::QuadChannel(1, 12, 1)},
                                         {"norm", Fixtures::RenderAssetWorld::QuadChannel(2, 12, 0)},
                                         {"uv", json::array({Fixtures::RenderAssetWorld::QuadChannel(3, 8, 1)})}}}});
        assets->Effect(kMaterial + 2, kMaterial + 1,
                       json::array({json::array({Fixtures::Format("diffuseMap", 3, 16, 0)}), json::array(), json::array()}));
        assets->Texture(kMaterial + 3, kColor);
        assets->Material(kMaterial, kMaterial + 2, json::array({Fixtures::RenderAssetWorld::SamplerParam(kMaterial + 3)}));

        Fixtures::GltfSpec strip = Fixtures::SkinnedStrip();
        for (const auto& p : strip.positions)
            strip.uvs.push_back({p[0] / 2, p[1] + 0.5f});
        uint64_t anim = 0;
        for (const Tools::MeshBlob& blob :
             assets->MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(strip), kMaterial, nullptr, -1))
        {
            if (blob.type == "ComboAnimBlob")
                anim = blob.uid;
        }
        assets->Record(kList, "AnimList", {{"EntryList", json::array({{{"AnimID", anim}}})}});
        ASSERT_NE(assets->Activate<zAnimList>(kList), nullptr) << assets->reports;
    }
    void TearDown() override
    {
        made.clear();
        assets.reset();
        globals.sceneCur = nullptr;
        zGameServicesReset();
        xHavok_Shutdown();
        CHavokShapeBuilder::getInstance().Release();
        OlderEngineDraw::TearDown();
    }

    // The strip as a simple object at (1, 0, 0) turned by `yaw` about y (at 0
    // its front faces +z), set up as the scene sets simple objects up.
    zEntSimpleObj* Make(float yaw, bool listed)
    {
        json record = {{"flags", 1},
                       {"base", {{"id", kObject + made.size()}, {"baseFlags", 1}}},
                       {"Pos", {{"x", 1}, {"y", 0}, {"z", 0}}},
                       {"Orientation", {{"yaw", yaw}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kStrip}}}};
        if (listed)
            record["animListID"] = kList;
        const uint64_t uid = kObject + made.size();
        assets->Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        auto* ent = dynamic_cast<zEntSimpleObj*>(assets->Activate<World::Entity>(uid));
        EXPECT_TRUE(ent && ent->Model()) << assets->reports;
        if (!ent || !ent->Model())
            return nullptr;
        made.push_back(ent);
        zEntSimpleObj_Setup(ent);
        return ent;
    }

    // Pixels of the strip's colour after `frames` frames of the object's
    // update, the models' push and the render loop; GL must agree.
    int Covered(zEntSimpleObj* ent, int frames, const char* what)
    {
        for (int f = 0; f < frames; ++f)
        {
            zEntSimpleObj_Update(ent, &zscene, 1.0f / 30);
            World::g_modelUpdateDefault.DoUpdate();
            ClearFrame(GXColor{0, 0, 0, 255});
            scene->scene.AttachAll();
            Frame();
        }
        ExpectFramesAgree(what, 1, false);
        std::vector<uint8_t> picture(size_t(GXTest::kSize) * GXTest::kSize * 4);
        GX::HostReference()->ReadEfb(0, 0, GXTest::kSize, GXTest::kSize, picture.data(), nullptr);
        int covered = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
            covered += picture[i + 1] > 100 && picture[i] < 100;
        return covered;
    }

    zScene zscene;
    std::unique_ptr<Fixtures::RenderAssetWorld> assets;
    std::vector<zEntSimpleObj*> made;
};

TEST_F(SkinnedSimpleObjectDraw, FacingTheCameraItCoversPixelsWithOrWithoutItsAnimationList)
{
    const struct
    {
        const char* what;
        bool listed;
    } cases[] = {{"with its list", true}, {"without a list", false}};
    for (const auto& c : cases)
    {
        zEntSimpleObj* ent = Make(3.14159265f, c.listed);
        ASSERT_NE(ent, nullptr) << c.what;
        EXPECT_EQ(ent->Model()->Anim != nullptr, c.listed) << c.what;
        EXPECT_GT(Covered(ent, 3, c.what), 100) << c.what;
        xEntHide(ent);
    }
}

TEST_F(SkinnedSimpleObjectDraw, TurnedAwayItsOneSidedStripIsCulled)
{
    zEntSimpleObj* ent = Make(0.0f, true);
    ASSERT_NE(ent, nullptr);
    EXPECT_EQ(Covered(ent, 3, "turned away"), 0) << "the camera sees the strip's back";
    EXPECT_GT(ent->Model()->GetRenderModel()->visibleCount, 0) << "shown all the same";
}

} // namespace zEntSimpleObjDrawTest
