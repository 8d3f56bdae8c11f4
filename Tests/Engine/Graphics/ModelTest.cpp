// Model prototypes built from records written by the tools, and models of them:
// the model block and its dirty-bit words, world transforms committed under
// their parents (merged reference instances following their placing
// transform), the root's tolerance, instance-parameter and reference-instance
// look-ups, parts, levels of detail, the buffer rings, merging, and the
// records a prototype refuses.
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/System/Globals.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/PrototypeSet.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// The position is set after the rotation and kept as given, not turned by it, so the origin goes
// to exactly (x, y, z).
Math::Matrix43 Turned(float radians, float x, float y, float z)
{
    Math::Matrix43 m;
    m.MakeEulerInternal(radians, 0, 0);
    m.SetPos(x, y, z);
    return m;
}

// a applied first, then b.
Math::Matrix43 Then(const Math::Matrix43& a, const Math::Matrix43& b)
{
    Math::Matrix43 out;
    Math::Mul(out, a, b);
    return out;
}

class ModelTest : public ::testing::Test, protected Fixtures::PrototypeSet
{
protected:
    // Why the prototype of a record is refused ("" when it is not).
    std::string Refusal(const json& record, Graphics::Skeleton* skeleton = nullptr)
    {
        // This only measures: the layout is thrown away and no prototype is made. Geometries and
        // reference models are found through the resolver, so a test adds them before it calls
        // this.
        Graphics::ModelPrototypeLayout layout;
        std::string error;
        return Graphics::MeasureModelPrototype(Record(record), resolver, skeleton, layout, &error) ? "" : error;
    }

    // A prototype of one renderable of geometry 1 whose skeleton has two skin
    // joints and `morphWeights` morph weights.
    Graphics::ModelPrototype& SkinnedPrototype(int morphWeights)
    {
        AddGeometry(1);
        skeleton.Create(&evaluator, 1, userScale, nullptr, 0, nullptr, 0, 2, nullptr, 0, morphWeights);
        // Reads the resolver's entry for geometry 1, so AddGeometry has to come first. The arrays
        // and the skeleton handed to Create are members of the fixture, since the prototype is
        // used after this function returns.
        geometryBuilders[0] = resolver.builders[1];
        auto& proto = *prototypes.emplace_back(std::make_unique<Graphics::ModelPrototype>());
        proto.Create(geometryBuilders, zero, nullptr, nullptr, zero, nullptr, 1, 1, 0, 0, 0, nullptr, nullptr, nullptr, 0,
                     &skeleton, false);
        return proto;
    }

    // The models go here and are not left to the base's destructor: the skeleton and the arrays of
    // this class are destroyed before the base is, and a model may still refer to them.
    void TearDown() override { DestroyModels(); }

    // Of SkinnedPrototype.
    uint8_t userScale[1] = {};
    const World::EvaluatorInfo evaluator{};
    Graphics::Skeleton skeleton;
    Graphics::Builder* geometryBuilders[1] = {};
    uint16_t zero[1] = {0};
};

// A chain of `count` child transforms, each a step of 1 along x under the one
// before, and one renderable of geometry 1 on each transform and on the root.
json Chain(int count)
{
    // Made with json::array() and not left as a bare json, so that a count of 0 gives empty lists
    // instead of nulls.
    json transforms = json::array(), parents = json::array(), geoms = json::array(), places = json::array();
    for (int i = 0; i < count; ++i)
    {
        transforms.push_back(Fixtures::MatrixJson(MathTesting::Translation(1, 0, 0)));
        // Transform 0 is the root and child i is transform i + 1, so parent i is the one just
        // before it. Chain(2) has the parents 0 and 1, and renderables on the transforms 0, 1 and
        // 2.
        parents.push_back(i);
    }
    for (int i = 0; i <= count; ++i)
    {
        geoms.push_back(0);
        places.push_back(i);
    }
    return {{"geometries", {1}},
            {"childTransforms", transforms},
            {"childParents", parents},
            {"rendGeometries", geoms},
            {"rendTransforms", places}};
}

