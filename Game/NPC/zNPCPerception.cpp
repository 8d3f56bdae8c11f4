// NPC perception: the shapes, the conditions, the memory, line of sight and
// the queries.
#include "Game/NPC/zNPCPerception.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xUtil.h"
#include "Core/x/xVec3Havok.h"
#include "Engine/Physics/HavokEntity.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCHelper.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zWallNet.h"

#include <bit>
#include <cmath>

namespace {

using Node = Sext::NPCPerceptionAsset::PerceptionNode;
using Shape = Node::eShape;

constexpr uint32_t kRTTID_CharacterAssets = 74;
constexpr uint32_t kRTTID_NPCPerception = 232;
constexpr uint32_t kRTTID_NPCTemplate = 237;

constexpr uint32_t eEventNPCPerceptionNever = Util::EventId("NPC Perception Never");
constexpr uint32_t eEventNPCPerceptionNormal = Util::EventId("NPC Perception Normal");
constexpr uint32_t eEventNPCPerceptionAlways = Util::EventId("NPC Perception Always");

// Node flags.
constexpr uint32_t kNeedsLineOfSight = 0x1;
constexpr uint32_t kNeedsInsideWallNet = 0x2;
constexpr uint32_t kNeedsDirectPath = 0x4;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTiny = 0.00001f;
constexpr int kPlayerHighBone = 3;

bool IsPlayer(const xBase* ent)
{
    return ent && ent->baseType == kPlayerOGType;
}

bool IsVisible(const xEnt* ent)
{
    return ent->flags & 0x01;
}

const Sext::CharacterAssets* CharacterAssetOf(const Sext::NPCAsset* npcAsset)
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (!npcAsset || !manager)
        return nullptr;
    uint64_t id = npcAsset->ChrAssetID.Get();
    if (id == 0)
    {
        const auto* npcTemplate = static_cast<const Sext::NPCTemplate*>(
            manager->FindAssetOfType(npcAsset->NPCTemplate.Get(), kRTTID_NPCTemplate));
        id = npcTemplate ? npcTemplate->ChrAssetID.Get() : 0;
    }
    return id ? static_cast<const Sext::CharacterAssets*>(manager->FindAssetOfType(id, kRTTID_CharacterAssets))
              : nullptr;
}

// The widened cone's tangent for a target of angular size s (its radius over
// its distance): tan(atan t + atan s). A target whose bound reaches the NPC's
// centre, or a cone widened to a half-space or more, passes outright.
bool InWidenedCone(float tangent, float t, float radius, float distance, bool squared)
{
    if (radius >= distance)
        return true;
    const float s = radius / distance;
    if (t * s >= 1.0f)
        return true;
    const float widened = (t + s) / (1.0f - t * s);
    return tangent >= 0.0f && tangent <= (squared ? widened * widened : widened);
}

bool InHeights(float dy, float up, float down)
{
    return -down <= dy && dy <= up;
}

// Ignores triggers, the NPC's body and the target; anything else blocks and
// ends the cast.
class zNPCPerceptionLOSChecker : public hkpRayHitCollector
{
public:
    zNPCPerceptionLOSChecker(const xBase* npc, const xBase* target) : npc_(npc), target_(target) {}
    void addRayHit(const hkpWorldRayCastOutput& hit) override
    {
        const hkpWorldObject* object = hit.m_rootCollidable ? hit.m_rootCollidable->getOwner() : nullptr;
        if (object && object->hasProperty(kHavokPropertyTrigger))
            return;
        const xBase* owner = xBaseFromHavok(object);
        if (owner && (owner == npc_ || owner == target_))
            return;
        blocked = true;
        m_earlyOutHitFraction = 0.0f;
    }

    bool blocked = false;

private:
    const xBase* npc_;
    const xBase* target_;
};

} // namespace

// --- Line of sight ---------------------------------------------------------------

bool zNPCPerception::CheckLineOfSight(const xVec3* from, const xVec3* to, const zNPCEntity* npc, const xEnt* target,
                                      uint32_t layer)
{
    if (!xHavok_GetWorld())
        return true;
    zNPCPerceptionLOSChecker checker(npc, target);
    xHavok_TestRayInSimWorld(xVec3ToHavok(*from), xVec3ToHavok(*to), checker, layer, nullptr);
    return !checker.blocked;
}

