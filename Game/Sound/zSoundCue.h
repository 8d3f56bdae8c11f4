// Music cues: a placed object that starts and ends one cue of the music
// system. Cues started on top of one another are kept on a stack of ten, so
// that ending the cue on top gives the music back to the one beneath.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

namespace Audio {
class MusicPrompt;
}
namespace Sext {
struct EventAny;
struct zSoundCueAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

class zSoundCue : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 59; // "SoundCue"
    static constexpr int kStackSize = 10;
    // Start and end this cue; the scene's start empties the stack.
    static constexpr uint32_t kEventCueStart = 0x6F18692D;
    static constexpr uint32_t kEventCueEnd = 0x5D2F4217;

    explicit zSoundCue(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zSoundCue() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundCueAsset* asset);
    void Init(Sext::zSoundCueAsset* record);
    void Setup();
    // The prompt ended when it plays, then the music system reset.
    void Reset();
    // The prompt ended and let go.
    void SceneExit();
    bool IsActive() const;
    // The first begin makes the cue's prompt (which begins it); later ones
    // begin that prompt again. Nothing while the music is switched off.
    void cueBegin();
    void cueEnd();
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // Up to kStackSize cues; a cue pushed on a full stack is not kept.
    static void pushStack(zSoundCue* cue);
    // The cue taken off: from the top, else its first place below (those
    // above move down); a cue not on the stack changes nothing.
    static void popStack(zSoundCue* cue);
    static int StackSize() { return stackTail; }
    static zSoundCue* StackAt(int i) { return i >= 0 && i < stackTail ? cueStack[i] : nullptr; }
    static void ClearStack() { stackTail = 0; }
    // The stack, bottom first: each cue's id, cue number and whether it plays.
    static void Dump(System::JsonWriter& json);

    Sext::zSoundCueAsset* asset = nullptr;
    Audio::MusicPrompt* musicPrompt = nullptr;

private:
    static zSoundCue* cueStack[kStackSize];
    static int stackTail;
};

// The scene's kind rows of cues: set-up and scene exit.
void zSoundCueInstallSceneKinds();
void zSoundCueRemoveSceneKinds();
