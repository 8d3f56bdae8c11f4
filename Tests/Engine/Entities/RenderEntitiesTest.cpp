// The render-asset entities made from records the tools write: a whole
// textured model's chain comes alive from its placement and goes again with it;
// the references between the kinds; parameter values in their blocks; light
// kits; records refused with a report.
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/ShaderEntities.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/World/World.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace RenderEntitiesTest {

using Fixtures::Format;
using Fixtures::RenderAssetWorld;
using nlohmann::json;

// Each test fills its own RenderAssetWorld with records under numeric ids, activates an id, and
// reads back the live entity or the text gathered in world.reports. Activation follows the ids a
// record names, so the test activates the top of a chain and looks up the rest through Handle.
// Deactivation drops the references again, and what nothing else holds goes with them. A refused
// record shows as a null entity plus a report, so the damage tests check both. The ids hang
// together by offset: kMaterial + 1 is the quad's shader, kMaterial + 2 its effect and kMaterial +
// 3 its texture.
constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000, kPlaced = 0x3000;
constexpr GXColor kRed{200, 40, 40, 255};

// Two rounds are needed because one cannot tell a leak from a pool that grew on first use: the
// free heap after round 0 is the baseline that round 1 must return to exactly.
TEST(RenderEntities, APlacedModelBringsItsWholeChainAliveAndTakesItAwayWithWhatItTook)
{
    RenderAssetWorld world;
    world.TexturedQuad(kModel, kMaterial, kRed);
    world.Record(kPlaced, "Basic3D", {{"model", {{"modelPrototypeID", kModel}}}, {"hackVisible", 1}});
    size_t freeAfterFirst = 0;
    for (int round = 0; round < 2; ++round)
    {
        auto* placed = world.Activate<World::Basic3DEntity>(kPlaced);
        ASSERT_NE(placed, nullptr) << world.reports;
        EXPECT_TRUE(placed->modelArt.Valid());
        EXPECT_TRUE(placed->IsRenderable());
        EXPECT_TRUE(world.Handle(kPlaced)->updateFlags & World::EntityHandleBase::UPDATE_RENDER);
        // The world holds just the quad's chain and the placement, so walking the handles proves
        // that one Activate reached them all. A new record here that the placement does not lead
        // to would fail this loop.
        for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
            EXPECT_NE(handle.entity, nullptr) << std::hex << handle.blobUID << " " << world.reports;
        // Only the placement was activated directly. The rest of the chain is alive through
        // references alone, so dropping this one has to empty the handles checked next.
        world.Deactivate(kPlaced);
        for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
            EXPECT_EQ(handle.entity, nullptr) << std::hex << handle.blobUID;
        // The first round may leave pools and lists grown; the second gives back all it took.
        if (round == 0)
            freeAfterFirst = RenderAssetWorld::HeapFree();
        else
            EXPECT_EQ(RenderAssetWorld::HeapFree(), freeAfterFirst);
    }
    EXPECT_EQ(world.reports, "");
}

// A placement with a model but hackVisible 0 still gets a valid, positioned renderable that is
// simply not in the scene. Without a model the entity is still made, but its own hackVisible is
// cleared although the record asked for 1.
TEST(RenderEntities, APlacementShowsItsModelInThePrimarySceneOnlyWhenAskedAndWithAModel)
{
    RenderAssetWorld world;
    Fixtures::TestScene scene;
    // Set before the first Activate, because the placement adds its renderable to whatever
    // primaryScene points at then.
    World::WorldPrivate::primaryScene = &scene.scene;
    world.TexturedQuad(kModel, kMaterial, kRed);
    const struct
    {
        uint64_t uid, model;
        int hackVisible;
        bool valid, visible;
    } cases[] = {
        {kPlaced, kModel, 1, true, true},
        {kPlaced + 1, kModel, 0, true, false},
        {kPlaced + 2, 0, 1, false, false}, // no model: nothing shown, the flag cleared
    };
    for (const auto& c : cases)
    {
        json transform = Fixtures::MatrixJson(Math::_matIdentity);
        // The matrix is stored by rows with the translation in the fourth column, so element 3 of
        // row 0 is the x position, read back below through GetPos.
        transform["v"][0]["data"][3] = 5.0f; // x 5
        world.Record(c.uid, "Basic3D",
                     {{"transform", transform}, {"model", {{"modelPrototypeID", c.model}}}, {"hackVisible", c.hackVisible}});
        auto* placed = world.Activate<World::Basic3DEntity>(c.uid);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->modelArt.Valid(), c.valid) << std::hex << c.uid;
        EXPECT_EQ(placed->hackVisible, c.visible) << std::hex << c.uid;
        if (c.valid)
        {
            Graphics::Renderable3D* renderable = placed->modelArt.model.GetRenderable(0);
            // Compares membership with the flag: the hidden placement must have a renderable whose
            // scene is something other than the test scene.
            EXPECT_EQ(renderable->scene == &scene.scene, c.visible) << std::hex << c.uid;
            EXPECT_FLOAT_EQ(renderable->GetWorldMatrix().GetPos().data[0], 5.0f);
        }
    }
    // Must come before the test ends. The scene is declared after the world and so is destroyed
    // first; entities still alive then would hold renderables pointing into a scene that is gone.
    world.ReleaseAll();
    EXPECT_EQ(world.Handle(kPlaced)->entity, nullptr);
    // The pointer is global and the scene is a local, so leaving it set would hand later tests a
    // dangling scene.
    World::WorldPrivate::primaryScene = nullptr;
}