TEST_F(ModelTest, TheBlockEndsWithOneDirtyWordPerThirtyTwoTransforms)
{
    AddGeometry(1);
    // The root has a bit too, so n child transforms need n + 1 bits: 31 fill one word exactly, 32
    // need a thirty-third bit and so a second word, and 64 need a third.
    const struct
    {
        int transforms;
        int words;
    } kCases[] = {{0, 1}, {31, 1}, {32, 2}, {63, 2}, {64, 3}};
    for (const auto& c : kCases)
    {
        Graphics::ModelPrototype& proto = AddPrototype(100 + c.transforms, Chain(c.transforms));
        Graphics::Model& model = NewModel(proto);
        const uint8_t* end = blocks.back()->data + proto.createSize;
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(model.xformDirtyBits + c.words), end)
            << c.transforms << " transforms: the dirty bits close the block";
        EXPECT_EQ(model.xforms->next, model.xforms) << "a ring of one world-transform buffer";
        EXPECT_EQ(model.xforms->updateFrame, 0xFFFFFFFFu);
        for (int bit = 0; bit <= c.transforms; ++bit)
            ASSERT_TRUE(model.XformIsDirty(bit)) << "a new model has every transform dirty";
        model.CommitWorldTransformAttached();
        EXPECT_TRUE(MathTesting::Near(model.renderables[c.transforms]->GetWorldMatrix(),
                                      MathTesting::Translation(float(c.transforms), 0, 0), 1e-5f))
            << c.transforms << " transforms: the last renderable is at the end of the chain";
    }

    // A block a byte short, or off its alignment, is refused.
    Graphics::ModelPrototype& proto = *prototypes.front();
    // The 16 spare bytes keep the shifted block of the second try inside the memory, so that only
    // its alignment is wrong there.
    Fixtures::AlignedBlock block(proto.createSize + 16, proto.createAlign);
    Graphics::Model model;
    Fixtures::ReportCapture report;
    EXPECT_FALSE(proto.CreateModel(model, block.data, proto.createSize - 1, Math::_matIdentity, false, nullptr));
    EXPECT_FALSE(proto.CreateModel(model, block.data + 4, proto.createSize, Math::_matIdentity, false, nullptr));
    EXPECT_NE(report.text.find("needs"), std::string::npos) << report.text;
}

TEST_F(ModelTest, WorldTransformsCommitUnderTheirParents)
{
    AddGeometry(1);
    Graphics::ModelPrototype& proto = AddPrototype(100, Chain(2));
    Graphics::Model& model = NewModel(proto);
    model.CommitWorldTransformAttached();
    EXPECT_EQ(model.renderables[0]->xform, &Graphics::Renderable3DTransform::g_identity)
        << "the root renderable of an identity root shares the identity";
    EXPECT_FALSE(model.XformIsDirty(0));
    EXPECT_EQ(model.dirtyNonRefChildTransformCount, 0);

    // A turned first transform carries the second along; the root places both.
    const Math::Matrix43 turn = Turned(MathTesting::kPi / 2, 1, 0, 0), root = MathTesting::Translation(0, 0, 5);
    // Child indexes leave the root out, while the dirty bits and this chain's renderables count it
    // as 0: child 0 is transform 1, drawn by renderable 1.
    model.SetChildTransform(0, turn);
    EXPECT_EQ(model.dirtyNonRefChildTransformCount, 1);
    model.CommitWorldTransformAttached();
    EXPECT_TRUE(MathTesting::Near(model.renderables[2]->GetWorldMatrix(), Then(MathTesting::Translation(1, 0, 0), turn),
                                  1e-5f));
    model.SetRootTransform(root);
    model.CommitWorldTransformAttached();
    // A moved root can no longer use the shared identity, so the renderable now has another
    // transform.
    EXPECT_NE(model.renderables[0]->xform, &Graphics::Renderable3DTransform::g_identity);
    const Math::Matrix43 expected[] = {root, Then(turn, root),
                                       Then(MathTesting::Translation(1, 0, 0), Then(turn, root))};
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(MathTesting::Near(model.renderables[j]->GetWorldMatrix(), expected[j], 1e-5f))
            << "renderable " << j;

    // The same matrices without committing; the dirty bits stay.
    model.SetChildTransform(1, MathTesting::Translation(0, 2, 0));
    Math::Matrix43 world[3];
    model.CalcWorldChildTransforms(world);
    EXPECT_TRUE(MathTesting::Near(world[2], Then(MathTesting::Translation(0, 2, 0), Then(turn, root)), 1e-5f));
    EXPECT_TRUE(MathTesting::Near(world[1], Then(turn, root), 1e-5f));
    // Child 1 is bit 2. It has to stay set, or the next commit would have no sign of the change
    // and the renderable would keep its old place.
    EXPECT_TRUE(model.XformIsDirty(2));
    EXPECT_TRUE(MathTesting::Near(model.renderables[2]->GetWorldMatrix(), expected[2], 1e-5f)) << "not committed yet";
}

