// Generic NPCs: almost every enemy is one, its look, collision and movement from
// its records and its behaviour from its template's behaviour set. The registry
// makes them (types "NPCGeneric" and, as zNPCQXGeneric, "QXGeneric"; the QV
// generic NPC, "QVGeneric", is a class of its own) and the NPC manager drives
// them. Besides the base, a generic NPC turns its head towards what it is told
// to look at, flaps its jaw while it speaks and leans into its turns.
#pragma once

#include "Core/x/xSpringy.h"
#include "Game/Anim/zBoneTracker.h"
#include "Game/Anim/zJawFlapper.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombatParams.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCType.h"

#include <cstdint>

namespace Sext {
struct NPCGeneric;
}

class zNPCGeneric : public zNPCBase
{
public:
    static constexpr uint32_t kType = 240; // "NPCGeneric"

    // The generic NPCs' type: a body, the behaviour manager and a perception;
    // the states of the generic animation set.
    class Type : public zNPCType
    {
    public:
        void InitTypeParameters() override;
        void CreateAnimTable(xAnimTable* table) override;
    };

    // The reactions of generic NPCs' combat to the two hit sources.
    static const zNPCHitReactionTable sNPCGenericHitReactionTable[2];
    // The body's parameters: the head tracker and jaw flapper after the bone
    // matrices.
    static const zNPCEntityParams sEntParams;

    explicit zNPCGeneric(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    // A loaded NPC whose uninitialisation did not run gives its template back.
    ~zNPCGeneric() override;

    // Look-at, look-end, blackboard writes (each consumed) and the jaw events
    // (then passed on); everything else to the base.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;
    // The body's parameters, the template from the factory (with the generic
    // reaction table), the body's template, the lean.
    void Initialize(const zNPCStatus* status) override;
    // The behaviour client, when the template names a behaviour set.
    void SceneSetup() override;
    // Every player a perception target; a single steering for an NPC on a
    // net; the template's flags; head tracking and jaw flapping set up anew.
    bool Activate(const zNPCStatus* status) override;
    // A bomb that died while present: its projectiles go off and it leaves.
    void DeactivateNPC(zNPCStatus* status) override;
    // The client exits; the template goes back to the factory.
    void Uninitialize(zNPCStatus* status) override;
    void Render() override;
    // The pre-update pass, the behaviour, head tracking, jaw flapping, lean,
    // the post-update pass.
    void Update(float dt) override;

    // The body's hook: the head tracker's turn, then the jaw's.
    static void AfterAnimMatrices(zNPCBase* npc, xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                  Math::Vector* scales, Math::Vector* translations, int bones);
    void HeadTrackingUpdate(float dt);
    // Looks at `p` (null: at nothing), blending when asked; forgets the
    // entities looked at before.
    void HeadTrackingSetFocusVec(const xVec3* p, bool blend);
    // From the template: no lean without one or with a tension of 0 or less.
    void InitLean();
    // Springs towards the steering's turn rate and sets the body's first blend
    // factor to 1 + lean (lean = rate / LeanRange within [-1, 1]).
    void UpdateLean(float dt);

    // The record as a generic NPC's (read in place).
    const Sext::NPCGeneric* GenericAsset() const;

    zBoneTracker headTracker{};
    bool headTrackEnabled = false;
    xEnt* headTrackPrevLookAtEnt = nullptr;
    xEnt* headTrackPoiEnt = nullptr;
    xVec3 headTrackPoi{};
    bool headTrackValidPoi = false;
    bool headTrackBlendToLookAt = false;
    xEnt* headTrackOverrideEnt = nullptr; // looked at instead of the point
    zJawFlapper jawFlapper;
    bool jawFlappingEnabled = false;
    float leanSpringTension = 0.0f; // 0 or less: no lean
    float maxLean = 0.0f;
    xSpringyF32 leanSpring;
};

// The generic NPCs' parts that other NPC classes share: the template the
// record names (made from the NPC factory with `reactions`; null, reported,
// when none is loaded or the factory is full), the behaviour client of the
// template's behaviour set, and both given back at the end.
class zNPCTemplate;
zNPCTemplate* zNPCGenericMakeTemplate(zNPCBase& npc, const zNPCHitReactionTable* reactions, int reactionCount);
void zNPCGenericMakeClient(zNPCBase& npc);
void zNPCGenericEndClientAndTemplate(zNPCBase& npc);

// A generic NPC of the other game's type: nothing added.
class zNPCQXGeneric final : public zNPCGeneric
{
public:
    static constexpr uint32_t kType = 241; // "QXGeneric"

    using zNPCGeneric::zNPCGeneric;
};

// The QV generic NPC: its own animation set and head tracking; no perception,
// jaw flapping or lean.
class zNPCQVGeneric final : public zNPCBase
{
public:
    static constexpr uint32_t kType = 239; // "QVGeneric"

    class Type : public zNPCType
    {
    public:
        void InitTypeParameters() override;
        void CreateAnimTable(xAnimTable* table) override;
    };

    static const zNPCHitReactionTable sQVGenericHitReactionTable[1];
    static const zNPCEntityParams sEntParams;

    explicit zNPCQVGeneric(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    ~zNPCQVGeneric() override;

    // Look-at (entities only) and look-end; everything else to the base.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;
    void Initialize(const zNPCStatus* status) override;
    void SceneSetup() override;
    bool Activate(const zNPCStatus* status) override;
    void Uninitialize(zNPCStatus* status) override;
    void Render() override;
    void Update(float dt) override;

    static void AfterAnimMatrices(zNPCBase* npc, xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                  Math::Vector* scales, Math::Vector* translations, int bones);
    void HeadTrackingUpdate(float dt);
    void HeadTrackingSetFocusVec(const xVec3* p, bool blend);
    // The centre of an entity's bounds; `out` is left alone for anything else.
    static void GetPositionFromBase(xBase* base, xVec3& out);

    zBoneTracker headTracker{};
    bool headTrackEnabled = false;
    xBase* headTrackPrevLookAtBase = nullptr;
    xBase* headTrackPoiBase = nullptr;
    xVec3 headTrackPoi{};
    bool headTrackValidPoi = false;
    bool headTrackBlendToLookAt = false;
    xEnt* headTrackOverrideEnt = nullptr;
};
