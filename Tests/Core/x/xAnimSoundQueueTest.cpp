// The queue of animation sounds: sets and packages unregister theirs, a full
// queue unregisters the oldest sound before its entry is reused, and scene exit
// stops every queued sound.
#include "Core/x/xAnimEffects.h"
#include "Schema/Sext/Animation.h"
#include "Tests/Core/x/CountingSounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AnimSoundQueue, AFullQueueUnregistersTheOldestSoundBeforeReusingItsEntry)
{
    CountingSounds sounds;
    const Sext::AnimationSet* set = reinterpret_cast<const Sext::AnimationSet*>(0x1000);
    const Sext::AnimPackage* package = reinterpret_cast<const Sext::AnimPackage*>(0x2000);
    const int before = AnimSetup::SAQueueCount();
    ASSERT_EQ(before, 0) << "every test leaves the queue empty";
    std::vector<zSoundAssetMultiple> assets(AnimSetup::kSAQueueSize + 2);
    for (size_t i = 0; i < assets.size(); ++i)
    {
        assets[i].initialized = true; // as a set-up sound is
        AnimSetup::AddToSAQueue({i % 2 ? nullptr : set, i % 2 ? package : nullptr, &assets[i]});
    }

    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize);
    for (size_t i = 0; i < assets.size(); ++i)
        EXPECT_EQ(sounds.unregistered[&assets[i]], i < 2 ? 1 : 0) << "sound " << i;

    AnimationSoundsSceneExit();
    for (size_t i = 0; i < assets.size(); ++i)
        EXPECT_EQ(sounds.stopped[&assets[i]], i < 2 ? 0 : 1) << "sound " << i;

    // Each maker takes its own sounds away, once each.
    AnimSetup::UnregisterAnimSounds(package);
    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize / 2);
    AnimSetup::UnregisterAnimSounds(static_cast<const Sext::AnimationSet*>(nullptr));
    AnimSetup::UnregisterAnimSounds(static_cast<const Sext::AnimPackage*>(nullptr));
    EXPECT_EQ(AnimSetup::SAQueueCount(), AnimSetup::kSAQueueSize / 2) << "null makers own nothing";
    AnimSetup::UnregisterAnimSounds(set);
    EXPECT_EQ(AnimSetup::SAQueueCount(), 0);
    for (size_t i = 0; i < assets.size(); ++i)
        EXPECT_EQ(sounds.unregistered[&assets[i]], 1) << "sound " << i;
}

} // namespace