TEST_F(ModelTest, ARootWithinTheToleranceMarksNothing)
{
    AddGeometry(1);
    Graphics::Model& model = NewModel(AddPrototype(100, Chain(1)), MathTesting::Translation(1, 2, 3));
    // A new model has every bit dirty. Committing first clears them, so that a set bit below comes
    // from SetRootTransform.
    model.CommitWorldTransformAttached();
    const struct
    {
        float delta;
        bool dirty;
    } kCases[] = {{0.0f, false}, {0.9e-5f, false}, {2.0e-5f, true}, {-0.5f, true}};
    for (const auto& c : kCases)
    {
        const Math::Matrix43 before = model.rootTransform;
        Math::Matrix43 m = before;
        m.v[1].data[3] += c.delta;
        model.SetRootTransform(m);
        EXPECT_EQ(model.XformIsDirty(0), c.dirty) << "a change of " << c.delta;
        if (!c.dirty)
        {
            // Compared exactly. If small changes were stored without a mark, many of them could
            // add up to a drift that is never committed.
            EXPECT_TRUE(MathTesting::Near(model.rootTransform, before, 0.0f)) << "the old root is kept";
        }
        model.CommitWorldTransformAttached();
    }
}

TEST_F(ModelTest, MergedReferenceInstancesFollowTheirPlacingTransform)
{
    // The reference model: two renderables on its one geometry, one on its
    // root and one on its child transform (a step of 2 along y); two
    // instances of it, one on the root and one on the own child transform.
    Graphics::ModelPrototype& proto = TwoPlacedReferences();
    ASSERT_EQ(proto.geomCount, 2) << "the reference model's geometry is appended once";
    ASSERT_EQ(proto.renderableCount, 5);
    ASSERT_EQ(proto.nonRefTransformCount, 1);
    ASSERT_EQ(proto.refTransformCount, 2);
    ASSERT_EQ(proto.refInstanceCount, 2);
    // The model's own child transform and own renderable come first, so those merged from the
    // reference model begin at 1 in both lists.
    const Graphics::ModelPrototype::ReferenceModelEntry& entry = *proto.GetReferenceModelEntry(0);
    EXPECT_EQ(entry.childTransformOffset, 1);
    EXPECT_EQ(entry.firstRenderableOffset, 1);
    EXPECT_EQ(entry.numRenderables, 2);
    // These indexes count child transforms, so -1 stands for the root and 0 for the first child
    // transform.
    EXPECT_EQ(entry.instances[0].rootTransformIndex, -1);
    EXPECT_EQ(entry.instances[1].rootTransformIndex, 0);
    EXPECT_EQ(entry.instances[1].collFilter, 8);
    for (int j = 1; j < 5; ++j)
        EXPECT_EQ(proto.renderableGeomMap[j], 1) << "both reference renderables draw its one geometry";
    // Transforms are numbered root 0, own child 1, then one for each instance, 2 and 3.
    // Renderables 1 and 2 are the first instance: its root is the model's root, 0, and its child
    // is 2. Renderables 3 and 4 are the second: its root is the placing transform, 1, and its
    // child is 3. An instance's root thus takes no transform of its own.
    const int expectedTransforms[] = {1, 0, 2, 1, 3};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(proto.renderableTransformMap[j], expectedTransforms[j]) << "renderable " << j;
    Math::Matrix43 placed;
    entry.GetInstanceMatrix(proto, 1, placed);
    EXPECT_TRUE(MathTesting::Near(placed, MathTesting::Translation(10, 0, 0), 0.0f));
    entry.GetInstanceMatrix(proto, 0, placed);
    EXPECT_TRUE(MathTesting::Near(placed, Math::_matIdentity, 0.0f));

    Graphics::Model& model = NewModel(proto);
    model.CommitWorldTransformAttached();
    EXPECT_TRUE(MathTesting::Near(model.renderables[4]->GetWorldMatrix(), MathTesting::Translation(10, 2, 0), 1e-5f));
    EXPECT_TRUE(MathTesting::Near(model.renderables[2]->GetWorldMatrix(), MathTesting::Translation(0, 2, 0), 1e-5f));

    // Moving the placing transform moves the instance's transforms with it,
    // and moving a reference transform moves its renderables.
    model.SetChildTransform(0, MathTesting::Translation(20, 0, 0));
    // Only the model's own transform was set, so the count of changed reference transforms stays
    // 0. The commit must still carry the instance along through its parent.
    EXPECT_EQ(model.dirtyRefChildTransformCount, 0);
    model.CommitWorldTransformAttached();
    EXPECT_TRUE(MathTesting::Near(model.renderables[4]->GetWorldMatrix(), MathTesting::Translation(20, 2, 0), 1e-5f));
    EXPECT_TRUE(MathTesting::Near(model.renderables[3]->GetWorldMatrix(), MathTesting::Translation(20, 0, 0), 1e-5f));
    // Child indexes from nonRefTransformCount on are the reference transforms: 1 belongs to the
    // first instance and is drawn by renderable 2.
    model.SetChildTransform(1, MathTesting::Translation(0, 3, 0));
    EXPECT_EQ(model.dirtyRefChildTransformCount, 1);
    model.CommitWorldTransformAttached();
    EXPECT_TRUE(MathTesting::Near(model.renderables[2]->GetWorldMatrix(), MathTesting::Translation(0, 3, 0), 1e-5f));
    EXPECT_TRUE(MathTesting::Near(model.renderables[4]->GetWorldMatrix(), MathTesting::Translation(20, 2, 0), 1e-5f))
        << "the other instance stays";
}

