// The state dump's NPC agents, in its "behaviour" section: per generic NPC with a
// steering, where it stands, its steering (control kind, wanted velocity,
// heading, net and triangle), its perception and the route of its running
// move-to action.
#include "Game/zNPCDump.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/zBTClient.h"
#include "Game/zNPCBTClient.h"
#include "Game/zNPCBTMoveTo.h"
#include "Game/zNPCGeneric.h"
#include "Game/zNPCSteering.h"
#include "Game/zNPCSteeringMoveTo.h"
#include "Game/zScene.h"

namespace {

void Vec(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    for (float c : {v.x, v.y, v.z})
        json.Float(c);
    json.EndArray();
}

// The first cast that succeeds names the control, so a class derived from a tested one gets that
// one's name. Null is returned only when there is no control, which keeps that case apart from
// "Other".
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
    // Indexed by the enum's value, so the names must stay in the order of ePathEvalResult. With
    // seven names, 1 gives "Searching", while 7 or a negative value gives "Unknown".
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
    // The net is referred to by its id. The triangle below is written even when there is no net,
    // so a reader of the dump should look at "net" first.
    if (steering.wallNet)
        json.Hex(steering.wallNet->id);
    else
        json.Null();
    json.Key("triangle");
    json.Int(steering.wallNetPosition.curTriangleId);
    json.EndObject();
}

// The move-to action among the client's running leaves, if any.
const zNPCBTMoveToAction* RunningMoveTo(zBTClient* client)
{
    if (!client)
        return nullptr;
    // The first match in the order of the running list wins; further move-to actions are not
    // reported.
    for (zBTTask* t : client->interpreter.running)
    {
        // Running tasks of other kinds make this cast null and are passed over.
        const auto* task = dynamic_cast<const zBTActionTask*>(t);
        // The static_cast below is unchecked and rests on this type id alone, so no other action
        // class may report the same id.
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
    // The test of route.steps sits in the loop condition, so a route without steps still gives an
    // empty array whatever totalSteps says.
    for (int i = 0; route.steps && i < route.totalSteps; ++i)
        Vec(json, route.steps[i].destination);
    json.EndArray();
    json.Key("step");
    json.Int(route.currentStep);
    json.Key("answer");
    // The answer and the destination come from the action itself, the waypoints and the current
    // step from its path finder's evaluator.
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
    // Without a model this gives the status record's last position, so an NPC with no body is
    // reported where its record placed it.
    npc.GetPosition(at);
    Vec(json, at);
    json.Key("steering");
    // A steering that is not a zNPCSingleSteering is written as null too, although the agent
    // itself is still listed.
    if (const auto* single = dynamic_cast<const zNPCSingleSteering*>(npc.npcSteering))
        WriteSteering(json, *single);
    else
        json.Null();
    // Perception is not attached to the stand-in's NPCs yet.
    json.Key("perception");
    // The key is written even without a value, so every agent object has the same set of keys.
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
    // The array is opened and closed outside the scene test, so a dump taken with no current scene
    // still holds a valid, empty list.
    json.BeginArray();
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zNPCGeneric>(zNPCGeneric::kType, [&](zNPCGeneric* npc) {
            // NPCs without a steering are left out entirely rather than listed with a null one.
            if (npc->npcSteering)
                WriteAgent(json, *npc);
        });
    json.EndArray();
}
