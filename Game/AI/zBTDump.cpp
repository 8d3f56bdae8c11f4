// The state dump's "behaviour" section: the depot's trees, every client with
// its running tasks, blackboard and scheduler entries, and the NPC agents.
#include "Core/x/xBase.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Engine/System/StateDump.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTDepot.h"
#include "Game/NPC/zNPCDump.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

// Writes a snapshot of the behaviour system as one JSON object, reading live state without
// changing it. WriteBehaviour goes through the depot's trees, then the linked list of clients, and
// leaves the agents to the NPC code. For each client it writes the running tasks, the blackboard
// and the scheduler's entries; tasks and entries share one helper, so they can be matched by node
// id. Objects appear as ids, slot names or a mere "set", not as addresses.
void WriteTree(System::JsonWriter& json, const zBT& tree)
{
    json.BeginObject();
    json.Key("uid");
    json.Hex(tree.id);
    // Counts nodes per kind; the map sorts by name, so the order does not depend on the node
    // array.
    std::map<std::string, int> kinds;
    for (int i = 0; i < tree.nodeCount; ++i)
        ++kinds[tree.nodes[i]->KindName()];
    json.Key("nodes");
    json.BeginObject();
    for (const auto& [kind, count] : kinds)
    {
        json.Key(kind.c_str());
        json.Int(count);
    }
    json.EndObject();
    json.Key("root");
    if (tree.root)
        json.String(tree.root->KindName());
    else
        json.Null();
    json.EndObject();
}

// Tells only whether the pointer is set, so the output does not vary with where the object lies in
// memory.
void HeldOrNull(System::JsonWriter& json, const void* p)
{
    if (p)
        json.String("set");
    else
        json.Null();
}

void IdOrNull(System::JsonWriter& json, const xBase* b)
{
    if (b)
        json.Hex(b->id);
    else
        json.Null();
}

// A player by its slot, "P1" to "P4", as behaviour sets name them; one in no
// slot only as held.
void PlayerOrNull(System::JsonWriter& json, const zPlayer* player)
{
    const auto& slots = xglobals->players.playerArray;
    // A null player could match an empty slot here, so the test below checks the pointer as well
    // as the search result.
    const auto slot = std::find(std::begin(slots), std::end(slots), player);
    if (player && slot != std::end(slots))
    {
        char name[16];
        // Slots count from 0 and names from 1: a player in slot 2 is written as "P3".
        std::snprintf(name, sizeof name, "P%d", int(slot - std::begin(slots)) + 1);
        json.String(name);
    }
    else
        HeldOrNull(json, player);
}

} // namespace

// The type tag alone picks the cast, which is unchecked, so the tag must agree with the variable's
// real class. A type without a case is written as null, which keeps the caller's "value" key
// paired with a value. Unlike the helpers around it, this function can be called from other source
// files.
void zBlackboardDumpValue(System::JsonWriter& json, const zVariableBase& v)
{
    switch (v.type)
    {
    case eVarType_S32: json.Int(static_cast<const zVariable<int>&>(v).value); break;
    case eVarType_F32: json.Float(static_cast<const zVariable<float>&>(v).value); break;
    case eVarType_xVec3:
    {
        const xVec3& p = static_cast<const zVariable<xVec3>&>(v).value;
        json.BeginArray();
        for (float c : {p.x, p.y, p.z})
            json.Float(c);
        json.EndArray();
        break;
    }
    case eVarType_UID: json.Hex(static_cast<const zVariable<Sext::uid>&>(v).value.Get()); break;
    case eVarType_xBasePtr: IdOrNull(json, static_cast<const zVariable<xBase*>&>(v).value); break;
    case eVarType_zInteractionQvPtr: IdOrNull(json, static_cast<const zVariable<zInteractionQvRef>&>(v).value.object); break;
    case eVarType_zVariableEventData:
        json.Int(static_cast<const zVariable<zVariableEventData>&>(v).value.eventID);
        break;
    case eVarType_zPlayerPtr: PlayerOrNull(json, static_cast<const zVariable<zPlayer*>&>(v).value); break;
    case eVarType_xMovePointPtr: IdOrNull(json, static_cast<const zVariable<xMovePoint*>&>(v).value); break;
    default: json.Null(); break;
    }
}

namespace {

// Adds its keys to an object the caller has already opened and will close, so the caller can
// append fields of its own.
void WriteEntry(System::JsonWriter& json, const zSchedulerTask* task, eTaskState state)
{
    // The scheduler knows only the base type; the cast relies on a client's scheduler holding
    // nothing but behaviour-tree tasks.
    const auto* t = static_cast<const zBTTask*>(task);
    json.Key("node");
    // A task without a node is written as id 0 and kind "?".
    json.Int(t->node ? t->node->id : 0);
    json.Key("kind");
    json.String(t->node ? t->node->KindName() : "?");
    json.Key("state");
    json.String(zTaskStateName(state));
}

void WriteClient(System::JsonWriter& json, zBTClient& client)
{
    json.BeginObject();
    json.Key("owner");
    if (const xBase* owner = client.GetOwner())
        json.Hex(owner->id);
    else
        json.Null();

    json.Key("tasks");
    json.BeginArray();
    const zScheduler& scheduler = client.interpreter.scheduler;
    for (zBTTask* t : client.interpreter.running)
    {
        // The interpreter's running list and the scheduler are separate, so a task may have no
        // entry; its state is then written as Unknown.
        const zScheduler::Entry* e = scheduler.FindEntry(t);
        json.BeginObject();
        WriteEntry(json, t, e ? e->state : eTaskState_Unknown);
        json.EndObject();
    }
    json.EndArray();

    json.Key("blackboard");
    json.BeginArray();
    for (uint32_t i = 0; i < client.blackboard.size; ++i)
    {
        // The table can have empty slots, so all of it is walked and the gaps are skipped.
        const zVariableBase* v = client.blackboard.variables[i];
        if (!v)
            continue;
        json.BeginObject();
        json.Key("key");
        json.Hex(v->id);
        json.Key("type");
        json.String(zVarTypeName(v->type));
        json.Key("value");
        zBlackboardDumpValue(json, *v);
        json.EndObject();
    }
    json.EndArray();

    json.Key("scheduler");
    json.BeginArray();
    // Written from the scheduler's side, with the two flags that the task list above leaves out. A
    // task with an entry therefore shows up in both lists.
    scheduler.ForEachEntry([&](const zScheduler::Entry& e) {
        json.BeginObject();
        WriteEntry(json, e.task, e.state);
        json.Key("processing");
        json.Bool(e.processing);
        json.Key("duplicate");
        json.Bool(e.duplicate);
        json.EndObject();
    });
    json.EndArray();
    json.EndObject();
}

void WriteBehaviour(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("trees");
    json.BeginArray();
    for (int i = 0; i < zBTDepot::depot.itemCount; ++i)
    {
        // An asset that gave no tree can leave a slot with a null item, which is skipped.
        if (const zBT* tree = zBTDepot::depot.items[i].item)
            WriteTree(json, *tree);
    }
    json.EndArray();
    json.Key("clients");
    json.BeginArray();
    for (zBTClient* c = zBTClient::first; c; c = c->next)
        WriteClient(json, *c);
    json.EndArray();
    json.Key("agents");
    // Follows a bare key, so the call must write exactly one JSON value.
    zNPCDumpAgents(json);
    json.EndObject();
}

// Ties the section's name to its writer; nothing here calls WriteBehaviour directly.
System::StateDumpSection sBehaviourSection("behaviour", WriteBehaviour);

} // namespace
