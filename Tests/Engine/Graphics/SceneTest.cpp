// Render scenes: the four renderable lists with dynamic entries first, the slot
// flags of a full update, the two light lists, and light-kit scenes applied and
// unapplied.
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/Scene.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

using Graphics::RenderableSceneRef;

// Renderables are built by Add, filed by the scene according to their mask, and checked by
// ExpectLists after the lists are refreshed. The material, the two geometries and the scene are
// members declared before `owned`, so C++ destroys the renderables first, while everything they
// point at still exists. A test that adds a stack renderable of its own takes it out of the scene
// again before it goes out of scope.
class RenderSceneLists : public ::testing::Test
{
protected:
    // A renderable of `mask`, dynamic (skinned geometry) or static, added to the scene.
    Graphics::Renderable* Add(uint16_t mask, bool dynamic)
    {
        // Add creates nothing but Renderable3D objects, which is what makes the downcasts of its
        // result in the tests valid.
        auto rend = std::make_unique<Graphics::Renderable3D>();
        // The cast gives both arms of the conditional a common pointer type; the two fixture
        // geometries are different classes.
        rend->Create(dynamic ? static_cast<Graphics::Geometry*>(&skinned) : &still, nullptr, nullptr);
        // The mask is set before AddRenderable, because the list a renderable lands in follows
        // from its mask.
        rend->viewportVisibleMask = mask;
        scene.scene.AddRenderable(rend.get());
        owned.push_back(std::move(rend));
        return owned.back().get();
    }

    // Every list of the frame's snapshot holds exactly `expected[list]`, its
    // dynamic entries first, and each slot is the one its renderable points at.
    void ExpectLists(const std::vector<std::set<Graphics::Renderable*>>& expected)
    {
        Graphics::Scene& s = scene.scene;
        // The counts, the dynamic counts and the slots read below are those this call leaves, so
        // it has to come after the additions and removals under test.
        s.UpdateRendLists();
        for (int list = 0; list < Graphics::Scene::kListCount; ++list)
        {
            // A set forgets order and repeats. A renderable held by two slots is still caught,
            // since its sceneRef can equal only one of the two addresses.
            std::set<Graphics::Renderable*> found;
            for (int i = 0; i < s.rendCounts[list]; ++i)
            {
                const RenderableSceneRef& slot = s.rendLists[list][i];
                found.insert(slot.rend);
                EXPECT_EQ(slot.rend->sceneRef, &slot) << "list " << list << " slot " << i;
                const bool dynamic = (slot.flags & RenderableSceneRef::kDynamic) != 0;
                // Dynamic entries must fill exactly the slots below rendDyns. With rendDyns at 1,
                // slot 0 has to carry kDynamic and slots 1 and up must not.
                EXPECT_EQ(dynamic, i < s.rendDyns[list]) << "list " << list << " slot " << i;
            }
            EXPECT_EQ(found, expected[size_t(list)]) << "list " << list;
        }
    }

    std::vector<std::string> log;
    Fixtures::RecordingShader shader{&log};
    Fixtures::TestMaterial material{&shader, {{1, 0, 0, 0x100}}};
    Fixtures::TestGeometry still{material, 1.0f};
    Fixtures::TestDynamicGeometry skinned{material, 1.0f};
    Fixtures::TestScene scene{8, 8};
    std::vector<std::unique_ptr<Graphics::Renderable3D>> owned;
};

