// The state dump's NPC agents, in its "behaviour" section: per generic NPC with a
// steering, where it stands, its steering (control kind, wanted velocity,
// heading, net and triangle), its perception (types, status, targets and what
// it perceives of them) and the route of its running move-to action.
#include "Game/NPC/zNPCDump.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/AI/zBTClient.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"

#include <string>

namespace {

void Vec(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    for (float c : {v.x, v.y, v.z})
        json.Float(c);
    json.EndArray();
}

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
    json.Key("triangle");
    json.Int(steering.wallNetPosition.curTriangleId);
    json.EndObject();
}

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
    static const char* const kStatus[] = {"Normal", "Never", "Always"};
    json.BeginObject();
    json.Key("types");
    json.BeginArray();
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
        if (!target.targetEnt)
            continue;
        json.BeginObject();
        json.Key("slot");
        json.Int(i);
        json.Key("uid");
        json.Hex(target.targetEnt->id);
        json.Key("perceivedAny");
        json.Bool(target.perceivedAny);
        json.Key("perceived");
        json.BeginArray();
        for (uint32_t type = 0; type < zNPCPerception::kAnyType; ++type)
        {
            const zPerceptionType& answer = target.types[type];
            if (answer.typeAsset && !answer.isDirty && answer.isPerceived)
                PerceptionTypeName(json, type);
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// The move-to action among the client's running leaves, if any.
const zNPCBTMoveToAction* RunningMoveTo(zBTClient* client)
{
    if (!client)
        return nullptr;
    for (zBTTask* t : client->interpreter.running)
    {
        const auto* task = dynamic_cast<const zBTActionTask*>(t);
        if (task && task->action && task->action->GetTypeID() == xStrHash("Action_NPC_MoveTo"))
            return static_cast<const zNPCBTMoveToAction*>(task->action);
    }
    return nullptr;
}

void WriteRoute(System::JsonWriter& json, const zNPCBTMoveToAction& moveTo)
{
    const zPathFinderSearchPathEvaluator& route = moveTo.pathFinder.wallNetEvaluator;
    json.BeginObject();
    json.Key("waypoints");
    json.BeginArray();
    for (int i = 0; route.steps && i < route.totalSteps; ++i)
        Vec(json, route.steps[i].destination);
    json.EndArray();
    json.Key("step");
    json.Int(route.currentStep);
    json.Key("answer");
    json.String(AnswerName(moveTo.pathResult));
    json.Key("destination");
    Vec(json, moveTo.finalDest);
    json.EndObject();
}

void WriteAgent(System::JsonWriter& json, const zNPCGeneric& npc)
{
    json.BeginObject();
    json.Key("uid");
    json.Hex(npc.id);
    json.Key("position");
    xVec3 at{};
    npc.GetPosition(at);
    Vec(json, at);
    json.Key("steering");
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
    json.EndObject();
}

} // namespace

void zNPCDumpAgents(System::JsonWriter& json)
{
    json.BeginArray();
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zNPCGeneric>(zNPCGeneric::kType, [&](zNPCGeneric* npc) {
            if (npc->npcSteering)
                WriteAgent(json, *npc);
        });
    json.EndArray();
}