// Both materials name effect kMaterial + 2, and only 0x60 names a render mode. That separates what
// is shared, the same effect object, from what belongs to one material.
TEST(RenderEntities, AMaterialTakesItsEffectAndOnlyTheRenderModeItNames)
{
    RenderAssetWorld world;
    world.TexturedQuad(kModel, kMaterial, kRed);
    // Layer 5 is expected back as SPACE_LAYER_TRANSPARENT, and the single entry in states as a
    // renderStateCount of 1.
    world.Record(0x50, "RenderMode", {{"spaceLayer", 5}, {"sortOrder", 2}, {"states", {{{"id", 3}, {"value", 1}}}}});
    world.Material(0x60, kMaterial + 2, json::array({RenderAssetWorld::SamplerParam(0)}), 0x50);
    auto* plain = world.Activate<World::MaterialEntity>(kMaterial);
    auto* moded = world.Activate<World::MaterialEntity>(0x60);
    ASSERT_TRUE(plain && moded) << world.reports;
    EXPECT_EQ(plain->material.renderMode, nullptr) << "renderModeID 0: none of its own";
    ASSERT_NE(moded->material.renderMode, nullptr);
    EXPECT_EQ(moded->material.renderMode->spaceLayer, Graphics::SPACE_LAYER_TRANSPARENT);
    EXPECT_EQ(moded->material.renderMode->sortOrder, 2);
    EXPECT_EQ(moded->material.renderMode->renderStateCount, 1);
    EXPECT_EQ(plain->material.effect, moded->material.effect);
    EXPECT_EQ(plain->material.materialFlags & Graphics::Material::kKitByLightMask, 1) << "set by the reader";
    // The plain material stays active here, so the render mode's going shows that it was held by
    // 0x60 alone.
    world.Deactivate(0x60);
    EXPECT_EQ(world.Handle(0x50)->entity, nullptr) << "the render mode goes with its last material";
}