// Files eight renderables into the four lists, then removes and adds some and checks after each
// change that the lists stay complete, contiguous and correctly split.
TEST_F(RenderSceneLists, RenderablesGoToTheirListsWithDynamicOnesFirst)
{
    constexpr uint16_t kShadow = Graphics::Viewport::VISIBILITY_MASK_SHADOW;
    Graphics::Renderable* plainStatic = Add(0x0001, false);
    Graphics::Renderable* plainDynamic = Add(0x0008, true);
    Graphics::Renderable* shadowStatic = Add(0x0001 | kShadow, false);
    Graphics::Renderable* shadowDynamic = Add(kShadow, true);
    // Both 0x0001 and 0x0100 lie in list 0's mask 0x0F09, yet with the shadow bit added the
    // renderable is expected in list 1 alone: the shadow bit decides first.
    Graphics::Renderable* shadowStatic2 = Add(0x0100 | kShadow, false);
    Graphics::Renderable* other = Add(0x1000, false);
    Graphics::Renderable* ui = Add(0x0010, true);
    Graphics::Renderable* uiStatic = Add(0x0020, false);
    ExpectLists({{plainStatic, plainDynamic},
                 {shadowStatic, shadowDynamic, shadowStatic2},
                 {other},
                 {ui, uiStatic}});
    // The union of masks each list answers to. For instance 0x0008 meets 0x0F09, 0x1000 meets
    // 0xF000, and 0x0010 and 0x0020 both meet 0x00F2.
    EXPECT_EQ(scene.scene.rendMasks[0], 0x0F09);
    EXPECT_EQ(scene.scene.rendMasks[1], 0x0F0D);
    EXPECT_EQ(scene.scene.rendMasks[2], 0xF000);
    EXPECT_EQ(scene.scene.rendMasks[3], 0x00F2);

    // Removing the only dynamic entry of the shadow list leaves its static
    // entries contiguous from the list's new start.
    scene.scene.RemoveRenderable(shadowDynamic);
    EXPECT_EQ(shadowDynamic->scene, nullptr);
    EXPECT_EQ(shadowDynamic->sceneRef, nullptr);
    ExpectLists({{plainStatic, plainDynamic}, {shadowStatic, shadowStatic2}, {other}, {ui, uiStatic}});
    EXPECT_EQ(scene.scene.rendDyns[1], 0);

    // A static entry removed before a dynamic one, and the other way round.
    scene.scene.RemoveRenderable(plainStatic);
    ExpectLists({{plainDynamic}, {shadowStatic, shadowStatic2}, {other}, {ui, uiStatic}});
    // A second dynamic entry joins list 0 before the first one leaves, so the removal happens
    // inside a dynamic part that does not become empty.
    Graphics::Renderable* again = Add(0x0001, true);
    scene.scene.RemoveRenderable(plainDynamic);
    ExpectLists({{again}, {shadowStatic, shadowStatic2}, {other}, {ui, uiStatic}});
    // Here the dynamic entry goes and a static one stays, so list 3 must end up with no dynamic
    // part at all.
    scene.scene.RemoveRenderable(ui);
    ExpectLists({{again}, {shadowStatic, shadowStatic2}, {other}, {uiStatic}});
}

TEST_F(RenderSceneLists, AFullRegionRefusesWithAReport)
{
    // Even indices are dynamic and odd ones static: four of each share the eight slots, so the
    // limit is on their sum.
    for (int i = 0; i < 8; ++i)
        Add(0x0001, i % 2 == 0);
    // Created after the eight accepted additions, so that the text checked below belongs to the
    // ninth.
    Fixtures::ReportCapture report;
    Graphics::Renderable* extra = Add(0x0001, false);
    EXPECT_NE(report.text.find("slots are full"), std::string::npos) << report.text;
    EXPECT_EQ(extra->scene, nullptr) << "no ninth slot";
    EXPECT_EQ(extra->sceneRef, nullptr);
    // The refresh shows that the refused renderable left no trace in the list either.
    scene.scene.UpdateRendLists();
    EXPECT_EQ(scene.scene.rendCounts[0], 8);
}

