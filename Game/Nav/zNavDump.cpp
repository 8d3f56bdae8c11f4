// The state dump's "navigation" section: the current scene's wall nets,
// groups, navigation markers and links, each with its uid and the state the
// object reports, then the search maps and the searches under way.
#include "Core/x/xGlobals.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zSearchManager.h"
#include "Game/Nav/zWallNet.h"

namespace {

// The objects of one kind as an array of {uid, state...}.
template <class T>
void DumpKind(System::JsonWriter& json, zScene* scene, const char* key)
{
    json.Key(key);
    json.BeginArray();
    if (scene)
    {
        scene->ForEach<T>(T::kType, [&](T* object) {
            json.BeginObject();
            json.Key("uid");
            json.Hex(object->id);
            object->DumpState(json);
            json.EndObject();
        });
    }
    json.EndArray();
}

void NavigationDumpState(System::JsonWriter& json)
{
    zScene* scene = xglobals->sceneCur;
    json.BeginObject();
    DumpKind<zWallNet>(json, scene, "wallNets");
    DumpKind<zWallNetGroup>(json, scene, "groups");
    DumpKind<zNavMarker>(json, scene, "markers");
    DumpKind<zNavLink>(json, scene, "links");
    gSearchManager.DumpState(json);
    json.EndObject();
}

const System::StateDumpSection s_navigationDumpSection("navigation", NavigationDumpState);

} // namespace
