// The state dump's "combat" section: the entities the combat system listed in
// the last frame, globals.boundUpdateTime, and the last hits dealt (oldest
// first), each with its target's uid, hit source, damage and the hit event
// sent to the target (0 when none was: players and NPCs take hits through
// their own damage handling).
#include "Engine/System/StateDump.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Frame/zGlobals.h"

#include "Core/x/xEnt.h"

namespace {

void CombatDumpState(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("listed");
    json.BeginArray();
    for (int i = 0; i < zCombatSystemListed(); ++i)
        json.Hex(zCombatSystemEntity(i)->id);
    json.EndArray();
    json.Key("boundUpdateTime");
    json.Int(globals.boundUpdateTime);
    json.Key("hits");
    json.BeginArray();
    zCombatHitRecord hits[kCombatHitHistory];
    const int count = zCombatRecentHits(hits);
    for (int i = 0; i < count; ++i)
    {
        json.BeginObject();
        json.Key("target");
        json.Hex(hits[i].targetID);
        json.Key("source");
        json.Int(int(hits[i].source));
        json.Key("damage");
        json.Float(hits[i].damage);
        json.Key("event");
        json.Hex(hits[i].event);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

const System::StateDumpSection s_combatDumpSection("combat", CombatDumpState);

} // namespace
