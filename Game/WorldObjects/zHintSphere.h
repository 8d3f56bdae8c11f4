// Hint spheres (type HintSphere, "Sound Dialog"): placed regions that speak
// hints while a player lingers in them. After a first wait the first level of
// hint lines plays; a level repeats a set number of times with a pause between
// plays, then the next level starts, and after the last the sphere retires.
// Each line has variants per playable character, and the character who speaks
// it moves its jaw while it plays. Only one sphere speaks at a time
// (zHintSphere_Update): the speaking one finishes unless a sphere of higher
// priority that may interrupt has a player inside and the speaking one is not
// protected.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>
#include <memory>

class zPlayer;
namespace Sext {
struct EventAny;
struct zHintSphereAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

// One hint line: a sound with the seconds to wait before it starts, its level
// and the player index of the character whose variant it is.
class zHintSoundAsset : public zSoundAsset
{
public:
    bool Equal(int lineLevel, int linePlayer) const { return hintLevel == lineLevel && player == linePlayer; }
    // The player index of the character that speaks the line: the integer
    // property "CHAR" of its audio event names a player by ePlayerName 0 to
    // 3. -1 for another value, a character not in the game, no event, or a
    // sound system shutting down.
    int GetSpeakingPlayerIndex() const;

    float Delay = 0.0f;
    int hintLevel = 0; // 1-based (the sound's own `level` is another thing)
    int player = -1; // -1: the line's character is not in the game
    int element = 0; // 1-based place in its line set
};

// The sequencer of one sphere's lines: plays the lines of one level and one
// player's variant in order, each after its delay, and moves the speaker's jaw.
class zHintSoundSourceManager
{
public:
    static constexpr int kPlayerSlots = 4;

    // Every line of every level, in level, line-set and line order.
    void Init(Sext::zHintSphereAsset* hintAsset);
    void Play(int level, int playerIndex);
    // True while the sequence goes on.
    bool Update(float dt);
    void Stop();
    // The line's event is loading, playing or sounding.
    bool HintIsPlaying(const zHintSoundAsset* line) const;
    // The player index of the character of a line set's kind (1 the hero, 2
    // the villain player, 4 and 5 two further characters); -1 otherwise or
    // when that character is not in the game.
    static int getPlayerIndex(unsigned char kind);
    // Every line stopped and taken out of the sound registry.
    void SceneExit();
    // The player index speaking (the first slot with a line), -1 when none.
    int SpeakingPlayer() const;

    Sext::zHintSphereAsset* asset = nullptr;
    std::unique_ptr<zHintSoundAsset[]> soundAssetList;
    int soundAssetCount = 0;
    bool isPlaying = false;
    float timer = 0.0f;
    int nowLevel = 0;
    int nowPlayer = 0;
    int nowPlaying = -1; // the next line to start
    int nextToPlay = -1; // the line started last
    zHintSoundAsset* playerActiveSound[kPlayerSlots] = {};

private:
    void StopJaw(int playerIndex);
};

class zHintSphere : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 170;

    enum HintType : uint32_t
    {
        eSphere = 0,
        eBox = 1,
        eAttach = 2,
    };

    explicit zHintSphere(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zHintSphereAsset* asset);
    void Init(Sext::zHintSphereAsset* hintAsset);
    void Setup();
    void Reset();
    void DebugReset();
    void SceneExit();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void ResetTimer();
    // Starts the sphere over when sound effects are on, hints may play, it is
    // enabled and it has not begun (or has finished).
    void Rewind();
    void Play();
    // Whether `pos` lies inside; `distance` gets the squared distance to the
    // centre (999999 when outside or disabled).
    bool inRange(const xVec3* pos, float* distance) const;
    // The timeout, and whether a player is inside (and the nearest one).
    void UpdateParseOne(float dt);
    // The hint sequence: waits, levels, repeats and the end.
    void UpdateParseTwo(float dt);
    void DumpState(System::JsonWriter& json) const override;

    // Once a frame: which sphere speaks.
    static void zHintSphere_Update(float dt);

    // Hint spheres may speak (the players' event handling clears and sets it).
    static inline bool AllowHintspherePlay = true;

    Sext::zHintSphereAsset* asset = nullptr;
    zHintSoundSourceManager soundSource;
    float insideTimer = 0.0f;
    float timeoutTimer = 0.0f;
    int currentLevel = 0; // 1-based; 0 before the first play
    int currentRepeat = 0;
    bool isFirstPlay = true;
    bool isFinish = false;
    bool isActive = false;
    bool isPlayerIn = false;
    zPlayer* nearestPlayer = nullptr;

private:
    void Finish();
    // The last level is current and its repeats are used up (a negative
    // count counts as used up).
    bool LastLevelDone() const;
    int LevelCount() const;
    int LevelRepeat(int level) const;
    float LevelDelay(int level) const;
};