// A value that does not fit costs the material that parameter, not its life: 0x72 is still made,
// and the misfit appears in the reports.
TEST(RenderEntities, ParameterValuesLandInTheirBlocksAndThoseThatDoNotFitAreLeftOut)
{
    RenderAssetWorld world;
    world.TexturedQuad(kModel, kMaterial, kRed);
    // Format takes name, type, size and offset: the sampler fills bytes 0 to 15 of the level's
    // block and the tint the 8 bytes from 16. Parameter values are matched to these formats by
    // position, so the second value of a material goes to tint.
    const json level0 = json::array({Format("diffuseMap", 3, 16, 0), Format("tint", 0, 8, 16)});
    // An effect carries formats for three levels. The two empty arrays keep the outer ones present
    // but without parameters.
    world.Effect(0x70, kMaterial + 1, json::array({level0, json::array(), json::array()}));
    world.Material(0x71, 0x70,
                   json::array({RenderAssetWorld::SamplerParam(kMaterial + 3),
                                RenderAssetWorld::FloatsParam({0.25f, 4.0f})}));
    world.Material(0x72, 0x70,
                   json::array({RenderAssetWorld::SamplerParam(kMaterial + 3),
                                RenderAssetWorld::FloatsParam({1, 2, 3})})); // 12 bytes for an 8-byte format
    auto* material = world.Activate<World::MaterialEntity>(0x71);
    ASSERT_NE(material, nullptr) << world.reports;
    auto* texture = static_cast<World::TextureResourceEntity*>(world.Handle(kMaterial + 3)->entity);
    Graphics::Sampler sampler;
    // The sampler format has offset 0, so the object is copied from the start of the block. The
    // cast to void* tells the compiler that a bytewise copy over a class object is intended.
    std::memcpy(static_cast<void*>(&sampler), material->material.paramData, sizeof sampler);
    EXPECT_EQ(sampler.texture, texture->GetTexture());
    // 16 is the byte offset given to tint above, not an index into floats; changing the format's
    // offset means changing this too.
    const float* tint = material->material.paramData->GetArray<float>(16);
    EXPECT_EQ(tint[0], 0.25f);
    EXPECT_EQ(tint[1], 4.0f);
    ASSERT_NE(world.Activate<World::MaterialEntity>(0x72), nullptr);
    // Parameter 1 is the second value, counted from 0: three floats make 12 bytes against the 8
    // that tint declares.
    EXPECT_NE(world.reports.find("parameter 1 does not fit its format's 8 bytes"), std::string::npos) << world.reports;
}

// Two textures share one image blob. The blob keeps its owners in a doubly linked list threaded
// through the textures' imageOwner members, and is destroyed when that list runs empty.
TEST(RenderEntities, ATextureOwnsItsImageBlobWhileItLives)
{
    RenderAssetWorld world;
    world.Texture(0x10, kRed, 0.5f);
    // The fixture puts the image of texture 0x10 at 0x11, so naming 0x11 here makes the second
    // texture share it.
    world.Record(0x20, "Texture", {{"imageBlobID", 0x11}, {"tileX", 1}, {"alphaScale", 0.75f}});
    auto* first = world.Activate<World::TextureResourceEntity>(0x10);
    auto* second = world.Activate<World::TextureResourceEntity>(0x20);
    ASSERT_TRUE(first && second) << world.reports;
    auto* image = static_cast<World::RawBlobEntity*>(world.Handle(0x11)->entity);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->deferDestroy);
    EXPECT_EQ(image->owners, &second->imageOwner) << "newest first";
    EXPECT_EQ(image->owners->next, &first->imageOwner);
    EXPECT_EQ(first->GetTexture()->alphaScale, 0.5f);
    EXPECT_EQ(second->GetTexture()->tileX, 1);
    EXPECT_EQ(first->GetTexture()->width, 4);
    // Takes out the head of the list, the case where both the blob's owners pointer and the new
    // head's prev must be updated. Leaving prev set would keep a link into a destroyed texture.
    world.Deactivate(0x20);
    EXPECT_EQ(image->owners, &first->imageOwner);
    EXPECT_EQ(image->owners->prev, nullptr);
    world.Deactivate(0x10);
    EXPECT_EQ(world.Handle(0x11)->entity, nullptr) << "the image goes with its last owner";
}

