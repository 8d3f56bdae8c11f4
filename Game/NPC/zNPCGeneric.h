// Generic NPCs, standing in for the enemies until they are built: each
// NPCGeneric record becomes an NPC with a body (its character's model and the
// character controller its template asks for), a perception with every player
// as a target and, when its record places it on a wall net, a single steering;
// it runs its template's behaviour set. A stand-in of the NPC manager module drives
// them: at the scene's set-up it makes each NPC's template, body, steering and
// behaviour client and starts the behaviour, then updates them once a frame,
// puts the NPC back and restarts its behaviour at the scene's reset and lets
// everything go at the scene's exit; events sent to an NPC (or its body) go to
// its client. The enemies replace this file.
#pragma once

#include "Game/NPC/zNPCBase.h"

#include <cstdint>

namespace Sext {
struct NPCGeneric;
}

class zNPCGeneric final : public zNPCBase
{
public:
    static constexpr uint32_t kType = 240; // "NPCGeneric"

    explicit zNPCGeneric(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    // The body goes with the NPC when the scene's exit did not take it.
    ~zNPCGeneric() override;

    // Makes the template and the body, and the behaviour client when the
    // template names a behaviour set.
    void SceneSetup();
    // The body back where the record places it, then the client's Reset and
    // StartBehavior: the tree starts again from its root.
    void ResetBehaviour();
    // The body's pre-update, the behaviour, the body's post-update (which moves
    // it by its velocity when nothing else did).
    void Update(float dt) override;
    // The client exits and is dropped (its memory goes with the scene); the body
    // is detached and destroyed.
    void SceneExit();

    const Sext::NPCGeneric* asset = nullptr;

private:
    void MakeBody();
    void ReleaseBody();
    // The steering and perception made and attached, the body enabled; then the
    // other way round.
    void ActivateNPC();
    void DeactivateNPC();
};

// Puts the stand-in NPC manager in the game modules' NPC-manager place; its
// removal takes it out again.
void zNPCInstallStandIn();
void zNPCRemoveStandIn();
