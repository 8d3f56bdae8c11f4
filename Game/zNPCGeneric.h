// Generic NPCs as far as their behaviour goes, standing in for the enemies until
// they are built: each NPCGeneric record becomes an object that runs its
// template's behaviour set and nothing else (no body, model, steering,
// perception or combat). A stand-in of the NPC manager module drives them: at
// the scene's set-up it makes each NPC's behaviour client and starts it, then
// updates it once a frame, restarts it at the scene's reset and exits it at the
// scene's exit; events sent to an NPC go to its client. The enemies replace
// this file.
#pragma once

#include "Game/zNPCBase.h"

#include <cstdint>

namespace Sext {
struct NPCGeneric;
}

class zNPCGeneric final : public zNPCBase
{
public:
    static constexpr uint32_t kType = 240; // "NPCGeneric"

    explicit zNPCGeneric(World::EntityHandleBase* handle) : zNPCBase(handle) {}

    // Makes the behaviour client when the NPC's template names a behaviour set.
    void SceneSetup();
    // The client's Reset, then StartBehavior: the tree starts again from its root.
    void ResetBehaviour();
    void Update(float dt);
    // The client exits and is dropped (its memory goes with the scene).
    void SceneExit();

    const Sext::NPCGeneric* asset = nullptr;
};

// Puts the stand-in NPC manager in the game modules' NPC-manager place; its
// removal takes it out again.
void zNPCInstallStandIn();
void zNPCRemoveStandIn();