bool zLOSCache::CheckLineOfSight(const zNPCEntity* npc, const xEnt* target, uint32_t layer, bool force)
{
    if (!force && LOSTimer >= 0.0f)
        return isInLOS;
    LOSTimer = kLifetime;
    xVec3 from;
    npc->GetBoundCenter(from);
    const zPlayerQueries& players = zPlayers();
    xVec3 to{0, 0, 0};
    if (!IsPlayer(target))
    {
        if (const World::xOGModel* model = target->Model())
            to = model->Mat.pos;
        isInLOS = zNPCPerception::CheckLineOfSight(&from, &to, npc, target, layer);
        return isInLOS;
    }
    // A player: its centre, then each extra sphere, then a bone high on it.
    isInLOS = true;
    players.BonePosition(target, 0, to);
    if (zNPCPerception::CheckLineOfSight(&from, &to, npc, target, layer))
        return isInLOS;
    const xSphere* spheres = nullptr;
    const int count = players.ExtraSpheres(target, &spheres);
    for (int i = 0; i < count; ++i)
    {
        if (zNPCPerception::CheckLineOfSight(&from, &spheres[i].center, npc, target, layer))
            return isInLOS;
    }
    players.BonePosition(target, players.BoneCount(target) > kPlayerHighBone ? kPlayerHighBone : 0, to);
    isInLOS = zNPCPerception::CheckLineOfSight(&from, &to, npc, target, layer);
    return isInLOS;
}

// --- Perception types ------------------------------------------------------------

void zPerceptionType::Clear()
{
    typeAsset = nullptr;
    ownerTarget = nullptr;
    perceivedTimer = FLT_MAX;
    isDirty = true;
    isPerceived = false;
}

bool zPerceptionType::IsPerceived()
{
    if (!isDirty)
        return isPerceived;
    isDirty = false;
    if (!typeAsset || !ownerTarget)
    {
        isPerceived = false;
        return false;
    }
    const bool remembered = perceivedTimer < typeAsset->MemoryTime.get();
    isPerceived = false;
    for (const Node& node : typeAsset->PerceptionNodes)
    {
        if (NodePasses(node, remembered ? node.HysteresisRatio.get() : 1.0f))
        {
            perceivedTimer = 0.0f;
            isPerceived = true;
            break;
        }
    }
    return isPerceived;
}

