// The state dump's NPC agents, in its "behaviour" section: per generic NPC with a
// steering, where it stands, its steering (control kind, wanted velocity,
// heading, net and triangle), its perception (types, status, targets and what
// it perceives of them), the route of its running move-to action (or variant:
// the path search's answer and waypoints, the destination searched for, where
// it heads now, the stuck factor), the attack slot it holds, its NPC
// blackboard variables by name with their values and its running leaves by
// type name. And the
// "npcs" section: every NPC's type, status bits, level of detail, components,
// hit points, group and information nodes; the NPC factory's blocks in use;
// the ninja manager's slots and queues; every group's members.
#include "Game/NPC/zNPCDump.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCExtraModel.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCLogic.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCNinjaManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"

#include <string>

namespace {

// Writes x, y, z in that order as one bare array with no key of its own, so the caller has to
// write the key first, or be inside an open array as WriteRoute is for its waypoints.
void Vec(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    for (float c : {v.x, v.y, v.z})
        json.Float(c);
    json.EndArray();
}

// Tries the known control classes in turn and gives the name of the first that matches, so a class
// derived from one of them reports its base's name unless it is tested earlier. Null means no
// control at all; "Other" keeps a control of an unlisted class distinct from that.
const char* ControlKind(const zNPCSteeringControl* control)
{
    if (!control)
        return nullptr;
    if (dynamic_cast<const zNPCSteeringMoveToControl*>(control))
        return "MoveTo";
    if (dynamic_cast<const zNPCSteeringStopControl*>(control))
        return "Stop";
    if (dynamic_cast<const zNPCSteeringJumpControl*>(control))
        return "Jump";
    if (dynamic_cast<const zNPCSteeringFloatControl*>(control))
        return "Float";
    return "Other";
}

// The enum value is the index, so the names must stay in the order of ePathEvalResult. Values 0 to
// 6 have a name; -1 or 7 gives "Unknown". The table size is cast to int so that the comparison
// stays signed.
const char* AnswerName(ePathEvalResult r)
{
    static const char* const kNames[] = {"Ok",     "Searching", "NoPath_OutsideOfWallNet", "NoPath_NoConnection",
                                         "NoPath_InvalidSetup", "Pause", "PathEnd"};
    return r >= 0 && r < int(std::size(kNames)) ? kNames[r] : "Unknown";
}

void WriteSteering(System::JsonWriter& json, const zNPCSingleSteering& steering)
{
    json.BeginObject();
    json.Key("control");
    // A missing control becomes a JSON null, so the key still gets its value and no null text
    // reaches String.
    if (const char* kind = ControlKind(steering.curControl))
        json.String(kind);
    else
        json.Null();
    json.Key("wantedVel");
    Vec(json, steering.wantedVel);
    json.Key("heading");
    Vec(json, steering.wantedHeading);
    json.Key("net");
    if (steering.wallNet)
        json.Hex(steering.wallNet->id);
    else
        json.Null();
    // Written whether or not there is a net, so a reader has to look at "net" before making
    // anything of this number.
    json.Key("triangle");
    json.Int(steering.wallNetPosition.curTriangleId);
    json.EndObject();
}

// Looks the number up in the schema's enum names and falls back to the plain number, so an element
// of these lists can be a string or an integer.
void PerceptionTypeName(System::JsonWriter& json, uint32_t type)
{
    if (const Fields::EnumName* name = EnumNamesOf(Sext::eNPCPerceptionType{}).Find(int64_t(type)))
        json.String(std::string(name->name).c_str());
    else
        json.Int(int(type));
}

// The types its asset defines, its status and per set target its slot, its
// entity, whether some type perceived it at the last update and the types
// whose answer this frame is "perceived". The dump only reads answers already
// computed: asking a type could cast a line-of-sight ray and so change the run.
void WritePerception(System::JsonWriter& json, const zNPCPerception& perception)
{
    // The status value is the index here, so the names follow its numbering from 0.
    static const char* const kStatus[] = {"Normal", "Never", "Always"};
    json.BeginObject();
    json.Key("types");
    json.BeginArray();
    // Without an asset the list is empty rather than null.
    if (perception.perceptionAsset)
    {
        for (const auto& entry : perception.perceptionAsset->PerceptionTypes)
            PerceptionTypeName(json, uint32_t(entry.Type.get()));
    }
    json.EndArray();
    json.Key("status");
    json.String(kStatus[perception.status]);
    json.Key("targets");
    json.BeginArray();
    for (int i = 0; i < zNPCPerception::kMaxTargets; ++i)
    {
        const zNPCPerceptionTarget& target = perception.targets[i];
        // Empty slots are skipped, which is why the slot number is written with the target:
        // targets in slots 0 and 2 give two elements that still say 0 and 2.
        if (!target.targetEnt)
            continue;
        json.BeginObject();
        json.Key("slot");
        json.Int(i);
        json.Key("uid");
        json.Hex(target.targetEnt->id);
        json.Key("perceivedAny");
        // Read as stored, while the list below drops dirty answers, so this can be true beside an
        // empty list.
        json.Bool(target.perceivedAny);
        json.Key("perceived");
        json.BeginArray();
        // kAnyType is the end of the range and not a type to list. The counter serves both as
        // index into the target's answers and as the enum value that gets named.
        for (uint32_t type = 0; type < zNPCPerception::kAnyType; ++type)
        {
            const zPerceptionType& answer = target.types[type];
            // A dirty answer is left out and not refreshed, so a type absent from the list was
            // either not perceived or has no current answer.
            if (answer.typeAsset && !answer.isDirty && answer.isPerceived)
                PerceptionTypeName(json, type);
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// The move-to action (or a variant) among the client's running leaves, if any.
const zNPCBTMoveToAction* RunningMoveTo(zBTClient* client)
{
    // An NPC without a behaviour tree client has no route; taking null here spares WriteAgent the
    // test.
    if (!client)
        return nullptr;
    // The first match in the running list's order wins, so the dump shows one route even if
    // several such actions run.
    for (zBTTask* t : client->interpreter.running)
    {
        // Two casts are needed: the leaf must be an action task, and the action it holds must be a
        // move-to. A task holding no action fails the second cast and is passed over.
        const auto* task = dynamic_cast<const zBTActionTask*>(t);
        if (const auto* moveTo = task ? dynamic_cast<const zNPCBTMoveToAction*>(task->action) : nullptr)
            return moveTo; // the move-to or one of the actions built on it
    }
    return nullptr;
}

void WriteRoute(System::JsonWriter& json, const zNPCBTMoveToAction& moveTo)
{
    const zPathFinderSearchPathEvaluator& route = moveTo.pathFinder.wallNetEvaluator;
    json.BeginObject();
    json.Key("waypoints");
    json.BeginArray();
    // The test for steps sits in the loop condition, so a search without a step array gives an
    // empty list whatever its step count says.
    for (int i = 0; route.steps && i < route.totalSteps; ++i)
        Vec(json, route.steps[i].destination);
    json.EndArray();
    json.Key("step");
    json.Int(route.currentStep);
    json.Key("answer");
    json.String(AnswerName(moveTo.pathResult));
    json.Key("destination");
    Vec(json, moveTo.finalDest);
    // Where the control heads now (a waypoint, or the destination itself).
    json.Key("current");
    // The control holds its destination through a pointer, so the position written is the one it
    // points to at the moment of the dump; null means it has none.
    const zNPCSteeringDest& heading = moveTo.SteeringControl()->destination;
    if (heading.pDest)
        Vec(json, *heading.pDest);
    else
        json.Null();
    json.Key("stuckFactor");
    json.Float(moveTo.stuckRangeMultiplier.curMultiplier);
    json.EndObject();
}

// The ninja manager's attack slot the NPC holds; null for none.
void WriteNinjaSlot(System::JsonWriter& json, const zNPCBase& npc)
{
    const zNPCNinjaManager& ninjas = zNPCNinjaManager::Manager();
    for (int i = 0; i < zNPCNinjaManager::kSlots; ++i)
    {
        // The holder is matched by address. The index written is the position of the same slot in
        // the "ninjaSlots" array of the "npcs" section.
        if (ninjas.slots[i].curAttacker == &npc)
        {
            json.Int(i);
            // Leaving here keeps to one value for the caller's key; running on would add the null
            // after the index.
            return;
        }
    }
    json.Null();
}

// The NPC variables of the NPC's blackboard by name, in their slots' order.
void WriteVariables(System::JsonWriter& json, const zBTClient& client)
{
    json.BeginArray();
    for (uint32_t i = 0; i < client.blackboard.size; ++i)
    {
        // Empty slots and variables whose id has no NPC name are both skipped, so the list can be
        // shorter than the blackboard: five slots with one empty and one unnamed give three
        // entries.
        const zVariableBase* v = client.blackboard.variables[i];
        const char* name = v ? zNPCBTVariableName(v->id) : nullptr;
        if (!name)
            continue;
        json.BeginObject();
        json.Key("name");
        json.String(name);
        json.Key("value");
        zBlackboardDumpValue(json, *v);
        json.EndObject();
    }
    json.EndArray();
}

// The type names of the client's running leaves, in the running list's order.
void WriteRunningLeaves(System::JsonWriter& json, zBTClient& client)
{
    json.BeginArray();
    for (zBTTask* t : client.interpreter.running)
    {
        // Stays null for a task that is neither an action nor a condition, or that holds none, and
        // such a task is left out. A leaf whose type id is not found is still listed, as "?", so
        // that it does not vanish from the dump.
        const char* name = nullptr;
        if (const auto* task = dynamic_cast<const zBTActionTask*>(t); task && task->action)
        {
            const zBTActionType* type = zBTFindActionType(task->action->GetTypeID());
            name = type ? type->name : "?";
        }
        else if (const auto* check = dynamic_cast<const zBTConditionTask*>(t); check && check->condition)
        {
            const zBTConditionType* type = zBTFindConditionType(check->condition->GetTypeID());
            name = type ? type->name : "?";
        }
        if (name)
            json.String(name);
    }
    json.EndArray();
}

// Writes the same keys for whichever NPC it gets, with null where a part is missing, so agents can
// be compared key by key.
void WriteAgent(System::JsonWriter& json, const zNPCGeneric& npc)
{
    json.BeginObject();
    json.Key("uid");
    json.Hex(npc.id);
    json.Key("position");
    // Zeroed first, so the output is defined whatever GetPosition does.
    xVec3 at{};
    npc.GetPosition(at);
    Vec(json, at);
    json.Key("steering");
    // The fields dumped belong to zNPCSingleSteering; a steering of another class passes the
    // filter in zNPCDumpAgents but gives null here.
    if (const auto* single = dynamic_cast<const zNPCSingleSteering*>(npc.npcSteering))
        WriteSteering(json, *single);
    else
        json.Null();
    json.Key("perception");
    if (npc.npcPerception)
        WritePerception(json, *npc.npcPerception);
    else
        json.Null();
    json.Key("route");
    if (const zNPCBTMoveToAction* moveTo = RunningMoveTo(npc.btClient))
        WriteRoute(json, *moveTo);
    else
        json.Null();
    json.Key("ninjaSlot");
    WriteNinjaSlot(json, npc);
    json.Key("blackboard");
    // Null says there is no client, while an empty array says there is one with nothing to list.
    // The leaves below follow the same rule.
    if (npc.btClient)
        WriteVariables(json, *npc.btClient);
    else
        json.Null();
    json.Key("leaves");
    if (npc.btClient)
        WriteRunningLeaves(json, *npc.btClient);
    else
        json.Null();
    json.EndObject();
}

void WriteStatusBits(System::JsonWriter& json, const zNPCBase& npc)
{
    // Pairs each flag with the name it is dumped under; a flag added to the NPC appears in the
    // dump only once it has a row here.
    const struct
    {
        const char* name;
        bool on;
    } bits[] = {{"puppetMode", npc.puppetMode},
                {"alive", npc.alive},
                {"present", npc.present},
                {"activated", npc.activated},
                {"spawned", npc.spawned},
                {"paused", npc.paused},
                {"updateInCinematicAlways", npc.updateInCinematicAlways},
                {"updateInCinematicNever", npc.updateInCinematicNever},
                {"quietKill", npc.quietKill},
                {"flying", npc.flying},
                {"collectible", npc.collectible},
                {"loaded", npc.loaded}};
    json.BeginArray();
    // Lists the names of the set flags alone, so a missing name means the flag is off.
    for (const auto& bit : bits)
    {
        if (bit.on)
            json.String(bit.name);
    }
    json.EndArray();
}

void WriteLOD(System::JsonWriter& json, const zNPCUpdateLOD& lod)
{
    static const char* const kResults[] = {"update", "nothing", "flags"};
    const zNPCUpdateLODResult& r = lod.lastResult;
    json.BeginObject();
    json.Key("type");
    // Whatever is not the cylinder type is reported as "AlwaysUpdate".
    json.String(lod.lodType == eNPCLODType_LODCylinder ? "Cylinder" : "AlwaysUpdate");
    json.Key("result");
    // Results 0, 1 and 2 index the names above; 3 or more gives "?".
    json.String(r.result < 3 ? kResults[r.result] : "?");
    json.Key("calls");
    json.BeginArray();
    // The flags are independent and several can be on at once. Their names come out in this
    // table's order, which says nothing about the order in which the calls are made.
    const struct
    {
        const char* name;
        bool on;
    } calls[] = {{"activate", r.callActivate},
                 {"resume", r.callResume},
                 {"update", r.callUpdate},
                 {"pause", r.callPause},
                 {"deactivate", r.callDeactivate}};
    for (const auto& call : calls)
    {
        if (call.on)
            json.String(call.name);
    }
    json.EndArray();
    json.EndObject();
}

void WriteComponents(System::JsonWriter& json, const zNPCBase& npc)
{
    // The pointers have different types and are only tested for null, so the table holds them as
    // untyped pointers.
    const struct
    {
        const char* name;
        const void* component;
    } parts[] = {{"body", npc.npcEntity},
                 {"logic", npc.npcLogic},
                 {"steering", npc.npcSteering},
                 {"perception", npc.npcPerception},
                 {"combat", npc.npcCombat},
                 {"quickTimeCombat", npc.npcQuickTimeCombat},
                 {"effects", npc.npcFX},
                 {"extraModel0", npc.npcExtraModels[0]},
                 {"extraModel1", npc.npcExtraModels[1]}};
    json.BeginArray();
    for (const auto& part : parts)
    {
        if (part.component)
            json.String(part.name);
    }
    json.EndArray();
}

// The body: its controller kind, its model's position (null without a model),
// ground contact, animation state and time, the owed "Anim End", the damage
// flash's green-and-blue factor and whether it wants to be shown.
void WriteBody(System::JsonWriter& json, const zNPCEntity& body)
{
    static const char* const kCollision[] = {"None", "CharacterProxy", "Fixed", "CharacterRigidBody"};
    json.BeginObject();
    json.Key("collision");
    // Taken as an int so that the range test also catches negative values. The kind alone does not
    // prove a controller exists: EnableCollision keeps the type even when it could make no shape.
    const int kind = body.collisionType;
    json.String(kind >= 0 && kind < 4 ? kCollision[kind] : "?");
    const World::xOGModel* model = body.Model();
    json.Key("position");
    if (model)
    {
        json.BeginArray();
        for (float f : {model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z})
            json.Float(f);
        json.EndArray();
    }
    else
        json.Null();
    json.Key("floorContact");
    // UpdateWithVelocity clears this before it moves the body, so a fixed body, or one at rest
    // that skips its move because no player is near, reads false although it may stand on the
    // ground.
    json.Bool(body.floorCollision);
    const xAnimPlay* play = model ? model->Anim : nullptr;
    // Only the first animation layer is reported, and only once the player has a layer to read.
    const xAnimSingle* single = play && play->Single && play->NumSingle > 0 ? &play->Single[0] : nullptr;
    json.Key("state");
    if (single && single->State && single->State->Name)
        json.String(single->State->Name);
    else
        json.Null();
    json.Key("stateTime");
    // Needs a state but not its name, so a nameless state gives a null "state" beside a real time.
    if (single && single->State)
        json.Float(single->Time);
    else
        json.Null();
    json.Key("queryAnimEndSet");
    // Set by the "Query Anim End" event and cleared in PostUpdate, once the animation has stopped
    // or there is no state, when the NPC is sent "Anim End". True therefore means the answer is
    // still due.
    json.Bool(body.queryAnimEndSet);
    json.Key("damageFlash");
    // 1 is the normal colour. While the flash timer runs PostUpdate lowers the factor by 4 a
    // second, so 0.1 s into a flash it reads 0.6; afterwards it climbs back to 1 at the same rate.
    json.Float(body.currentColorMultiplier);
    json.Key("visible");
    // This is what Show and Hide last set. Paused can hide the entity during a cinematic without
    // changing it, so true does not prove that the body is being drawn.
    json.Bool(body.visible);
    json.EndObject();
}

// What a generic NPC adds: the point its head tracks (null when none), the
// jaw flapping and the lean's blend factor (null without a lean).
void WriteGenericParts(System::JsonWriter& json, const zNPCGeneric& npc)
{
    json.BeginObject();
    json.Key("headTrackPoint");
    // The stored point counts only while tracking is enabled and the point is marked valid;
    // otherwise it could be a leftover, so null is written.
    if (npc.headTrackEnabled && npc.headTrackValidPoi)
        Vec(json, npc.headTrackPoi);
    else
        json.Null();
    json.Key("jawOn");
    json.Bool(npc.jawFlappingEnabled && npc.jawFlapper.jawAnimState != zJawFlapper::JAW_ANIM_OFF);
    json.Key("leanBlend");
    const xAnimPlay* play = npc.npcEntity && npc.npcEntity->Model() ? npc.npcEntity->Model()->Anim : nullptr;
    // A spring tension above zero is what marks an NPC as leaning. The factor is the first blend
    // value of the first animation layer, the one zNPCEntity::SetCurAnimLerp0 sets.
    if (npc.leanSpringTension > 0.0f && play && play->Single && play->NumSingle > 0)
        json.Float(play->Single[0].BilinearLerp[0]);
    else
        json.Null();
    json.EndObject();
}

// The name hashes of the effects running, and the uid of the model prototype
// each extra model draws (null for a slot without one).
void WriteEffectsAndExtras(System::JsonWriter& json, const zNPCBase& npc)
{
    // Unlike the helpers that write a single value, this one writes its own two keys, so it must
    // be called while the NPC's object is open and no key is waiting for a value.
    json.Key("runningEffects");
    json.BeginArray();
    // A missing effects component, or one of another class, fails the cast and leaves the list
    // empty.
    if (const auto* fx = dynamic_cast<const zNPCFX*>(npc.npcFX))
        for (uint32_t i = 0; i < fx->numberOfFXs; ++i)
            if (fx->FXs[i] && fx->isRunning[i])
                json.Hex(fx->FXs[i]->nameHash);
    json.EndArray();
    json.Key("extraModels");
    json.BeginArray();
    // Empty slots are written as null to keep positions: an extra model in the second slot alone
    // gives null and then its uid.
    for (const zNPCComponent* component : npc.npcExtraModels)
    {
        const auto* extra = dynamic_cast<const zNPCExtraModel*>(component);
        if (extra && extra->modelInstanceAsset)
            json.Hex(extra->modelInstanceAsset->modelPrototypeID.Get());
        else
            json.Null();
    }
    json.EndArray();
}

void WriteNPC(System::JsonWriter& json, const zNPCBase& npc)
{
    // Indexed by the node type, so the names must keep the enum's order and a new type needs a
    // name here, since the test below goes by the enum's count.
    static const char* const kInfoNodes[] = {"AnimationSignaler", "MovePointSave", "PathInfo", "Bouncer"};
    json.BeginObject();
    json.Key("uid");
    json.Hex(npc.id);
    json.Key("type");
    if (npc.type)
        json.String(npc.type->typeName);
    else
        json.Null();
    json.Key("status");
    WriteStatusBits(json, npc);
    json.Key("lod");
    WriteLOD(json, npc.npcUpdateLOD);
    json.Key("components");
    WriteComponents(json, npc);
    json.Key("body");
    if (npc.npcEntity)
        WriteBody(json, *npc.npcEntity);
    else
        json.Null();
    WriteEffectsAndExtras(json, npc);
    // The "generic" key is left out altogether for other NPCs, unlike the parts above that turn
    // null.
    if (const auto* generic = dynamic_cast<const zNPCGeneric*>(&npc))
    {
        json.Key("generic");
        WriteGenericParts(json, *generic);
    }
    json.Key("hitPoints");
    if (npc.npcCombat)
        json.Float(npc.npcCombat->baseCombat.currentHitPoints);
    else
        json.Null();
    json.Key("group");
    if (npc.parentGroup)
        json.Hex(npc.parentGroup->id);
    else
        json.Null();
    json.Key("infoNodes");
    json.BeginArray();
    // Follows the linked list from its front, so repeated types are repeated in the output and the
    // order is the list's own.
    for (const zNPCInfoNode* node = npc.npcInfoNodesFront; node; node = node->next)
    {
        const int t = node->infoNodeType;
        json.String(t >= 0 && t < eNPCInfoNodeTypeCount ? kInfoNodes[t] : "?");
    }
    json.EndArray();
    json.EndObject();
}

void WriteNinjaSlots(System::JsonWriter& json)
{
    json.BeginArray();
    // Slots without an attacker are written too, which keeps the array position equal to the slot
    // number.
    for (zNPCNinjaManager::AttackSlot& slot : zNPCNinjaManager::Manager().slots)
    {
        json.BeginObject();
        json.Key("attacker");
        if (slot.curAttacker)
            json.Hex(slot.curAttacker->id);
        else
            json.Null();
        json.Key("remainingAttackTime");
        json.Float(slot.remainingAttackTime);
        json.Key("delayReleaseTime");
        json.Float(slot.delayReleaseTime);
        json.Key("queue");
        json.BeginArray();
        // A queue entry without an NPC is written as 0 and not dropped, so the length and order of
        // the queue stay visible.
        for (const zNPCNinjaManager::NinjaSlot& waiting : slot.waitingQueue)
            json.Hex(waiting.npc ? waiting.npc->id : 0);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

void WriteNPCs(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("list");
    json.BeginArray();
    // The walk supplies the NPCs and WriteNPC adds one object for each to the open array.
    zNPCManager::ForEachNPC([&](const zNPCBase* npc) { WriteNPC(json, *npc); });
    json.EndArray();
    json.Key("factoryBlocksInUse");
    json.Int(zNPCManager::FactoryBlocksInUse());
    json.Key("ninjaSlots");
    WriteNinjaSlots(json);
    json.Key("groups");
    json.BeginArray();
    zNPCManager::ForEachGroup([&](const zNPCGroupBase* group) {
        json.BeginObject();
        json.Key("uid");
        json.Hex(group->id);
        json.Key("members");
        json.BeginArray();
        // Relies on the first npcsNum entries of the group pointing to NPCs, as each one's id is
        // read directly.
        for (uint32_t i = 0; i < group->npcsNum; ++i)
            json.Hex(group->npcs[i]->id);
        json.EndArray();
        json.EndObject();
    });
    json.EndArray();
    json.EndObject();
}

// Nothing here calls WriteNPCs: this static object hands it over with the section's name when the
// program's statics are constructed.
const System::StateDumpSection s_npcsSection("npcs", WriteNPCs);

} // namespace

void zNPCDumpAgents(System::JsonWriter& json)
{
    json.BeginArray();
    // Without a current scene the result is still a valid, empty array.
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zNPCGeneric>(zNPCGeneric::kType, [&](zNPCGeneric* npc) {
            // Generic NPCs without a steering are left out of this list; the "npcs" section has no
            // such filter.
            if (npc->npcSteering)
                WriteAgent(json, *npc);
        });
    json.EndArray();
}
