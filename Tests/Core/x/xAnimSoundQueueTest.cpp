// The queue of animation sounds: sets and packages unregister theirs, a full
// queue unregisters the oldest sound before its entry is reused, and scene exit
// stops every queued sound.
#include "Core/x/xAnimEffects.h"
#include "Schema/Sext/Animation.h"
#include "Tests/fixtures/SoundWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AnimSoundQueue, AFullQueueUnregistersTheOldestSoundBeforeReusingItsEntry)
{
    Fixtures::SoundWorld sound;
    const Sext::AnimationSet* set = reinterpret_cast<const Sext::AnimationSet*>(0x1000);
    const Sext::AnimPackage* package = reinterpret_cast<const Sext::AnimPackage*>(0x2000);
    const int before = AnimSetup::SAQueueCount();
    ASSERT_EQ(before, 0) << "every test leaves the queue empty";
    // Sounds of the looping "hum" (top group 0, event 2), set up as sets set
    // theirs up (registered).
    std::vector<zSoundAssetMultiple> assets(AnimSetup::kSAQueueSize + 2);
    const be<int32_t>* path = sound.Path({0, 2});
    for (size_t i = 0; i < assets.size(); ++i)
    {
        ASSERT_NE(assets[i].Init("OBJTs.fdp", path, false), nullptr) << "sound " << i;
        AnimSetup::AddToSAQueue({i % 2 ? nullptr : set, i % 2 ? package : nullptr, &assets[i]});
    }

    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize);
    for (size_t i = 0; i < assets.size(); ++i)
        EXPECT_EQ(zSoundAsset_Find(&assets[i]), i >= 2) << "sound " << i << ": the two oldest left the registry";

    // Scene exit stops what the queued sounds play.
    for (size_t i : {size_t(2), assets.size() / 2, assets.size() - 1})
    {
        ASSERT_NE(assets[i].Play(7, nullptr, 0xFFFFFFFFu), nullptr) << "sound " << i;
        EXPECT_TRUE(assets[i].GetEvent(7) && assets[i].IsPlaying());
    }
    AnimationSoundsSceneExit();
    for (size_t i : {size_t(2), assets.size() / 2, assets.size() - 1})
        EXPECT_EQ(assets[i].GetEvent(7), nullptr) << "sound " << i << " stopped";

    // Each maker takes its own sounds away, once each.
    AnimSetup::UnregisterAnimSounds(package);
    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize / 2);
    AnimSetup::UnregisterAnimSounds(static_cast<const Sext::AnimationSet*>(nullptr));
    AnimSetup::UnregisterAnimSounds(static_cast<const Sext::AnimPackage*>(nullptr));
    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize / 2) << "null makers own nothing";
    AnimSetup::UnregisterAnimSounds(set);
    EXPECT_EQ(AnimSetup::SAQueueCount(), 0);
    for (size_t i = 0; i < assets.size(); ++i)
        EXPECT_FALSE(zSoundAsset_Find(&assets[i])) << "sound " << i;
}

} // namespace
