// Light sectors: a viewport's light arrays give each dynamic light to the
// authored slots of the attached sectors that sit where it is with its reach,
// one slot per sector, and leave the others free dynamic lights.
#include "Engine/Graphics/LightingServices.h"
#include "Tests/Engine/Graphics/SceneLights.h"

#include <gtest/gtest.h>

namespace {

// A sector with its own arrays: point slots, then spot slots (each spot two
// bound vectors, position and radius first).
struct TestSector
{
    TestSector(std::vector<Math::Vector4> points, std::vector<Math::Vector4> spots)
        : pointBound(std::move(points)), sceneIndex(pointBound.size() + spots.size(), 0)
    {
        for (const Math::Vector4& s : spots)
        {
            spotBound.push_back(s);
            spotBound.push_back(Math::Vector4(0, 0, 1, 0)); // the second vector is not matched
        }
        data.pointCount = uint16_t(pointBound.size());
        data.spotCount = uint16_t(spots.size());
        data.pointBound = pointBound.data();
        data.spotBound = spotBound.data();
        data.sceneIndex = sceneIndex.data();
        data.ClearIndices();
        data.Attach();
    }
    ~TestSector() { data.Detach(); }

    std::vector<Math::Vector4> pointBound, spotBound;
    std::vector<uint8_t> sceneIndex;
    Graphics::LightSectorData data;
};

using LightSectors = GraphicsTest::SceneLights;

TEST_F(LightSectors, ALightFillsTheSlotAtItsPlaceWithItsRadiusOncePerSector)
{
    const struct
    {
        const char* what;
        Math::Vector pos;
        float radius;
        bool taken;
    } cases[] = {
        {"at the slot within 1e-5", {1, 2, 3.000005f}, 4.0f, true},
        {"2e-5 away in z", {1, 2, 3.00002f}, 4.0f, false},
        {"another radius", {1, 2, 3}, 4.1f, false},
        {"2e-5 away in x", {1.00002f, 2, 3}, 4.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Sector a holds the place twice (its first slot takes the light),
        // sector b once after another slot.
        TestSector a({{1, 2, 3, 4}, {1, 2, 3, 4}}, {});
        TestSector b({{9, 9, 9, 4}, {1, 2, 3, 4}}, {});
        AddLight(c.pos, c.radius, {1, 1, 1});
        BuildLightArrays();
        const uint8_t light = uint8_t(lights.size() - 1);
        EXPECT_EQ(a.sceneIndex[0], c.taken ? light : 0xFF);
        EXPECT_EQ(a.sceneIndex[1], 0xFF) << "one slot per sector";
        EXPECT_EQ(b.sceneIndex[0], 0xFF);
        EXPECT_EQ(b.sceneIndex[1], c.taken ? light : 0xFF);
        EXPECT_EQ(cam.viewport.sectorSlotsFilled, c.taken ? 2 : 0);
        EXPECT_EQ(Graphics::Viewport::pointSecCount, c.taken ? 1 : 0);
        EXPECT_EQ(Graphics::Viewport::pointDynCount, c.taken ? 0 : 1) << "a light no sector takes stays dynamic";
        lights.back()->SetColor({0, 0, 0}); // out of the next case's arrays
    }
}

TEST_F(LightSectors, SpotLightsFillSpotSlotsAfterThePointSlots)
{
    TestSector sector({{5, 0, 0, 6}}, {{5, 0, 0, 6}, {0, 1, 0, 3}});
    AddLight({0, 0, 90}, 1, {1, 1, 1});  // scene light 0, no slot
    AddSpot({0, 1, 0}, 3, {0, 0, 1}, 30); // scene light 1
    AddSpot({5, 0, 0}, 6, {0, 0, 1}, 30); // scene light 2
    BuildLightArrays();
    EXPECT_EQ(sector.sceneIndex[0], 0xFF) << "a spot light never fills a point slot";
    EXPECT_EQ(sector.sceneIndex[1], 2);
    EXPECT_EQ(sector.sceneIndex[2], 1);
    EXPECT_EQ(Graphics::Viewport::spotSecCount, 2);
    EXPECT_EQ(Graphics::Viewport::pointDynCount, 1);

    // The next viewport's arrays start from empty slots.
    lights[2]->SetColor({0, 0, 0});
    BuildLightArrays();
    EXPECT_EQ(sector.sceneIndex[1], 0xFF);
    EXPECT_EQ(sector.sceneIndex[2], 1);
    EXPECT_EQ(cam.viewport.sectorSlotsFilled, 1);
}

TEST_F(LightSectors, TheSeventeenthSectorIsLeftOutAndADetachedOneLeavesNoGap)
{
    std::vector<std::unique_ptr<TestSector>> sectors;
    for (int i = 0; i < Graphics::LightSectorManager::kMaxData + 1; ++i)
        sectors.push_back(std::make_unique<TestSector>(std::vector<Math::Vector4>{{float(i), 0, 0, 1}},
                                                       std::vector<Math::Vector4>{}));
    EXPECT_EQ(Graphics::g_lightSectorManager.dataCount, Graphics::LightSectorManager::kMaxData);
    AddLight({16, 0, 0}, 1, {1, 1, 1});
    BuildLightArrays();
    EXPECT_EQ(sectors[16]->sceneIndex[0], 0xFF) << "the seventeenth sector is not listed";

    sectors[3].reset();
    EXPECT_EQ(Graphics::g_lightSectorManager.dataCount, Graphics::LightSectorManager::kMaxData - 1);
    EXPECT_EQ(Graphics::g_lightSectorManager.dataList[3], &sectors[15]->data) << "the last one moves up";
    sectors.clear();
    EXPECT_EQ(Graphics::g_lightSectorManager.dataCount, 0) << "detaching an unlisted sector changes nothing";
}

} // namespace
