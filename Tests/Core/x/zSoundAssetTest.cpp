// Sound assets and physics sound sets over a recording sound system: what a
// bank source sets up, what reaches the sound system and what never does.
#include "Core/x/xMemMgr.h"
#include "Core/x/zSoundAsset.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zSoundAssetTest {

using Fixtures::RecordBlob;
using nlohmann::json;

// Knows the banks named "bank" and records every call as text.
class RecordingSounds : public zSoundAssetSystem
{
public:
    RecordingSounds() { zSetSoundAssetSystem(this); }
    ~RecordingSounds() override { zSetSoundAssetSystem(nullptr); }

    bool Setup(zSoundAssetMultiple* a) override
    {
        calls.push_back("setup " + std::string(a->sourceName));
        return std::string(a->sourceName) == "bank";
    }
    uint32_t Play(zSoundAssetMultiple*, uint64_t owner, const xVec3* at, uint32_t variant) override
    {
        calls.push_back("play " + std::to_string(owner) + " " + std::to_string(variant) + (at ? " at" : ""));
        return 7;
    }
    void SetVolume(uint32_t, float) override { calls.push_back("volume"); }
    void Stop(zSoundAssetMultiple*, uint64_t owner) override { calls.push_back("stop " + std::to_string(owner)); }
    void KeyOff(zSoundAssetMultiple*, uint64_t owner) override { calls.push_back("keyoff " + std::to_string(owner)); }
    void StopAll(zSoundAssetMultiple*) override { calls.push_back("stopall"); }
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple*) override { calls.push_back("unregister"); }

    std::vector<std::string> calls;
};

// A physics data record with the three given sources, fixed in place.
struct PhysicsSounds
{
    explicit PhysicsSounds(const json& sounds) : blob("PhysicsDataStruct", {{"SoundsPhysics", sounds}})
    {
        std::string error;
        EXPECT_TRUE(blob.Fix("PhysicsDataStruct", &error)) << error;
    }
    Sext::PhysicsDataStruct& Data() { return blob.As<Sext::PhysicsDataStruct>(); }

    RecordBlob blob;
};

TEST(zSoundAssetMultiple, SetsUpOnlyANamedSourceWithAShortPathThatTheSoundSystemKnows)
{
    const struct
    {
        const char* what;
        json source;
        bool usable;
        bool asked; // the sound system was asked to resolve it
    } cases[] = {
        {"a known bank with a path", {{"sourceString", "bank"}, {"indices", {{"entries", {1, 2}}}}}, true, true},
        {"an unknown bank", {{"sourceString", "other"}, {"indices", {{"entries", {1}}}}}, false, true},
        {"no path", {{"sourceString", "bank"}}, false, false},
        {"an empty path", {{"sourceString", "bank"}, {"indices", {{"entries", json::array()}}}}, false, false},
        {"an empty name", {{"sourceString", ""}, {"indices", {{"entries", {1}}}}}, false, false},
        {"a path longer than kept",
         {{"sourceString", "bank"}, {"indices", {{"entries", {1, 2, 3, 4, 5, 6, 7, 8, 9}}}}},
         false,
         false},
    };
    for (const auto& c : cases)
    {
        RecordingSounds sounds;
        PhysicsSounds record(json{{"SoundHit", c.source}});
        zSoundAssetMultiple asset;
        EXPECT_EQ(asset.Setup(record.Data().SoundsPhysics.SoundHit), c.usable) << c.what;
        EXPECT_EQ(asset.IsInitialized(), c.usable) << c.what;
        EXPECT_EQ(!sounds.calls.empty(), c.asked) << c.what;

        // An unusable asset never reaches the sound system.
        sounds.calls.clear();
        EXPECT_EQ(asset.Play(5, nullptr, 0xFFFFFFFF), c.usable ? 7u : 0u) << c.what;
        asset.Stop(5);
        asset.KeyOff(5);
        asset.StopAll();
        zSoundAsset_Unregister(&asset);
        const std::vector<std::string> used = {"play 5 4294967295", "stop 5", "keyoff 5", "stopall", "unregister"};
        EXPECT_EQ(sounds.calls, c.usable ? used : std::vector<std::string>{}) << c.what;
    }
    zSoundAsset_Unregister(nullptr);
}

