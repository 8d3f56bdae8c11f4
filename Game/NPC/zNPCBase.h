// The NPC model: the base every NPC derives from (its parts, its status bits,
// where it is, its children for swarms), the records of damage taken and dealt,
// and the one entry through which damage reaches an NPC.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCComponent.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class xEnt;
class zNPCBTClient;
class zNPCCombat;
class zNPCEntity;
class zNPCPerception;
class zNPCQuickTimeCombat;
class zNPCSteering;
class zNPCTemplate;
struct zCombatDamageInfo;
namespace Sext {
struct CharacterAssets;
}
// Where a hit lands; the combat system defines its values.
enum zHitTarget : int32_t;

enum eNPCHitReaction : int32_t
{
    eNPCHitReaction_Unknown = 0,
    eNPCHitReaction_Block = 1,
    eNPCHitReaction_Ignore = 2,
    eNPCHitReaction_Damage = 3,
    eNPCHitReaction_InstaDeath = 4,
};

// A hit the NPC took, as its combat component judged it.
struct zNPCGetsDamageInfo
{
    uint32_t flags = 0; // 0x01 the hit carried a knock-back
    xBase* from = nullptr;
    zNPCEntity* npcEntity = nullptr;
    float damageHP = 0.0f;    // the hit's damage before multipliers
    float remainingHP = 0.0f; // hit points after the hit
    Sext::eHitSource hitSource{};
    zHitTarget hitTarget{};
    eNPCHitReaction hitReaction = eNPCHitReaction_Unknown;
    xVec3 knockback{};
};

// A hit the NPC dealt.
struct zNPCGivesDamageInfo
{
    xEnt* toEnt = nullptr; // the victim
    zNPCEntity* npcEntity = nullptr;
    float damageHP = 0.0f;
    Sext::eHitSource hitSource{};
    zHitTarget hitTarget{};
};

class zNPCBase : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 57; // "NPC_Base"

    explicit zNPCBase(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}

    // The NPC's own update, run by BaseUpdate; nothing by default.
    virtual void Update(float /*dt*/) {}
    // Update, with "Killed" sent to the body afterwards when the NPC died during
    // it (unless quietly).
    void BaseUpdate(float dt);

    // The body's model position; without a body (or its model) the position
    // the NPC's status last kept.
    void GetPosition(xVec3& position) const;

    // A swarm's member bodies; a single NPC has none.
    virtual int GetNumberOfChildren() const { return 0; }
    virtual zNPCEntity* GetChild(int /*index*/) { return nullptr; }
    virtual zNPCEntity** GetChildren() { return nullptr; }
    virtual const zNPCEntity* const* GetChildren() const { return nullptr; }

    // Hooks behind the damage entries below; nothing by default. (A class that
    // overrides one brings the entry of the same name back with a using.)
    virtual void NPCGetsDamage(const zNPCGetsDamageInfo& /*info*/) {}
    virtual void NPCGivesDamage(const zNPCGivesDamageInfo& /*info*/) {}

    // The one entry of damage into the NPC, with its body as `npcEntity`: the
    // combat component judges the hit (without one the hit counts, reaction
    // Unknown, 0 hit points left); a counted hit goes to NPCGetsDamage, and an
    // NPC whose combat component then reports dead is killed.
    void GiveNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info);
    // Fills `out` and answers whether the hit counts.
    bool HandleNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info, zNPCGetsDamageInfo* out);
    // The NPC dealt `info` to `target`: its record goes to the hook above.
    void NPCGivesDamage(xEnt* npcEntity, xEnt* target, const zCombatDamageInfo& info);

    // Ends the NPC's life: "Killed" goes to its body at once, or after its
    // update when it is updating; nothing when it is dead already (only the
    // quiet wish is kept). A quiet kill sends nothing.
    void Kill(bool quiet);
    // Out of the level: neither alive nor present.
    void Remove()
    {
        alive = false;
        present = false;
    }

    const Sext::NPCAsset* npcAsset = nullptr; // read in place
    zNPCStatus npcStatus;

    // Status bits.
    bool puppetMode : 1 = false; // the AI is off
    bool alive : 1 = false;
    bool present : 1 = false;
    bool activated : 1 = false; // the components exist
    bool spawned : 1 = false;
    bool paused : 1 = false;
    bool quietKill : 1 = false;
    bool updating : 1 = false; // inside the NPC's own update
    bool flying : 1 = false;

    zNPCTemplate* npcTemplate = nullptr;
    zNPCBTClient* btClient = nullptr; // null when the NPC has no behaviour set
    zNPCEntity* npcEntity = nullptr;  // the body
    zNPCSteering* npcSteering = nullptr;
    zNPCPerception* npcPerception = nullptr;
    zNPCCombat* npcCombat = nullptr; // may be null
    zNPCQuickTimeCombat* npcQuickTimeCombat = nullptr;
};

// The NPC's character: the one its asset names, or its template's when the
// asset names none; null when that is not loaded.
const Sext::CharacterAssets* zNPCAsset_GetCharacterAsset(const Sext::NPCAsset* asset);

namespace zNPC {
// True when the object's type is the NPC base type or derives from it.
bool IsNPCBase(const xBase* object);
} // namespace zNPC
