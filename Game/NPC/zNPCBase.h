// The NPC model: the base every NPC derives from. An NPC is a scene object that
// owns only pointers to its parts: its body (made at initialisation, kept for
// the scene) and its components (made from its type's creators at each
// activation, given back at each deactivation), its status bits, its level of
// detail and the chain of information nodes behaviour hangs on it. The NPC
// manager drives its life: load and initialise at creation, then activate,
// update, pause, resume and deactivate by level of detail, uninitialise at
// the scene's exit. Also the records of damage taken and dealt, and the one
// entry through which damage reaches an NPC.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCComponent.h"
#include "Game/NPC/zNPCInfoNode.h"
#include "Game/NPC/zNPCUpdateLOD.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class xEnt;
class xMovePoint;
class zNPCBTClientBase;
class zNPCCombat;
class zNPCEntity;
class zNPCGroupBase;
class zNPCLogic;
class zNPCPerception;
class zNPCQuickTimeCombat;
class zNPCSteering;
class zNPCTemplate;
class zNPCType;
struct zCombatDamageInfo;
namespace Sext {
struct CharacterAssets;
}
namespace World {
struct ModelInstanceAsset;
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

// Events of the NPCs without a name of their own in the program, by id.
enum : uint32_t
{
    eEventNPCReloadAsset = 0x389E01C0, // the asset again by the NPC's id, then a reset
    eEventNPCDriveAttach = 0x3FE52B13, // the body rides the driver the parameters name
    eEventNPCProjectileLaunched = 0x2D44415D,
    eEventNPCProjectileGone = 0x00C8A50E,
    eEventNPCDamageFlash = 0xD68B7CAD, // the body's damage-flash seconds
};

class zNPCBase : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 57; // "NPC_Base"
    static constexpr int kExtraModels = 2;

    explicit zNPCBase(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}
    // A loaded NPC that the scene's exit did not take apart gives back its
    // components, information nodes and body.
    ~zNPCBase() override;

    // The event function of every NPC (and of its body): the receiver's
    // SystemEvent. Answers 1 when the event was consumed.
    static int EventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    // --- What NPC classes override ---------------------------------------------