// A slot's flag word carries the viewport mask in its low bits, the view attribute from bit 16 and
// the k-flags beside them; three renderables show which flags come from what.
TEST_F(RenderSceneLists, AFullUpdateSetsTheSlotFlags)
{
    // No transform is ever set on this one, which is why kIdentity is expected.
    Graphics::Renderable3D* identity = static_cast<Graphics::Renderable3D*>(Add(0x0001, false));
    EXPECT_EQ(identity->sceneRef->flags,
              0x0001u | RenderableSceneRef::kDistanceSort | RenderableSceneRef::kLightRefresh |
                  RenderableSceneRef::kUpdated | RenderableSceneRef::kIdentity);

    Graphics::Renderable3DTransform moved;
    moved.worldMat.SetPos(1, 2, 3);
    Graphics::Renderable3D* dynamic = static_cast<Graphics::Renderable3D*>(Add(0x0002, true));
    dynamic->SetTransform(&moved, true);
    dynamic->SetViewAttrib({5});
    // An alpha below 1 is what brings in kAlpha; the first renderable, with its colour untouched,
    // does not have it.
    dynamic->localColorMul.w() = 0.5f;
    // UpdateAll gets the current mask, attribute and alpha as arguments, so the word compared next
    // reflects all the changes made above.
    dynamic->sceneRef->UpdateAll(dynamic->viewportVisibleMask, dynamic->viewAttrib, dynamic->localColorMul.w());
    // The attribute 5 appears as 5 << 16 = 0x50000. Having a transform removes kIdentity, and the
    // skinned geometry adds kDynamic.
    EXPECT_EQ(dynamic->sceneRef->flags, 0x0002u | 5u << 16 | RenderableSceneRef::kDistanceSort |
                                            RenderableSceneRef::kLightRefresh | RenderableSceneRef::kUpdated |
                                            RenderableSceneRef::kDynamic | RenderableSceneRef::kAlpha);
    EXPECT_FLOAT_EQ(dynamic->sceneRef->boundSphere.x(), 1.0f) << "the bound follows the transform";

    // Not a 3D renderable: never culled by its bound or its distance.
    Graphics::Renderable flat;
    flat.Create(&still, nullptr);
    flat.viewportVisibleMask = 0x0010;
    scene.scene.AddRenderable(&flat);
    const RenderableSceneRef& slot = *flat.sceneRef;
    // Only the mask and kUpdated remain: a plain Renderable gets no distance sort, light refresh
    // or identity flag.
    EXPECT_EQ(slot.flags, 0x0010u | RenderableSceneRef::kUpdated);
    EXPECT_EQ(slot.boundSphere.w(), 1e38f);
    EXPECT_EQ(slot.lodData.w(), 1e38f);
    scene.scene.RemoveRenderable(&flat);
}

// The kit index is one more than the lowest set bit of the light mask, and 0 when there is no bit
// or the index would pass the last kit. Mask 6 has bits 1 and 2, so it gives kit 2; mask 16 would
// give 5, beyond the five kits, so it falls back to 0.
TEST_F(RenderSceneLists, RenderablesTakeTheKitOfTheirLightMask)
{
    material.material.materialFlags = 1; // the kit follows the light mask
    const struct
    {
        uint16_t lightMask;
        int kit;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {6, 2}, {8, 4}, {16, 0}};
    for (const auto& c : cases)
    {
        Graphics::Renderable3D rend;
        rend.Create(&still, nullptr, nullptr);
        // Set before the renderable is added, because the kit is chosen during AddRenderable.
        rend.lightState.lightMask = c.lightMask;
        scene.scene.AddRenderable(&rend);
        EXPECT_EQ(rend.lightState.kit, &scene.scene.kitArray[c.kit]) << "light mask " << c.lightMask;
        scene.scene.RemoveRenderable(&rend);
        EXPECT_EQ(rend.lightState.kit, nullptr) << "the scene's kit is let go";
    }
    // Without the flag every renderable takes kit 0.
    material.material.materialFlags = 0;
    Graphics::Renderable3D rend;
    rend.Create(&still, nullptr, nullptr);
    // With the flag set this mask gave kit 2 above, so kit 0 here can come only from the cleared
    // flag.
    rend.lightState.lightMask = 2;
    scene.scene.AddRenderable(&rend);
    EXPECT_EQ(rend.lightState.kit, &scene.scene.kitArray[0]);
    scene.scene.RemoveRenderable(&rend);
}

// The scene's block holds its 2,000 debug-draw slots after the light arrays:
// filling every slot leaves the lights as they were and stays inside the block.
TEST(RenderSceneLights, TheDebugDrawSlotsFollowTheLightArraysInsideTheBlock)
{
    for (const int lights : {1, 8, 32})
    {
        SCOPED_TRACE(lights);
        Fixtures::TestScene scene(4, 2, 2, lights);
        Graphics::Scene& s = scene.scene;
        Graphics::LightPointSpot light;
        for (int i = 0; i < lights; ++i)
            s.lightsPointSpot.PushBack(&light);
        // Only a pointer value to store; nothing here reads through it.
        auto* marker = reinterpret_cast<Graphics::Renderable*>(&light);
        ASSERT_EQ(s.renderThreadDebugDraw.Capacity(), Graphics::Scene::kDebugDrawSlots);
        // PushBack returns false once the array is full, which ends the loop with every slot
        // taken.
        while (s.renderThreadDebugDraw.PushBack(marker))
        {
        }
        EXPECT_EQ(s.renderThreadDebugDraw.Size(), Graphics::Scene::kDebugDrawSlots);
        const auto* first = reinterpret_cast<const uint8_t*>(&s.renderThreadDebugDraw[0]);
        const auto* end = reinterpret_cast<const uint8_t*>(s.renderThreadDebugDraw.End());
        // The effect-light array is empty, so its end is taken from its capacity: `lights` entries
        // past Begin.
        EXPECT_GE(first, reinterpret_cast<const uint8_t*>(s.fxLightsPointSpot.Begin() + lights));
        EXPECT_LE(end, scene.block.data() + scene.block.size());
        for (int i = 0; i < lights; ++i)
            EXPECT_EQ(s.lightsPointSpot[i], &light);
    }
}