TEST_F(ModelTest, LookUpsOfKeysAndReferenceInstances)
{
    AddGeometry(1);
    AddPrototype(500, {{"geometries", {1}}, {"rendGeometries", {0}}, {"rendTransforms", {0}}});
    AddPrototype(501, {{"geometries", {1}}, {"rendGeometries", {0}}, {"rendTransforms", {0}}});
    // paramIndex holds the record's place in the list, which shows below which record a look-up
    // has returned.
    auto param = [](int n) { return json{{"rendIndex", 0}, {"geomIndex", 0}, {"paramIndex", n}, {"paramType", 0}}; };
    // The keys must ascend, and equal ones form a run: key 5 covers the places 1 to 3, which gives
    // a count of 3 and a first record of 1. Instances of one model share an entry, so 500 twice
    // and 501 three times make two entries.
    Graphics::ModelPrototype& proto =
        AddPrototype(600, {{"geometries", {1}},
                           {"rendGeometries", {0}},
                           {"rendTransforms", {0}},
                           {"instanceParamKeys", {1, 5, 5, 5, 9}},
                           {"instanceParamData", {param(0), param(1), param(2), param(3), param(4)}},
                           {"refModels", {500, 500, 501, 501, 501}},
                           {"refParents", {0, 0, 0, 0, 0}},
                           {"refFilters", {0, 0, 0, 0, 0}},
                           {"refFlags", {1, 1, 1, 1, 1}}});
    // 0, 4 and 10 miss below, between and above the keys. A miss is a count of 0, and the -1
    // beside it is not compared.
    const struct
    {
        uint64_t key;
        int count, firstParam;
    } kKeys[] = {{5, 3, 1}, {1, 1, 0}, {9, 1, 4}, {4, 0, -1}, {10, 0, -1}, {0, 0, -1}};
    for (const auto& k : kKeys)
    {
        const World::ModelInstanceParamData* first = nullptr;
        EXPECT_EQ(proto.InstanceParamLookup(k.key, first), k.count) << "key " << k.key;
        if (k.count && first)
        {
            EXPECT_EQ(first->paramIndex.get(), k.firstParam) << "key " << k.key;
        }
    }

    ASSERT_EQ(proto.refModelCount, 2);
    EXPECT_EQ(proto.GetReferenceModelEntry(2), nullptr);
    EXPECT_EQ(proto.GetReferenceModelEntry(-1), nullptr);
    // Instances are numbered through the entries in turn: the first holds 0 and 1, the second 2 to
    // 4, so instance 4 is number 4 - 2 = 2 of its entry. Instance 5 is past the end and has no
    // entry.
    const struct
    {
        int n, entry, local;
    } kInstances[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {4, 1, 2}, {5, -1, 0}};
    for (const auto& c : kInstances)
    {
        const Graphics::ModelPrototype::ReferenceModelEntry* entry = nullptr;
        int local = -1;
        proto.GetReferenceModelInfoFromInstanceNumber(c.n, entry, local);
        EXPECT_EQ(entry, c.entry < 0 ? nullptr : proto.GetReferenceModelEntry(c.entry)) << "instance " << c.n;
        if (entry)
        {
            EXPECT_EQ(local, c.local) << "instance " << c.n;
        }
    }
    EXPECT_EQ(proto.refTransformCount, 0) << "instances that are not merged carry no transforms";
    Graphics::Model& model = NewModel(proto);
    int index = -1;
    EXPECT_EQ(model.GetReferenceModel(501, index), proto.GetReferenceModelEntry(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(model.GetReferenceModel(502, index), nullptr);
}

TEST_F(ModelTest, PartsShowAndHideTheirRunsInTheScene)
{
    AddGeometry(1);
    json record = Chain(3);
    // The part's number is the second value of partIndex and not the place of the definition in
    // the list. Part 1 is renderables 0 and 1, part 0 is 2 and 3.
    record["parts"] = {{{"partIndex", {0, 1}}, {"rendStartIndex", 0}, {"rendCount", 2}},
                       {{"partIndex", {0, 0}}, {"rendStartIndex", 2}, {"rendCount", 2}}};
    Graphics::Model& model = NewModel(AddPrototype(100, record));
    model.CommitWorldTransformAttached();
    Fixtures::TestScene scene(16, 4);
    auto shown = [&] {
        std::vector<bool> out;
        for (int j = 0; j < 4; ++j)
            out.push_back(model.renderables[j]->scene == &scene.scene);
        return out;
    };
    ASSERT_EQ(model.GetPartCount(), 2);
    model.ShowPart(&scene.scene, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true})) << "part 0 is the second definition";
    EXPECT_EQ(model.visibleCount, 2);
    model.ShowPart(&scene.scene, 2);
    EXPECT_EQ(model.visibleCount, 2) << "part 2 is not below the part count";
    // Part 0 is in the scene already, so only the other two renderables are added: the count goes
    // to 4 and not to 6.
    model.Show(&scene.scene);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(model.visibleCount, 4) << "each renderable is shown once";
    model.HidePart(&scene.scene, 1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(model.visibleCount, 2);
    // The scene is a local and goes before TearDown destroys the models, so no renderable may be
    // left in it.
    model.Hide(&scene.scene);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(model.visibleCount, 0);
}

TEST_F(ModelTest, LevelsOfDetailScaleWithTheGeometrysDistances)
{
    AddGeometry(1, 40.0f, 12.0f);
    Graphics::Model& model = NewModel(AddPrototype(100, Chain(1)));
    // The wanted values come from the engine's own InitLodData, so the test checks which distances
    // reach the renderable and not how they are packed.
    auto expected = [](float off, float vertLod) {
        Math::Vector4 lod;
        Graphics::FrustumPlanes::InitLodData(lod, off, 4.0f, vertLod);
        return lod;
    };
    EXPECT_TRUE(MathTesting::Near3(model.renderables[1]->lodData, expected(40.0f, 12.0f), 1e-3f))
        << "a new renderable takes its geometry's distances";
    model.AmendLODScale(0.5f);
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_TRUE(MathTesting::Near3(model.renderables[j]->lodData, expected(20.0f, 6.0f), 1e-3f));
        // Near3 leaves out the fourth component, so w has a check of its own.
        EXPECT_FLOAT_EQ(model.renderables[j]->lodData.w(), expected(20.0f, 6.0f).w());
    }
    model.DisableLOD();
    EXPECT_TRUE(MathTesting::Near3(model.renderables[0]->lodData, expected(0.0f, 1.0e19f), 1e-3f));
}