bool zPerceptionType::NodePasses(const Node& node, float h)
{
    zNPCPerceptionTarget& target = *ownerTarget;
    const zNPCPerception& perception = *target.ownerNpcPerc;
    const zNPCEntity* npc = target.GetNPCEntity();
    xEnt* ent = target.targetEnt;
    if (!npc || !ent || !IsVisible(ent))
        return false;

    xVec3 n, t;
    npc->GetBoundCenter(n);
    target.GetTargetEntityCenter(t);
    const World::xOGModel* model = npc->Model();
    const xVec3 forward = model ? model->Mat.at : xVec3{0, 0, 1};
    const xVec3 d = t - n;
    const float dist2 = d.length2();
    const float dy = d.y;
    const float distXZ2 = d.x * d.x + d.z * d.z;

    bool passed = false;
    switch (node.Shape.get())
    {
    case Shape::Sphere:
    {
        const float r = node.Sphere.Radius.get() * h;
        passed = dist2 <= r * r;
        break;
    }
    case Shape::SoundSphere:
    {
        const auto& s = node.SoundSphere;
        const float r = s.Radius.get() * h;
        passed = IsPlayer(ent) && zPlayers().NoiseLevel(ent) >= s.SoundSphereDetectionNoise.get() && dist2 <= r * r;
        break;
    }
    case Shape::Cylinder:
    {
        const auto& c = node.Cylinder;
        const float r = c.Radius.get() * h;
        passed = InHeights(dy, c.HeightUp.get() * h, c.HeightDown.get() * h) && distXZ2 <= r * r;
        break;
    }
    case Shape::AngularSphere:
    {
        const auto& a = node.AngularSphere;
        const float tangent = zNPCHelper::GetTanTheta2(&n, &forward, &t);
        const float cone = a.tanHAngle.get() * h;
        if (!a.UseTargetBounds.get())
        {
            const float r = a.Radius.get() * h;
            passed = dist2 <= r * r && tangent >= 0.0f && tangent <= cone * cone;
            break;
        }
        const float rXZ = target.GetTargetEntityRadiusXZ(), rY = target.GetTargetEntityRadiusY();
        const float b = rXZ > rY ? rXZ : rY;
        const float r = a.Radius.get() * h + b;
        passed = dist2 <= r * r && InWidenedCone(tangent, cone, b, std::sqrt(dist2), true);
        break;
    }
    case Shape::AngularCylinder:
    {
        const auto& a = node.AngularCylinder;
        const float tangent = zNPCHelper::GetTanThetaXZ(&n, &forward, &t);
        const float cone = a.tanHAngle.get() * h;
        if (!a.UseTargetBounds.get())
        {
            const float r = a.Radius.get() * h;
            passed = InHeights(dy, a.HeightUp.get() * h, a.HeightDown.get() * h) && distXZ2 <= r * r &&
                     tangent >= 0.0f && tangent <= cone;
            break;
        }
        const float rXZ = target.GetTargetEntityRadiusXZ(), rY = target.GetTargetEntityRadiusY();
        const float r = a.Radius.get() * h + rXZ;
        passed = InHeights(dy, a.HeightUp.get() * h + rY, a.HeightDown.get() * h + rY) && distXZ2 <= r * r &&
                 InWidenedCone(tangent, cone, rXZ, std::sqrt(distXZ2), false);
        break;
    }
    case Shape::NPCWalls:
    {
        // Inside the net is the whole test: no further conditions.
        const auto& w = node.NPCWalls;
        return perception.npcWallNet && InHeights(dy, w.HeightUp.get() * h, w.HeightDown.get() * h) &&
               perception.npcWallNet->IsInsideWallNetXZ(t);
    }
    default:
        return false;
    }
    if (!passed)
        return false;

    const uint32_t flags = node.flags.get();
    if (const zWallNet* net = perception.npcWallNet)
    {
        if ((flags & kNeedsInsideWallNet) && !net->IsInsideWallNetXZ(t))
            return false;
        if ((flags & kNeedsDirectPath) && !target.IsInDirectPath(t))
            return false;
    }
    if (flags & kNeedsLineOfSight)
        return target.losCache.CheckLineOfSight(npc, ent, node.LOSCollisionLayer.get(), false);
    return true;
}

// --- Targets ---------------------------------------------------------------------

void zNPCPerceptionTarget::Setup(const Sext::NPCPerceptionAsset* asset, zNPCPerception* perception)
{
    ownerNpcPerc = perception;
    for (zPerceptionType& type : types)
    {
        type.Clear();
        type.ownerTarget = this;
    }
    if (asset)
    {
        for (const auto& entry : asset->PerceptionTypes)
        {
            const uint32_t index = uint32_t(entry.Type.get());
            if (index < zNPCPerception::kAnyType && !types[index].typeAsset)
                types[index].typeAsset = &entry;
        }
    }
    perceivedAny = false;
}

void zNPCPerceptionTarget::Cleanup()
{
    ownerNpcPerc = nullptr;
    for (zPerceptionType& type : types)
        type.Clear();
}

void zNPCPerceptionTarget::DisableTarget()
{
    if (targetEnt)
    {
        zNPCBase* npc = ownerNpcPerc ? ownerNpcPerc->owner : nullptr;
        zEntEvent(npc, targetEnt, eEventNPCNoLongerPerceivesTarget, nullptr);
    }
    targetEnt = nullptr;
    perceivedAny = false;
}

void zNPCPerceptionTarget::PostUpdate(float dt)
{
    if (!targetEnt)
        return;
    losCache.LOSTimer -= dt;
    for (zPerceptionType& type : types)
    {
        if (!type.typeAsset)
            continue;
        type.perceivedTimer += dt;
        type.isDirty = true;
    }
    bool any = false;
    for (zPerceptionType& type : types)
    {
        if (type.typeAsset && type.IsPerceived())
        {
            any = true;
            break;
        }
    }
    if (any == perceivedAny)
        return;
    perceivedAny = any;
    zNPCBase* npc = ownerNpcPerc ? ownerNpcPerc->owner : nullptr;
    zEntEvent(npc, targetEnt, any ? eEventNPCPerceivesTarget : eEventNPCNoLongerPerceivesTarget, nullptr);
}

bool zNPCPerceptionTarget::IsPerceived(int type)
{
    if (!targetEnt || type < 0 || type >= int(zNPCPerception::kAnyType))
        return false;
    return types[type].IsPerceived();
}