TEST(zSoundAssetMultiple, IsSurfaceDependentWhenTheLastPathEntryCarriesTheFlag)
{
    RecordingSounds sounds;
    const struct
    {
        std::vector<int32_t> path;
        bool dependent;
    } cases[] = {
        {{3, zSoundAssetMultiple::kSurfaceDependent | 4}, true},
        {{zSoundAssetMultiple::kSurfaceDependent | 3, 4}, false},
        {{2}, false},
    };
    for (const auto& c : cases)
    {
        PhysicsSounds record(json{{"SoundHit", {{"sourceString", "bank"}, {"indices", {{"entries", c.path}}}}}});
        zSoundAssetMultiple asset;
        ASSERT_TRUE(asset.Setup(record.Data().SoundsPhysics.SoundHit));
        EXPECT_EQ(asset.IsSurfaceDependent(), c.dependent) << c.path.size();
        EXPECT_EQ(asset.eventPathCount, static_cast<int32_t>(c.path.size()));
        EXPECT_EQ(asset.eventPath[c.path.size() - 1], c.path.back());
    }
    EXPECT_FALSE(zSoundAssetMultiple{}.IsSurfaceDependent()) << "an empty asset has no path";
}

class PhysicsSoundSet : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        zSoundSourcesPhysics::InitMemory();
    }
    void TearDown() override
    {
        zSoundSourcesPhysics::DeInitInstances();
        xMemLevelTest::TearDown();
    }
};

TEST_F(PhysicsSoundSet, HoldsASoundForEachNamedSourceAndStopsThemForItsOwner)
{
    RecordingSounds sounds;
    PhysicsSounds record(json{{"SoundHit", {{"sourceString", "bank"}, {"indices", {{"entries", {1}}}}}},
                          {"SoundScrape", {{"sourceString", ""}}},
                          {"SoundRoll", {{"sourceString", "other"}, {"indices", {{"entries", {2}}}}}}});
    zSoundSourcesPhysics set;
    zSoundSourcesPhysics::Init(set, record.Data().SoundsPhysics, 0x42);
    ASSERT_NE(set.m_soundHit, nullptr);
    EXPECT_EQ(set.m_soundScrape, nullptr) << "a source with an empty name gets no sound";
    ASSERT_NE(set.m_soundRoll, nullptr) << "a named source gets its record even when the bank is unknown";
    EXPECT_FALSE(set.m_soundRoll->IsInitialized());
    EXPECT_EQ(set.m_soundPhysicsData, &record.Data().SoundsPhysics.PhysicsData);
    EXPECT_EQ(set.m_owner, 0x42u);
    EXPECT_TRUE(set.IsInitialized());

    sounds.calls.clear();
    set.StopAll();
    EXPECT_EQ(sounds.calls, std::vector<std::string>{"stop 66"}) << "only the usable hit sound reaches the system";

    set.Clear();
    EXPECT_EQ(set.m_soundHit, nullptr);
    EXPECT_EQ(set.m_soundRoll, nullptr);
    EXPECT_FALSE(set.IsInitialized());
}

TEST_F(PhysicsSoundSet, IsNotInitialisedWhenNoSoundCouldBeSetUp)
{
    RecordingSounds sounds;
    PhysicsSounds record(json{{"SoundHit", {{"sourceString", "other"}, {"indices", {{"entries", {1}}}}}}});
    zSoundSourcesPhysics set;
    zSoundSourcesPhysics::Init(set, record.Data().SoundsPhysics, 1);
    EXPECT_NE(set.m_soundHit, nullptr);
    EXPECT_FALSE(set.IsInitialized());
}

TEST_F(PhysicsSoundSet, SetsNamingTheSameSoundShareItsRecord)
{
    RecordingSounds sounds;
    auto source = [](const char* name, std::vector<int> path, bool streamed) {
        return json{{"sourceString", name}, {"streamed", streamed}, {"indices", {{"entries", path}}}};
    };
    PhysicsSounds first(json{{"SoundHit", source("bank", {1, 2}, false)}});
    zSoundSourcesPhysics owner;
    zSoundSourcesPhysics::Init(owner, first.Data().SoundsPhysics, 1);
    ASSERT_NE(owner.m_soundHit, nullptr);
    const struct
    {
        const char* what;
        json hit;
        bool shared;
    } cases[] = {
        {"the same name, path and streaming", source("bank", {1, 2}, false), true},
        {"another index", source("bank", {1, 3}, false), false},
        {"a shorter path", source("bank", {1}, false), false},
        {"streamed", source("bank", {1, 2}, true), false},
        {"another bank", source("other", {1, 2}, false), false},
    };
    std::vector<std::unique_ptr<PhysicsSounds>> records; // the records a scene's sounds name outlive them
    for (const auto& c : cases)
    {
        records.push_back(std::make_unique<PhysicsSounds>(json{{"SoundHit", c.hit}}));
        zSoundSourcesPhysics set;
        const int before = zSoundSourcesPhysics::SlotsInUse();
        zSoundSourcesPhysics::Init(set, records.back()->Data().SoundsPhysics, 2);
        ASSERT_NE(set.m_soundHit, nullptr) << c.what;
        EXPECT_EQ(set.m_soundHit == owner.m_soundHit, c.shared) << c.what;
        EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), before + (c.shared ? 0 : 1)) << c.what;
        EXPECT_EQ(set.m_owner, 2u) << c.what << ": each set plays for its own owner";
    }
}