// A damaged skeleton's morph-weight count sizes the model block past what a
// block size holds: no model is made, where the block's size once wrapped and
// the weights were written through the null piece a short block gave.
TEST_F(ModelTest, AMorphWeightCountPastABlockSizeMakesNoModel)
{
    // At four bytes a weight this comes to 4,294,967,300 bytes, which is 4 more than 2 to the
    // power of 32: a size wrapped to 32 bits would ask for only 4 bytes of weights.
    Graphics::ModelPrototype& proto = SkinnedPrototype(0x40000001);
    // The negative size marks a model that cannot be made. CreateModel has to treat it as a case
    // of its own: the 4096 bytes offered below are not less than a negative number, so a plain
    // comparison of sizes would let it through.
    EXPECT_LT(proto.createSize, 0) << "no block size holds the model";
    Fixtures::ReportCapture reports;
    Fixtures::AlignedBlock block(4096, 16);
    Graphics::Model model;
    EXPECT_FALSE(proto.CreateModel(model, block.data, 4096, Math::_matIdentity, false, nullptr));
    EXPECT_NE(reports.text.find("ModelPrototype: a model needs"), std::string::npos) << reports.text;
}

TEST_F(ModelTest, RingsTakeTheirBufferOncePerFrameAndMorphWeightsStartAsFractions)
{
    Graphics::ModelPrototype& proto = SkinnedPrototype(4);
    Graphics::Model& model = NewModel(proto);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(model.morphWeights->data[i], expected[i]) << "weight " << i;

    // The frame number is global and outlives this test, so it is kept here and put back before
    // the end.
    const int frame = Globals::updateFrameNumber;
    bool advanced = false;
    // advanced is true for the first call in a frame. Later calls in that frame get the same
    // matrices and false, so several users of one frame do not push the ring on.
    Math::Matrix43* first = model.NextJointMatrices(advanced);
    EXPECT_TRUE(advanced) << "the new ring's buffer was never taken";
    EXPECT_TRUE(MathTesting::Near(first[1], Math::_matIdentity, 0.0f));
    EXPECT_EQ(model.NextJointMatrices(advanced), first);
    EXPECT_FALSE(advanced) << "taken again in the same frame";
    Globals::updateFrameNumber = frame + 1;
    EXPECT_EQ(model.NextJointMatrices(advanced), first) << "a ring of one buffer";
    EXPECT_TRUE(advanced);
    EXPECT_EQ(model.joints->updateFrame, uint32_t(frame + 1));
    Globals::updateFrameNumber = frame;
    // Destroyed by hand and taken off the list, so that TearDown does not destroy it a second
    // time. The reference must not be used after this.
    model.Destroy();
    models.pop_back();
}