    // The event table; events it does not stop go to the components.
    virtual bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data);
    // Takes the type and the record; false (nothing else done) when the record
    // names no model.
    virtual bool Load(const zNPCType* type, Sext::NPCAsset* asset, unsigned int recordSize);
    // The positions the level of detail tests (at most zNPCUpdateLOD::kMaxPositions):
    // the body's model position, else the record's. Returns how many.
    virtual int GetNPCLODPositions(xVec3* positions);
    virtual bool CheckSceneSetupValidity() { return true; }
    // Once every object of the scene exists; nothing by default.
    virtual void SceneSetup() {}
    virtual bool IsAutoTargetable() const { return activated && alive; }
    // The body's model position, else the status's last position.
    virtual xVec3 GetPositionSound() const;
    // A swarm's member bodies; a single NPC has none.
    virtual int GetNumberOfChildren() const { return 0; }
    virtual zNPCEntity* GetChild(int /*index*/) { return nullptr; }
    virtual zNPCEntity** GetChildren() { return nullptr; }
    virtual const zNPCEntity* const* GetChildren() const { return nullptr; }
    // Hooks behind the damage entries below: the logic's, when there is one.
    // (A class that overrides one brings the entry of the same name back with
    // a using.)
    virtual void NPCGetsDamage(const zNPCGetsDamageInfo& info);
    virtual void NPCGivesDamage(const zNPCGivesDamageInfo& info);
    // The class's own parts of BaseReset, BaseInitialize, BaseActivate,
    // BaseDeactivate and BaseUninitialize; Activate answers whether it could.
    virtual void Reset() {}
    virtual void Initialize(const zNPCStatus* /*status*/) {}
    virtual bool Activate(const zNPCStatus* /*status*/) { return true; }
    virtual void DeactivateNPC(zNPCStatus* /*status*/) {}
    virtual void Uninitialize(zNPCStatus* /*status*/) {}
    virtual void Render() {}
    // The NPC's own update, run by BaseUpdate; nothing by default. Class
    // updates run the pre- and post-update passes around their work.
    virtual void Update(float /*dt*/) {}
    virtual void Paused() {}
    virtual void Resumed() {}

    // --- Life cycle, from the NPC manager ---------------------------------------

    // The body (when the type has one), the class's Initialize, the body
    // attached, the level of detail from the record. Nothing for an NPC whose
    // Load failed.
    void BaseInitialize();
    // The components from the type's creators (steering, perception, combat,
    // quick-time combat, logic, effects, extra models), the class's Activate,
    // each component attached, the body enabled, AllAttached; "Spawned" on
    // the first activation since a deactivation. False when a creator has no
    // room or Activate fails (the caller then deactivates, which frees what
    // was made).
    bool BaseActivate();
    // The class's DeactivateNPC, the body disabled, each component detached
    // and given back, every info node detached.
    void BaseDeactivate();
    // Status and life back as the record says, the components reset, the NPC
    // deactivated, the class's Reset.
    void BaseReset();
    // The class's Update, the info nodes' updates, then "Killed" to the body
    // when the NPC died during it (unless quietly).
    void BaseUpdate(float dt);
    // The class's Uninitialize; the body detached and freed.
    void BaseUninitialize();

    // --- The component passes (each skips missing components) ---------------

    void PreUpdateAllComponents(float dt);
    void PostUpdateAllComponents(float dt);
    void PauseAllComponents();
    void ResumeAllComponents();
    void ResetAllComponents(const zNPCStatus* status);
    bool ForwardEventToComponents(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data);
    // AllAttached of the body and the components, the logic last; then the
    // move points the record names.
    void AllAttached();
    // Every component and the body detached and given back (the animation
    // viewer's deactivation).
    void DetachAllComponents(zNPCStatus* status);

    // --- Information nodes ---------------------------------------------------

    zNPCInfoNode* GetInfoNode(eNPCInfoNodeType type) const;
    // Pushed at the head of the chain, owned by this NPC, then Attached.
    void AttachInfoNode(zNPCInfoNode* node, eNPCInfoNodeType type);
    // The first node of the type unlinked, Detached and given back; nothing
    // when there is none.
    void DetachInfoNode(eNPCInfoNodeType type);
    void DetachAllInfoNodes();
    void UpdateInfoNodes(float dt);

    // --- Life and presence ----------------------------------------------------

    // Alive and present; activated at once when it was not (a failed
    // activation is undone); the body's damage flash cleared.
    void Spawn();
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

    // --- Damage ---------------------------------------------------------------

    // The one entry of damage into the NPC, with its body as `npcEntity`: the
    // combat component judges the hit (without one the hit counts, reaction
    // Unknown, 0 hit points left); a counted hit goes to NPCGetsDamage, and an
    // NPC whose combat component then reports dead is killed.
    void GiveNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info);
    // Fills `out` and answers whether the hit counts.
    bool HandleNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info, zNPCGetsDamageInfo* out);
    // The NPC dealt `info` to `target`: its record goes to the hook above.
    void NPCGivesDamage(xEnt* npcEntity, xEnt* target, const zCombatDamageInfo& info);

    // --- Queries ----------------------------------------------------------------

    // The body's model position; without a body (or its model) the position
    // the NPC's status last kept.
    void GetPosition(xVec3& position) const;
    // The nearest player standing on the steering's wall net (in XZ only, or
    // with the net's height test); the lower index on ties; null when none.
    xBase* GetClosestPlayerOnWallnet(bool xzOnly) const;
    // Whether the record's wall net suits the NPC (required: it must name one).
    bool CheckWallNetValidity(bool required) const;
    // The instance's model prototype exists and carries a collision model.
    static bool CheckIfModelHasCollisionModel(const World::ModelInstanceAsset* instance);

    int numProjectiles = 0; // of this NPC in flight
    zNPCStatus npcStatus;
    const zNPCType* type = nullptr;
    const Sext::NPCAsset* npcAsset = nullptr; // read in place
    const void* modelAsset = nullptr;   // the model prototype's asset; null: none
    const Sext::CharacterAssets* characterAsset = nullptr;
    zNPCGroupBase* parentGroup = nullptr;

    // Status bits.
    bool puppetMode : 1 = false; // the AI is off
    bool alive : 1 = false;
    bool present : 1 = false;
    bool activated : 1 = false; // the components exist
    bool spawned : 1 = false;   // "Spawned" was sent since the last deactivation
    bool paused : 1 = false;    // by the level of detail
    bool updateInCinematicAlways : 1 = false;
    bool updateInCinematicNever : 1 = false;
    bool infoNodesUpdating : 1 = false;
    bool quietKill : 1 = false;
    bool updating : 1 = false; // inside the NPC's own update
    bool flying : 1 = false;
    bool collectible : 1 = false;
    bool loaded : 1 = false; // Load succeeded: only then is the NPC initialised and activated

    zNPCTemplate* npcTemplate = nullptr;
    zNPCBTClientBase* btClient = nullptr; // null when the NPC has no behaviour set
    xMovePoint* npcMovePoint = nullptr;
    xMovePoint* npcMovePointNetwork = nullptr;
    zNPCUpdateLOD npcUpdateLOD;
    zNPCLogic* npcLogic = nullptr;
    zNPCEntity* npcEntity = nullptr; // the body
    zNPCSteering* npcSteering = nullptr;
    zNPCPerception* npcPerception = nullptr;
    zNPCCombat* npcCombat = nullptr;
    zNPCQuickTimeCombat* npcQuickTimeCombat = nullptr;
    zNPCComponent* npcFX = nullptr;
    zNPCComponent* npcExtraModels[kExtraModels] = {};
    zNPCInfoNode* npcInfoNodesFront = nullptr;

private:
    // The body detached (when owned) and given back; the pointer nulled.
    void ReleaseEntity();
    // Each component slot in activation order.
    template <class F>
    void ForEachComponentSlot(F&& f);
    // Detached (when owned) and given back to the factory; the pointer nulled.
    template <class T>
    void FreeComponent(T*& component, zNPCStatus* status);
};

// The NPC's character: the one its record names, or its template's when the
// record names none; null when that is not loaded.
const Sext::CharacterAssets* zNPCAsset_GetCharacterAsset(const Sext::NPCAsset* asset);
// The model prototype's asset of the entity part's model instance; null when
// it names none or none is loaded.
const void* zNPCAsset_GetModelAssetInfo(const Sext::NPCAsset* asset);
// Before the NPC loads: the entity part takes the record's id (an id whose high
// word is 0 splits its low word into bits 32 to 39 and the low 24 bits), link
// count and the NPC base type, and the character's model (the given one, else
// the record's own).
void zNPCAsset_Prepare(Sext::NPCAsset* asset, const Sext::CharacterAssets* character);

namespace zNPC {
// True when the object's type is the NPC base type or derives from it.
bool IsNPCBase(const xBase* object);
} // namespace zNPC