zNPCEntity* zNPCPerceptionTarget::GetNPCEntity() const
{
    const zNPCBase* npc = ownerNpcPerc ? ownerNpcPerc->owner : nullptr;
    return npc ? npc->npcEntity : nullptr;
}

void zNPCPerceptionTarget::GetTargetEntityCenter(xVec3& center) const
{
    center = {0, 0, 0};
    if (!targetEnt)
        return;
    if (IsPlayer(targetEnt))
    {
        zPlayers().BonePosition(targetEnt, 0, center);
        return;
    }
    const uint32_t type = targetEnt->baseType;
    const World::xOGModel* model = targetEnt->Model();
    if (model && (type == zNPCEntity::kType || type == kRTTID_Platform || type == kRTTID_SimpleObjectOG))
        center = model->Mat.pos;
}

namespace {

// A target's horizontal or vertical radius: a player's capsule radius, an NPC
// body's bound, a platform's or simple object's physics bounding sphere; 0 for
// anything else.
float TargetRadius(const xEnt* ent, bool vertical)
{
    if (!ent)
        return 0.0f;
    if (IsPlayer(ent))
        return zPlayers().CapsuleRadius(ent);
    switch (ent->baseType)
    {
    case zNPCEntity::kType:
    {
        const auto* body = static_cast<const zNPCEntity*>(ent);
        return vertical ? body->npcBound.extent.y : body->GetBoundRadiusXZ();
    }
    case kRTTID_Platform:
    case kRTTID_SimpleObjectOG:
    {
        hkVector4 centre;
        float radius = 0.0f;
        ent->physicsObject.GetBoundingSphere(centre, radius);
        return radius;
    }
    default: return 0.0f;
    }
}

} // namespace

float zNPCPerceptionTarget::GetTargetEntityRadiusXZ() const
{
    return TargetRadius(targetEnt, false);
}

float zNPCPerceptionTarget::GetTargetEntityRadiusY() const
{
    return TargetRadius(targetEnt, true);
}

bool zNPCPerceptionTarget::IsInDirectPath(const xVec3& center) const
{
    const zNPCPerception* perception = ownerNpcPerc;
    const zNPCBase* npc = perception ? perception->owner : nullptr;
    const zNPCEntity* body = GetNPCEntity();
    const zWallNet* net = perception ? perception->npcWallNet : nullptr;
    if (!npc || !body || !net)
        return false;
    // The NPC's place on the net as its steering tracks it; a place found
    // afresh when its steering tracks none on this net.
    const zWallNetPositionXZ* tracked = npc->npcSteering ? npc->npcSteering->GetWallNetPosition() : nullptr;
    zWallNetPositionXZ found;
    if (!tracked || tracked->curWallNet != net || !tracked->IsOnWallNet())
    {
        xVec3 p;
        npc->GetPosition(p);
        if (tracked)
            p = tracked->curPos;
        if (!found.SetupPosition(p, net))
            return false;
        tracked = &found;
    }
    xVec3 d = center - tracked->curPos;
    d.y = 0.0f;
    const float length = d.length();
    if (length < kTiny)
        return true;
    d *= 1.0f / length;
    zWallNetCollis collis;
    return !zIWallNet::IntersectsSweptCircle(net, tracked, &d, body->GetBoundRadiusXZ(), length, collis);
}

// --- The component ---------------------------------------------------------------

void zNPCPerception::SetAssetAuto(const Sext::NPCAsset* npcAsset)
{
    const Sext::CharacterAssets* character = CharacterAssetOf(npcAsset);
    const uint64_t id = character ? character->DefaultPerception.Get() : 0;
    const World::EntityManager* manager = World::GetEntityManager();
    perceptionAsset = id && manager ? static_cast<Sext::NPCPerceptionAsset*>(
                                          manager->FindAssetOfType(id, kRTTID_NPCPerception))
                                    : nullptr;
}