TEST_F(ModelTest, RecordsThatDoNotHoldTogetherAreRefusedWithTheReason)
{
    AddGeometry(1);
    AddPrototype(500, {{"geometries", {1}}, {"rendGeometries", {0}}, {"rendTransforms", {0}}});
    // One own renderable and one from each of the two merged instances of 500 make three, so index
    // 2 is the last one and a part of 3 from 0 just fits. Several cases below go a single step
    // past such an edge.
    const json good = {{"geometries", {1}},
                       {"childTransforms", {Fixtures::MatrixJson(MathTesting::Translation(1, 0, 0))}},
                       {"childParents", {0}},
                       {"rendGeometries", {0}},
                       {"rendTransforms", {1}},
                       {"refModels", {500, 500}},
                       {"refParents", {1, 0}},
                       {"refFilters", {0, 0}},
                       {"refFlags", {0, 0}},
                       {"parts", {{{"partIndex", {0, 0}}, {"rendStartIndex", 0}, {"rendCount", 3}}}},
                       {"instanceParamKeys", {1, 2}},
                       {"instanceParamData",
                        {{{"rendIndex", 2}, {"geomIndex", 1}, {"paramIndex", 0}, {"paramType", 0}},
                         {{"rendIndex", 0}, {"geomIndex", 0}, {"paramIndex", 0}, {"paramType", 0}}}}};
    EXPECT_EQ(Refusal(good), "");
    json lastChannel = good;
    lastChannel["lightMask"] = 16;
    EXPECT_EQ(Refusal(lastChannel), "") << "16 names the mask's last channel";
    // Each case changes one field of the good record, so the refusal is due to that field. Child 0
    // is transform 1, so a parent of 1 is the child itself. The transforms are 0 and 1, so 2 is
    // one too many. A part of 2 from 2 ends at 4, past the three renderables. Instances of one
    // reference model must agree on whether they are merged.
    const struct
    {
        const char* field;
        json value;
        const char* reason;
    } kCases[] = {
        {"geometries", {7}, "names no loaded geometry"},
        {"rendGeometries", {1}, "renderable 0 names geometry 1"},
        {"rendTransforms", {2}, "renderable 0 names transform 2"},
        {"childParents", {1}, "not one before it"},
        {"refParents", {2, 0}, "placed by transform 2"},
        {"refModels", {501, 501}, "not loaded"},
        {"refFlags", {0, 1}, "merged and not merged"},
        {"parts", {{{"partIndex", {0, 0}}, {"rendStartIndex", 2}, {"rendCount", 2}}}, "part 0"},
        {"instanceParamKeys", {2, 1}, "below the one before it"},
        {"instanceParamData",
         {{{"rendIndex", 3}, {"geomIndex", 0}, {"paramIndex", 0}, {"paramType", 0}},
          {{"rendIndex", 0}, {"geomIndex", 0}, {"paramIndex", 0}, {"paramType", 0}}},
         "names renderable 3"},
        // The mask holds 16 channels: 17 would light nothing, 33 shift past the word.
        {"lightMask", 17, "light mask 17 names no light channel"},
        {"lightMask", 33, "light mask 33 names no light channel"},
    };
    for (const auto& c : kCases)
    {
        json record = good;
        record[c.field] = c.value;
        EXPECT_NE(Refusal(record).find(c.reason), std::string::npos)
            << c.field << ": " << Refusal(record) << " (expected \"" << c.reason << "\")";
    }
}