TEST_F(PhysicsSoundSet, TheSceneHasThirtyTwoRecordsAndItsExitStopsAndReleasesThem)
{
    RecordingSounds sounds;
    // 16 sets of two sounds that no other set names.
    std::vector<std::unique_ptr<PhysicsSounds>> records;
    std::vector<zSoundSourcesPhysics> sets(16);
    for (size_t i = 0; i < sets.size(); ++i)
    {
        records.push_back(std::make_unique<PhysicsSounds>(
            json{{"SoundHit", {{"sourceString", "bank"}, {"indices", {{"entries", {int(i)}}}}}},
                 {"SoundRoll", {{"sourceString", "other"}, {"indices", {{"entries", {int(i)}}}}}}}));
        zSoundSourcesPhysics::Init(sets[i], records.back()->Data().SoundsPhysics, i);
    }
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), zSoundSourcesPhysics::kSceneSlots);
    PhysicsSounds record(json{{"SoundHit", {{"sourceString", "bank"}, {"indices", {{"entries", {99}}}}}}});
    zSoundSourcesPhysics full;
    zSoundSourcesPhysics::Init(full, record.Data().SoundsPhysics, 99);
    EXPECT_EQ(full.m_soundHit, nullptr) << "no record is left";
    EXPECT_FALSE(full.IsInitialized());
    EXPECT_NE(sets[15].m_soundHit, sets[14].m_soundHit) << "each sound has its own record";
    zSoundSourcesPhysics sharing;
    zSoundSourcesPhysics::Init(sharing, records[3]->Data().SoundsPhysics, 98);
    EXPECT_EQ(sharing.m_soundHit, sets[3].m_soundHit) << "a full scene still shares the sounds it has";

    // The exit: each usable sound stopped and unregistered, the others untouched.
    sounds.calls.clear();
    zSoundSourcesPhysics::DeInitInstances();
    std::vector<std::string> expected;
    for (size_t i = 0; i < sets.size(); ++i)
        expected.insert(expected.end(), {"stopall", "unregister"});
    EXPECT_EQ(sounds.calls, expected);
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 0);

    // Without the scene's records no sound is made; the next scene has all again.
    zSoundSourcesPhysics none;
    zSoundSourcesPhysics::Init(none, record.Data().SoundsPhysics, 1);
    EXPECT_EQ(none.m_soundHit, nullptr);
    zSoundSourcesPhysics::InitMemory();
    zSoundSourcesPhysics::Init(none, record.Data().SoundsPhysics, 1);
    ASSERT_NE(none.m_soundHit, nullptr);
    EXPECT_TRUE(none.m_soundHit->IsInitialized());
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 1);
}

TEST(zSoundAssetSystem, TheStandInAnswersUntilASystemIsInstalledAndAfterItLeaves)
{
    EXPECT_TRUE(zSoundAssetsAreStandIn());
    {
        RecordingSounds sounds;
        EXPECT_FALSE(zSoundAssetsAreStandIn());
        EXPECT_EQ(&zSoundAssets(), &sounds);
    }
    EXPECT_TRUE(zSoundAssetsAreStandIn());
    PhysicsSounds record(json{{"SoundHit", {{"sourceString", "bank"}, {"indices", {{"entries", {1}}}}}}});
    zSoundAssetMultiple asset;
    EXPECT_FALSE(asset.Setup(record.Data().SoundsPhysics.SoundHit)) << "the stand-in resolves nothing";
}

} // namespace zSoundAssetTest