// The scene has five kit slots. The record fills slot 1 from NPC, slot 2 from Player and slot 4
// from Environment; slots 0 and 3 stay empty, read as 0 by kitsOf.
TEST(RenderEntities, ALightKitSceneResetsToItsRecordsKits)
{
    RenderAssetWorld world;
    // All three kits are registered, but the scene's record names just 0x80 and 0x81. Kit 0x82
    // comes alive only through SetNewLightkit.
    for (uint64_t kit : {0x80, 0x81, 0x82})
        world.Record(kit, "LightKit", {{"dir", {{{"color", {1, 1, 1}}, {"orientation", {0, 0, 0}}}}}});
    world.Record(0x90, "LightKitScene", {{"NPC", 0x80}, {"Player", 0x81}, {"Environment", 0x80}});
    auto* scene = world.Activate<World::LightKitSceneEntity>(0x90);
    ASSERT_NE(scene, nullptr) << world.reports;
    auto kitsOf = [&] {
        std::vector<uint64_t> uids;
        for (const auto& slot : scene->lightKits)
            uids.push_back(slot.handle ? slot.handle->blobUID : 0);
        return uids;
    };
    EXPECT_EQ(kitsOf(), (std::vector<uint64_t>{0, 0x80, 0x81, 0, 0x80}));
    // The one false flag is the second, and slot 2 is the one that keeps its kit, 0x81. Slots 1, 3
    // and 4 take 0x82, including slot 3, which the record left empty, and slot 0 is untouched.
    scene->SetNewLightkit(0x82, true, false, true, true);
    EXPECT_EQ(kitsOf(), (std::vector<uint64_t>{0, 0x82, 0x81, 0x82, 0x82}));
    // Reset has to empty slot 3 again as well as restore 1 and 4. If it skipped slots for which
    // the record names no kit, slot 3 would go on holding 0x82 and the last check would fail.
    scene->Reset();
    EXPECT_EQ(kitsOf(), (std::vector<uint64_t>{0, 0x80, 0x81, 0, 0x80}));
    EXPECT_EQ(world.Handle(0x82)->entity, nullptr) << "no slot holds it any more";
}

// Each light gets its own yaw and its own red value, so a direction or colour taken from the wrong
// light shows up as a wrong number.
TEST(RenderEntities, ALightKitsDirectionsAreTheThirdRowsOfItsLightsRotations)
{
    RenderAssetWorld world;
    const float yaw = 0.5f, pitch = -0.25f;
    json dirs = json::array();
    // Orientation is yaw, pitch, roll in radians. Light i has yaw 0.5 * i and red 0.1 * (i + 1),
    // so light 2 has yaw 1.0 and red 0.3.
    for (int i = 0; i < 5; ++i)
        dirs.push_back({{"color", {0.1f * float(i + 1), 0.2f, 0.3f}}, {"orientation", {yaw * float(i), pitch, 0}}});
    world.Record(0x80, "LightKit", {{"dir", dirs}});
    auto* kit = world.Activate<World::LightKitEntity>(0x80);
    ASSERT_NE(kit, nullptr);
    const Graphics::LightKitData& data = kit->kit.data;
    // The third row of the rotation written out by hand, independent of the engine's matrix code.
    // Light 1, with yaw 0.5 and pitch -0.25, gives about (0.465, 0.247, 0.850).
    auto third = [&](int i) {
        const float x = yaw * float(i);
        return Math::Vector(std::cos(pitch) * std::sin(x), -std::sin(pitch), std::cos(pitch) * std::cos(x));
    };
    // Light 0 gives the specular direction and lights 1 to 3 the look-up vectors. The fifth light
    // has no direction compared here.
    const Math::Vector4* directions[] = {&data.specDir, &data.lookupVec[0], &data.lookupVec[1], &data.lookupVec[2]};
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(directions[i]->data[k], third(i).data[k], 1e-5f) << "light " << i << " axis " << k;
    }
    EXPECT_FLOAT_EQ(data.specColor.data[0], 0.1f);
    // The look-up colours are shifted by one against the look-up vectors: red 0.3 belongs to light
    // 2, while lookupVec[0] came from light 1. Do not index the two arrays alike.
    EXPECT_FLOAT_EQ(data.lookupColor[0].data[0], 0.3f);
    EXPECT_FLOAT_EQ(data.lookupColor[1].data[0], 0.4f);
    EXPECT_EQ(data.lookup, Graphics::LightKitData::g_defaultTex) << "no look-up texture: the default";
}