TEST(RenderSceneLights, EffectLightsHaveTheirOwnListAndRemovalMovesTheLast)
{
    Fixtures::TestScene scene;
    Graphics::LightPointSpot lights[4];
    // The project scale selects the list at the moment of adding, so it is set before the loop.
    // Lights 0, 1 and 3 keep the default and go to the ordinary list.
    lights[2].SetProjectScale(0.5f);
    for (Graphics::LightPointSpot& light : lights)
        scene.scene.AddLightPointSpot(&light);
    ASSERT_EQ(scene.scene.lightsPointSpot.Size(), 3);
    ASSERT_EQ(scene.scene.fxLightsPointSpot.Size(), 1);
    EXPECT_EQ(scene.scene.fxLightsPointSpot[0], &lights[2]);
    EXPECT_EQ(lights[3].scene, &scene.scene);

    // The ordinary list is {0, 1, 3} before this call and {3, 1} after it: removal does not keep
    // the order.
    scene.scene.RemoveLightPointSpot(&lights[0]);
    EXPECT_EQ(lights[0].scene, nullptr);
    ASSERT_EQ(scene.scene.lightsPointSpot.Size(), 2);
    EXPECT_EQ(scene.scene.lightsPointSpot[0], &lights[3]) << "the last light fills the hole";
    EXPECT_EQ(scene.scene.lightsPointSpot[1], &lights[1]);
    scene.scene.RemoveLightPointSpot(&lights[2]);
    EXPECT_EQ(scene.scene.fxLightsPointSpot.Size(), 0);
}

TEST(RenderSceneLights, LightKitScenesNestAndTheLastUnapplyRestoresTheInitialKit)
{
    Graphics::LightKitManager manager;
    // The manager must be in place before the scene is constructed, since the scene lists its kits
    // there. The inner block then destroys the scene while the manager is still alive.
    Graphics::LightKitManager::g_instance = &manager;
    {
        Fixtures::TestScene scene;
        EXPECT_EQ(int(manager.count), Graphics::Scene::kKitCount) << "the scene's five kits are listed";
        Graphics::Scene& s = scene.scene;
        Graphics::LightKitData player, object;
        player.specColor.Assign(1, 0, 0, 1);
        object.specColor.Assign(0, 1, 0, 1);
        // Null entries leave their slot alone, so only kits 2 and 3 change.
        const Graphics::LightKitData* kits[Graphics::Scene::kKitCount] = {nullptr, nullptr, &player, &object, nullptr};
        const float initial = s.initialKit.specColor.x();
        EXPECT_FLOAT_EQ(initial, 0.45f);

        // Applications are counted: two applies need two unapplies, and only the second one brings
        // the initial kit back.
        s.ApplyLightKitScene(kits);
        s.ApplyLightKitScene(kits);
        s.UnapplyLightKitScene();
        EXPECT_EQ(s.kitArray[2].specColor.x(), 1.0f) << "one application is still in force";
        EXPECT_EQ(s.kitArray[3].specColor.y(), 1.0f);
        EXPECT_EQ(s.kitArray[0].specColor.x(), initial) << "an empty slot keeps its kit";
        s.UnapplyLightKitScene();
        for (const Graphics::LightKitData& kit : s.kitArray)
            EXPECT_EQ(kit.specColor.x(), initial);
    }
    EXPECT_EQ(int(manager.count), 0) << "a destroyed scene's kits leave the list";
    // The manager is a local, so the global pointer must not outlive it.
    Graphics::LightKitManager::g_instance = nullptr;
}

} // namespace