TEST_F(ModelTest, ASkeletonMustFitItsModel)
{
    // The imported strip's skeleton skins geometry 0, a skinned one.
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    ASSERT_EQ(loaded.proto.skeleton, &loaded.skeleton);
    // Lets this fixture's resolver find the skinned geometry by its id. The builders come from
    // loaded, which lives until the end of the test.
    for (auto& [uid, builder] : loaded.resolver.builders)
        resolver.builders[uid] = builder;
    AddGeometry(1);
    auto& stored = imported.Record<World::ModelPrototypeAsset>("Model");
    const uint64_t skinned = stored.Geometries()[0].Get();

    const struct
    {
        json geometries;
        int childTransforms;
        const char* reason;
    } kCases[] = {
        {{skinned}, 0, ""},
        {{1}, 0, "skins geometry 0, not a skinned geometry"},
        {{skinned}, 40, "the skeleton"},
    };
    for (const auto& c : kCases)
    {
        json record = {{"geometries", c.geometries}, {"rendGeometries", {0}}, {"rendTransforms", {0}}};
        for (int i = 0; i < c.childTransforms; ++i)
        {
            // The key is missing at first: operator[] adds a null, which push_back turns into an
            // array. With no child transforms both fields stay out of the record.
            record["childTransforms"].push_back(Fixtures::MatrixJson(Math::_matIdentity));
            // Parent 0 is the root and comes before each child, so the parents are valid and the
            // refusal is left to the skeleton.
            record["childParents"].push_back(0);
        }
        const std::string refusal = Refusal(record, &loaded.skeleton);
        // An empty reason stands for a record that must be accepted.
        if (*c.reason)
            EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        else
            EXPECT_EQ(refusal, "");
    }
}

} // namespace