// Records the readers refuse, each with a report and no entity.
TEST(RenderEntities, DamagedRecordsAreRefusedWithAReport)
{
    const json noLevel = {{"featureIndex", 0}, {"featureCount", 0}};
    const json colourLevel = {{"featureIndex", 0}, {"featureCount", 1}};
    // Stage flags 8 is bit 3, and with lodMax 0 the reader wants level records up to 4. The level
    // that has a feature must therefore be the fourth, which is how fourLevels is laid out.
    const json technique = {{"name", "wii"}, {"lodMax", 0}, {"renderStageFlags", 8}};
    // Builds an effect record from its parts around the fixed technique, so a case can damage one
    // part and pass sound ones for the rest. paramFormats is left out of the record altogether
    // when no formats are given.
    auto effect = [&](json shaders, json features, json lods, json passes, json formats = json::array()) {
        json record = {{"shaders", shaders},
                       {"techniques", json::array({technique})},
                       {"features", features},
                       {"lods", lods},
                       {"passes", passes}};
        if (!formats.empty())
            record["paramFormats"] = formats;
        return record;
    };
    const json shaderRef = json::array({{{"shaderID", kMaterial + 1}}});
    const json fourLevels = json::array({noLevel, noLevel, noLevel, colourLevel});
    const json onePass = json::array({{{"passIndex", 0}, {"passCount", 1}}});
    // Ranges are checked as first plus count against the size of the list: passIndex 0 with
    // passCount 2 ends at 2 where one pass exists. The format at offset 4 with size 8 ends at byte
    // 12 of an 8-byte block. Indices count from 0, so shader reference 1 of 1 is already one too
    // far.
    const struct
    {
        const char* name;
        const char* type;
        json record;
        const char* report;
    } cases[] = {
        {"a pass past the references", "Effect",
         effect(shaderRef, onePass, fourLevels, json::array({{{"shaderIndex", 1}}})),
         "a pass names shader reference 1 of 1"},
        {"a feature past the passes", "Effect",
         effect(shaderRef, json::array({{{"passIndex", 0}, {"passCount", 2}}}), fourLevels,
                json::array({{{"shaderIndex", 0}}})),
         "a feature names passes to 2 of 1"},
        {"a technique past the levels", "Effect",
         effect(shaderRef, onePass, json::array({noLevel, colourLevel}), json::array({{{"shaderIndex", 0}}})),
         "needs level records to 4 of 2"},
        {"a parameter index past the formats", "Effect",
         effect(json::array({{{"shaderID", kMaterial + 1}, {"materialParamIndices", {1}}}}), onePass, fourLevels,
                json::array({{{"shaderIndex", 0}}}),
                json::array({{{"entries", {Format("a", 0, 4, 0)}}, {"dataSize", 4}}, json::object(), json::object()})),
         "shader reference 0 names parameter 1 of level 0, which has 1"},
        {"a format past its block", "Effect",
         effect(shaderRef, onePass, fourLevels, json::array({{{"shaderIndex", 0}}}),
                json::array({{{"entries", {Format("a", 0, 8, 4)}}, {"dataSize", 8}}, json::object(), json::object()})),
         "ends at byte 12 of a 8-byte block"},
        // The quad's shader reads material parameter 0 as its diffuse map.
        {"a diffuse map naming a float parameter", "Effect",
         effect(json::array({{{"shaderID", kMaterial + 1}, {"materialParamIndices", {0}}}}), onePass, fourLevels,
                json::array({{{"shaderIndex", 0}}}),
                json::array(
                    {{{"entries", {Format("notATexture", 0, 16, 0)}}, {"dataSize", 16}}, json::object(), json::object()})),
         "the diffuse map of generic shader 0x0000000000002001 is parameter 0 (\"notATexture\"), not a sampler"},
        {"a shader that is not loaded", "Effect",
         effect(json::array({{{"shaderID", 0x777}}}), onePass, fourLevels, json::array({{{"shaderIndex", 0}}})),
         "names a generic shader 0x0000000000000777, which is not loaded"},
        {"a material without an effect", "Material", {{"effectID", 0}}, "names no effect"},
        {"a material naming a texture as its effect", "Material", {{"effectID", kMaterial + 3}},
         "a blob of type Texture, not Effect"},
        {"a texture without an image", "Texture", {{"imageBlobID", 0}}, "names no image blob"},
        {"a flip-book without a cell", "TextureAnimationSettings",
         {{"TextureRows", 0}, {"TextureColumns", 2}, {"TextureFrameTable", {{{"cell", 1}, {"displayTime", 1}}}}},
         "its grid has no cell"},
        {"a flip-book shorter than its grid", "TextureAnimationSettings",
         {{"TextureRows", 2}, {"TextureColumns", 2}, {"TextureFrameTable", {{{"cell", 1}, {"displayTime", 1}}}}},
         "its frame table is shorter than its grid"},
        {"a flip-book naming a cell outside its grid", "TextureAnimationSettings",
         {{"TextureRows", 1}, {"TextureColumns", 1}, {"TextureFrameTable", {{{"cell", 2}, {"displayTime", 1}}}}},
         "a frame names a cell outside its grid"},
    };
    for (const auto& c : cases)
    {
        // A fresh world for each case keeps the reports apart, so a text found below cannot come
        // from an earlier case.
        RenderAssetWorld world;
        // Supplies the sound neighbours the cases refer to: shader kMaterial + 1, and texture
        // kMaterial + 3, which stands in as an effect of the wrong type. Id 0x777 is deliberately
        // left unregistered.
        world.TexturedQuad(kModel, kMaterial, kRed);
        world.Record(0x500, c.type, c.record);
        EXPECT_EQ(world.Activate(0x500), nullptr) << c.name;
        EXPECT_NE(world.reports.find(c.report), std::string::npos) << c.name << ": " << world.reports;
    }
}