void zNPCPerception::Attached(const zNPCStatus*)
{
    if (!perceptionAsset && owner)
        SetAssetAuto(owner->npcAsset);
    if (perceptionAsset)
    {
        static xReportOnce unknownType;
        for (auto& entry : perceptionAsset->PerceptionTypes)
        {
            if (uint32_t(entry.Type.get()) >= kAnyType)
                unknownType("NPC perception: a perception type entry of type %u is skipped\n",
                            unsigned(entry.Type.get()));
            // The cones' half-angle tangents are kept in the loaded asset.
            for (Node& node : entry.PerceptionNodes)
            {
                if (node.Shape.get() == Shape::AngularSphere)
                    node.AngularSphere.tanHAngle = std::tan(node.AngularSphere.Angle.get() * 0.5f * kDegreesToRadians);
                else if (node.Shape.get() == Shape::AngularCylinder)
                    node.AngularCylinder.tanHAngle =
                        std::tan(node.AngularCylinder.Angle.get() * 0.5f * kDegreesToRadians);
            }
        }
    }
    for (zNPCPerceptionTarget& target : targets)
    {
        if (target.targetEnt)
            target.Setup(perceptionAsset, this);
    }
}

void zNPCPerception::AllAttached()
{
    const Sext::NPCAsset* npcAsset = owner ? owner->npcAsset : nullptr;
    npcWallNet = npcAsset ? xBaseCast<zWallNet>(zSceneFindObject(npcAsset->WallNet.Get())) : nullptr;
}

void zNPCPerception::Detached(zNPCStatus*)
{
    perceptionAsset = nullptr;
    for (zNPCPerceptionTarget& target : targets)
        target.DisableTarget();
}

void zNPCPerception::PostUpdate(float dt)
{
    if (!perceptionAsset)
        return;
    for (zNPCPerceptionTarget& target : targets)
        target.PostUpdate(dt);
}

bool zNPCPerception::SystemEvent(xBase*, xBase*, unsigned int event, Sext::EventAny* params)
{
    uint64_t uid = 0;
    if (event == eEventSwitchWallNet &&
        zEntEventParam(params, offsetof(Sext::EventActionSwitchWallNet, paramWidgetAssetID), uid))
    {
        if (auto* net = xBaseCast<zWallNet>(zSceneFindObject(uid)))
            npcWallNet = net;
    }
    else if (event == eEventNPCPerceptionNever)
        status = Never;
    else if (event == eEventNPCPerceptionNormal)
        status = Normal;
    else if (event == eEventNPCPerceptionAlways)
        status = Always;
    return false;
}

void zNPCPerception::SetTarget(int index, xEnt* target)
{
    if (index < 0 || index >= kMaxTargets)
        return;
    RemoveTarget(index);
    targets[index].targetEnt = target;
    if (!target)
        return;
    targetBitMask |= 1u << index;
    targets[index].losCache = {};
    targets[index].Setup(perceptionAsset, this);
}

void zNPCPerception::RemoveTarget(int index)
{
    if (index < 0 || index >= kMaxTargets)
        return;
    targets[index].DisableTarget();
    targetBitMask &= ~(1u << index);
    targets[index].Cleanup();
}

bool zNPCPerception::AreTargetsPerceived(uint32_t mask, uint32_t type, bool all)
{
    // The mask's targets in order, lowest bit first, without passing over the
    // bits not set.
    for (uint32_t rest = mask; rest != 0; rest &= rest - 1)
    {
        const int i = std::countr_zero(rest);
        bool perceived = status == Always;
        if (status == Normal && i < kMaxTargets)
            perceived = targets[i].IsPerceived(int(type));
        if (all && !perceived)
            return false;
        if (!all && perceived)
            return true;
    }
    return all;
}

namespace {

float DistanceSquaredToNPC(const zNPCBase* npc, const xEnt* target)
{
    xVec3 p{0, 0, 0};
    if (npc)
        npc->GetPosition(p);
    const World::xOGModel* model = target->Model();
    const xVec3 at = model ? model->Mat.pos : xVec3{0, 0, 0};
    return (at - p).length2();
}

} // namespace

int zNPCPerception::GetTargetIndexClosestMatching(uint32_t type, bool wanted)
{
    int best = -1;
    float bestDistance = FLT_MAX;
    for (int i = 0; i < kMaxTargets; ++i)
    {
        if (!targets[i].targetEnt)
            continue;
        if (type != kAnyType && AreTargetsPerceived(1u << i, type, false) != wanted)
            continue;
        const float distance = DistanceSquaredToNPC(owner, targets[i].targetEnt);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

xEnt* zNPCPerception::GetTargetClosest()
{
    const int index = GetTargetIndexClosestMatching(kAnyType, true);
    return index < 0 ? nullptr : targets[index].targetEnt;
}
