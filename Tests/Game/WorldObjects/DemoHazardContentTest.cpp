// The demo level's animated hazards as qxpack writes them from
// Content/demo/demo.json, read back from the level's pack: the course hammer
// (strike distance 3, wait 2, on from the start) and the yard spinner (wait 2,
// three cycles an attack), each with its model and an animation set of its
// kind whose animations are the named states of the kind's table ("Hammer",
// "Spinner"), each a combined animation blob written from the hazards' glTF
// files (Content/demo/hazards).
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Animation.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace DemoHazardContentTest {
namespace {

// The block of the level's blobs that holds them.
constexpr uint64_t kFirst = 0x000000010000EB00, kEnd = 0x000000010000EC00;
constexpr uint32_t kHammerSetType = 35, kSpinnerSetType = 36;

class DemoHazardContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(std::filesystem::path(Fixtures::DemoRootPath()) / "packs/level01.pak", std::ios::binary);
        ASSERT_TRUE(in) << "the level's pack";
        Fixtures::PackReader pack(Fixtures::Buffer(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(pack.Open());
        const auto blobs = pack.Parcel("level01", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
        ASSERT_TRUE(blobs.has_value()) << "the level's domain and its parcel";
        for (const Fixtures::ReadBlob& blob : *blobs)
        {
            typeOf[blob.uid] = blob.typeId;
            if (blob.uid >= kFirst && blob.uid < kEnd)
                world.RegisterBytes(blob.uid, static_cast<uint32_t>(blob.typeId), blob.data);
        }
    }

    template <class R>
    static std::vector<const R*> Records(const char* type)
    {
        std::vector<const R*> records;
        for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
            if (int(handle.typeID) == Util::RTTID_FindName(type) && handle.blobUID >= kFirst && handle.blobUID < kEnd)
                records.push_back(static_cast<const R*>(handle.BlobData()));
        return records;
    }

    // The set's animation names, each checked to play one combined animation
    // blob of the level.
    std::vector<std::string> Animations(uint64_t setUid, uint32_t setType)
    {
        std::vector<std::string> names;
        const auto* set = static_cast<const Sext::AnimationSet*>(
            World::GetEntityManager()->FindAssetOfType(setUid, Util::RTTID_FindName("AnimationSet")));
        if (!set)
        {
            ADD_FAILURE() << "no animation set " << std::hex << setUid;
            return names;
        }
        EXPECT_EQ(set->AnimSetType.get(), setType);
        for (uint32_t i = 0; i < set->Animations.size(); ++i)
        {
            const auto& animation = set->Animations[i];
            names.emplace_back(animation.Name.Get() ? animation.Name.Get() : "");
            const auto found = typeOf.find(animation.Blobs[0].Get());
            EXPECT_TRUE(found != typeOf.end() && found->second == int32_t(xStrHash("ComboAnimBlob")))
                << names.back() << " plays a combined animation of the level";
        }
        return names;
    }

    Fixtures::LogicWorld world;
    std::map<uint64_t, int32_t> typeOf;
};

TEST_F(DemoHazardContent, TheHammerStrikesThreeUnitsEveryTwoSecondsThroughTheHammerTablesStates)
{
    const auto hammers = Records<Sext::zHammerAsset>("Hammer");
    ASSERT_EQ(hammers.size(), 1u);
    const Sext::zHammerAsset& hammer = *hammers[0];
    EXPECT_FLOAT_EQ(hammer.strikeDistance.get(), 3.0f);
    EXPECT_FLOAT_EQ(hammer.waitTime.get(), 2.0f);
    EXPECT_TRUE(hammer.startOn.get());
    EXPECT_NE(hammer.rpmAsset.modelInstance.modelPrototypeID.Get(), 0u);
    EXPECT_EQ(Animations(hammer.AnimationSetID.Get(), kHammerSetType),
              (std::vector<std::string>{"HammerUp", "HammerStriking", "HammerImpact", "HammerRecoil"}));
}

TEST_F(DemoHazardContent, TheSpinnerWaitsTwoSecondsAndSpinsThreeCyclesThroughTheSpinnerTablesStates)
{
    const auto spinners = Records<Sext::zSpinnerAsset>("Spinner");
    ASSERT_EQ(spinners.size(), 1u);
    const Sext::zSpinnerAsset& spinner = *spinners[0];
    EXPECT_FLOAT_EQ(spinner.waitTime.get(), 2.0f);
    EXPECT_EQ(spinner.numSpinCyclesPerAttack.get(), 3);
    EXPECT_NE(spinner.modelInstance.modelPrototypeID.Get(), 0u);
    EXPECT_EQ(Animations(spinner.AnimationSetID.Get(), kSpinnerSetType),
              (std::vector<std::string>{"Spinner_Idle", "Spinner_Spinning", "Spinner_Recover"}));
}

} // namespace
} // namespace DemoHazardContentTest