// A shader whose channel reaches past the stream it reads is refused for the
// geometry, so nothing of it is drawn; the same shader over streams that hold
// what it reads is taken.
TEST(RenderEntities, AShaderWhoseChannelReachesPastItsStreamIsRefusedForTheGeometry)
{
    // The quad has 4 positions of 12 bytes, 48 in all. The last byte read is offset + 3 * stride +
    // 12: stride 16 gives 60, and offset 4 with stride 12 gives 52, both past 48; the quad's own
    // layout ends at exactly 48 and is taken.
    const struct
    {
        const char* name;
        int posStride, posOffset, uvBuffer;
        const char* report; // empty: taken
    } cases[] = {
        {"the quad's own layout", 12, 0, 1, ""},
        {"a stride past the positions", 16, 0, 1,
         "the position channel reads 4 vertices of 16 bytes from byte 0 to byte 60 of vertex buffer 0, which holds 48"},
        {"an offset past the positions", 12, 4, 1, "from byte 4 to byte 52 of vertex buffer 0"},
        {"a buffer the geometry lacks", 12, 0, 9, "the uv 0 channel reads vertex buffer 9 of"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderAssetWorld world;
        // Starts from a sound position channel on buffer 0, then overwrites only the offset.
        json pos = RenderAssetWorld::QuadChannel(0, c.posStride, 1);
        pos["voffset"] = c.posOffset;
        // The chain is built by hand under the ids TexturedQuad uses, because the shader's layout
        // has to vary. The diffuse map index 0 must keep naming the sampler format of the effect
        // below, or the effect would be refused before any stream is checked.
        world.Shader(kMaterial + 1, {{"flags", {"USES_PIPE", "DIFFUSE"}},
                                     {"uvMapping", 1},
                                     {"material", {{"diffuseMapParamIndex", 0}}},
                                     {"geometry", {{"pos", pos}, {"uv", json::array({RenderAssetWorld::QuadChannel(c.uvBuffer, 8, 1)})}}}});
        world.Effect(kMaterial + 2, kMaterial + 1,
                     json::array({json::array({Format("diffuseMap", 3, 16, 0)}), json::array(), json::array()}));
        world.Texture(kMaterial + 3, kRed);
        world.Material(kMaterial, kMaterial + 2, json::array({RenderAssetWorld::SamplerParam(kMaterial + 3)}));
        world.Mesh(kModel, Fixtures::kQuadObj, kMaterial);
        // The misfit surfaces here and not at the shader: the channel layout is fine in itself,
        // and only the model brings the streams it is measured against.
        auto* model = world.Activate(kModel);
        // An empty report marks a case that must load. The loop has to continue here, since the
        // checks after it expect a refusal.
        if (*c.report == 0)
        {
            EXPECT_NE(model, nullptr) << world.reports;
            continue;
        }
        EXPECT_EQ(model, nullptr) << world.reports;
        EXPECT_NE(world.reports.find("static geometry"), std::string::npos) << world.reports;
        EXPECT_NE(world.reports.find("its generic shader 0x0000000000002001 reads past its streams"),
                  std::string::npos)
            << world.reports;
        EXPECT_NE(world.reports.find(c.report), std::string::npos) << world.reports;
    }
}

// A generic shader whose channel has a format the pipe does not know is
// refused with a report naming the shader and the channel; the same channel
// with the largest known values is taken.
TEST(RenderEntities, AGenericShaderWithAnUnknownChannelFormatIsRefused)
{
    // The cases sit on both sides of each limit: normal count GX_NRM_NBT3 is 2 and passes, 3 is
    // refused; colour type GX_RGBA8 is 5 and passes, 6 is refused.
    const struct
    {
        const char* name;
        const char* channel;
        const char* field;
        int value;
        const char* report; // empty: taken
    } cases[] = {
        {"a normal, binormal and tangent each by index", "norm", "vcmp", GX_NRM_NBT3, ""},
        {"a colour of RGBA8", "color", "vtype", GX_RGBA8, ""},
        {"a position count past XYZ", "pos", "vcmp", 4, "the position channel has component count 4, not 0 to 1"},
        {"a normal count past NBT3", "norm", "vcmp", 3, "the normal channel has component count 3, not 0 to 2"},
        {"a position type past float", "pos", "vtype", 5, "the position channel has component type 5, not 0 to 4"},
        {"a colour type past RGBA8", "color", "vtype", 6, "the colour channel has component type 6, not 0 to 5"},
        {"an index format past 16 bits", "pos", "ifmt", 4, "the position channel has index format 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderAssetWorld world;
        // A geometry whose channels are all valid, so the one field overwritten next is the sole
        // reason for a refusal. The RGBA8 case writes the value already there and so also checks
        // this baseline.
        json geometry = {{"pos", RenderAssetWorld::QuadChannel(0, 12, 1)},
                         {"norm", RenderAssetWorld::QuadChannel(1, 12, 0)},
                         {"color", {{"vtype", GX_RGBA8}, {"vcmp", GX_CLR_RGBA}, {"ifmt", GX_DIRECT}}}};
        geometry[c.channel][c.field] = c.value;
        world.Shader(0x500, {{"flags", {"USES_PIPE"}}, {"geometry", geometry}});
        World::Entity* shader = world.Activate(0x500);
        if (*c.report == 0)
        {
            EXPECT_NE(shader, nullptr) << world.reports;
            continue;
        }
        EXPECT_EQ(shader, nullptr);
        // Joining the prefix and the case's text ties the complaint to this shader: the channel
        // message must follow directly after its id.
        EXPECT_NE(world.reports.find(std::string("generic shader 0x0000000000000500 refused: ") + c.report),
                  std::string::npos)
            << world.reports;
    }
}

// A generic shader with an empty op table (its fixed record points at no
// states, so nothing may be copied from there): an empty material or
// renderable table is taken, an empty shader table is refused with a report
// naming the shader.
TEST(RenderEntities, AGenericShaderWithAnEmptyOpTableIsTakenOrRefusedAsItsLevelSays)
{
    // Only the table named by the case is emptied; the other two keep what the tools wrote, so the
    // outcome depends on that one table.
    const struct
    {
        const char* table;
        const char* report; // empty: taken
    } cases[] = {
        {"rendOps", ""},
        {"materialOps", ""},
        {"shaderOps", "generic shader 0x0000000000000500 refused: its shader table of 0 bytes does not hold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        RenderAssetWorld world;
        // Goes through the tools' record builder instead of world.Shader, because the record has
        // to be altered both as JSON and again as bytes before it is registered.
        json record = Tools::GenericShaderRecord(
            {{"flags", {"USES_PIPE"}}, {"geometry", {{"pos", RenderAssetWorld::QuadChannel(0, 12, 1)}}}}, "shader");
        record[c.table]["states"] = json::array();
        std::vector<uint8_t> bytes = Tools::WriteRecord(*Schema::FindRecordType("GenericShader"), record);
        // The empty table stored as a null offset, which the fix leaves null.
        auto& stored = *reinterpret_cast<World::GenericShaderAsset*>(bytes.data());
        // A reference into the byte vector, not a copy: the change made through it below is what
        // gets registered. The vector must not be resized while it is in use.
        World::StateOpTableAsset& empty = std::string(c.table) == "rendOps"       ? stored.rendOps
                                          : std::string(c.table) == "materialOps" ? stored.materialOps
                                                                                  : stored.shaderOps;
        // Guards the premise: if the writer stored any states for this table, nulling the offset
        // would test a damaged record instead of an empty one.
        ASSERT_EQ(empty.stateSize.get(), 0);
        empty.states.SetStoredOffset(0);
        world.Register(0x500, "GenericShader", bytes);
        World::Entity* shader = world.Activate(0x500);
        if (*c.report == 0)
        {
            EXPECT_NE(shader, nullptr) << world.reports;
            continue;
        }
        EXPECT_EQ(shader, nullptr);
        EXPECT_NE(world.reports.find(c.report), std::string::npos) << world.reports;
    }
}

TEST(RenderEntities, ABlobShorterThanItsRecordIsRefused)
{
    // Scaleform textures and light kits have no field list, so nothing checks
    // them as they load.
    RenderAssetWorld world;
    // Registered as raw zero bytes, past the tools' writer, which would produce a record of full
    // size. The sizes fall short of the 16 and 144 bytes the two types need, and the readers must
    // notice before touching a field.
    world.Register(0x500, "ScaleformTexture", std::vector<uint8_t>(8));
    world.Register(0x501, "LightKit", std::vector<uint8_t>(100));
    EXPECT_EQ(world.Activate(0x500), nullptr);
    EXPECT_EQ(world.Activate(0x501), nullptr);
    EXPECT_NE(world.reports.find("8 bytes, its record needs 16"), std::string::npos) << world.reports;
    EXPECT_NE(world.reports.find("100 bytes, its record needs 144"), std::string::npos) << world.reports;
}

// The model lists its own id in refModels. While it is being made its handle has no finished
// entity yet, so without the cycle check resolving the reference would start making the same model
// again, without end.
TEST(RenderEntities, AModelAmongItsOwnReferenceModelsIsRefusedNotRecursedInto)
{
    RenderAssetWorld world;
    // The four ref lists run in parallel, one entry each for the single reference, so the
    // self-reference is the only thing wrong with the record.
    world.TexturedQuad(kModel, kMaterial, kRed, {}, json::object(),
                       {{"refModels", {kModel}}, {"refParents", {0}}, {"refFilters", {0}}, {"refFlags", {1}}});
    EXPECT_EQ(world.Activate(kModel), nullptr);
    EXPECT_NE(world.reports.find("whose entity is being made: the records form a cycle"), std::string::npos)
        << world.reports;
}

} // namespace RenderEntitiesTest
