// Generic NPCs: almost every enemy is one, its look, collision and movement from
// its records and its behaviour from its template's behaviour set. The registry
// makes them (types "NPCGeneric" and, as zNPCQXGeneric, "QXGeneric") and the NPC
// manager drives them. Until the NPC body is built, a generic NPC's body is the
// earlier one: its character's model and the character controller its template
// asks for; a single steering only when its record places it on a wall net
// (nothing would hold up one off a net); a perception with every player as a
// target; and its template's behaviour through the behaviour manager.
#pragma once

#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombatParams.h"
#include "Game/NPC/zNPCType.h"

#include <cstdint>

namespace Sext {
struct NPCGeneric;
}

class zNPCGeneric : public zNPCBase
{
public:
    static constexpr uint32_t kType = 240; // "NPCGeneric"

    // The generic NPCs' type: a body, the behaviour manager and a perception.
    class Type : public zNPCType
    {
    public:
        void InitTypeParameters() override;
    };

    // The reactions of generic NPCs' combat to the two hit sources.
    static const zNPCHitReactionTable sNPCGenericHitReactionTable[2];

    explicit zNPCGeneric(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    // A loaded NPC whose uninitialisation did not run gives its template back.
    ~zNPCGeneric() override;

    // The template from the factory (with the generic reaction table) and the
    // body's model and template.
    void Initialize(const zNPCStatus* status) override;
    // The behaviour client, when the template names a behaviour set.
    void SceneSetup() override;
    // Every player a perception target; a single steering for an NPC on a net.
    bool Activate(const zNPCStatus* status) override;
    // The client exits; the template goes back to the factory.
    void Uninitialize(zNPCStatus* status) override;
    void Render() override;
    // The pre-update pass, the behaviour, the post-update pass.
    void Update(float dt) override;

    // The record as a generic NPC's (read in place).
    const Sext::NPCGeneric* GenericAsset() const;
};

// A generic NPC of the other game's type: nothing added.
class zNPCQXGeneric final : public zNPCGeneric
{
public:
    static constexpr uint32_t kType = 241; // "QXGeneric"

    using zNPCGeneric::zNPCGeneric;
};
