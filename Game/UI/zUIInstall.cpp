// The widgets' places in the scene's lifecycle, and the state dump's "ui": per
// widget its state, the manager's order and switches, per group its state and
// members, per masher its rate.
#include "Game/UI/zUIInstall.h"

#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/UI/zButtonMasher.h"
#include "Game/UI/zUI.h"
#include "Game/UI/zUIGroup.h"
#include "Game/UI/zUIMgr.h"

namespace {

// Connects the widget code to the scene and writes its state dump. zUIInstall places the set-up,
// update and exit calls of the manager and the mashers in the scene's duties and gives the group
// kind its two callbacks; zUIRemove takes them out again. One flag pairs the two, so a repeated
// call of either does nothing. The dump section is a static object and does not depend on that
// flag.
void SetupUIGroup(xBase* object, zScene*)
{
    if (zUIGroup* group = xBaseCast<zUIGroup>(object))
        zUIGroupSetup(group);
}

void WriteUIWidget(System::JsonWriter& json, const zUI* widget)
{
    json.BeginObject();
    json.Key("type");
    json.String(Util::g_rttidDataTable[widget->typeID].tidName);
    json.Key("uid");
    json.Hex(widget->id);
    // Adds the widget's own keys to the object opened here, after its type and uid.
    widget->DumpState(json);
    json.EndObject();
}

void WriteUIState(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("widgets");
    json.BeginArray();
    // Follows the manager's sorted list: the smallest z comes first, which is the widget drawn
    // last, on top.
    for (int i = 0; i < zUIMgrCount(); ++i)
        WriteUIWidget(json, zUIMgrAt(i));
    json.EndArray();
    json.Key("anyActive");
    json.Bool(uiAnyActive != 0);
    json.Key("activePadMask");
    json.Hex(zUIMgrGetActivePadMask());
    json.Key("pointerTimers");
    json.BeginArray();
    for (float timer : UIMgr::padDisabledTimer)
        json.Float(timer);
    json.EndArray();
    json.Key("groups");
    json.BeginArray();
    // Without a current scene the array is still written, but empty.
    if (zScene* scene = globals.sceneCur)
    {
        scene->ForEach<zUIGroup>(zUIGroup::kType, [&](const zUIGroup* group) {
            json.BeginObject();
            json.Key("uid");
            json.Hex(group->id);
            group->DumpState(json);
            json.Key("members");
            json.BeginArray();
            // An unresolved member is written as 0, so positions still match the record's list.
            for (int32_t m = 0; m < group->count; ++m)
                json.Hex(group->items[m] ? group->items[m]->id : 0);
            json.EndArray();
            json.EndObject();
        });
    }
    json.EndArray();
    json.Key("mashers");
    json.BeginArray();
    for (int slot = 0; slot < zButtonMasherController::ObjectCount(); ++slot)
    {
        // Empty slots are skipped, so the array can be shorter than ObjectCount.
        if (const zButtonMasherMashChecker* checker = zButtonMasherController::At(slot))
        {
            json.BeginObject();
            json.Key("uid");
            json.Hex(checker->id);
            checker->DumpState(json);
            json.EndObject();
        }
    }
    json.EndArray();
    json.EndObject();
}

System::StateDumpSection s_uiSection("ui", WriteUIState);

bool s_uiInstalled = false;

} // namespace

void zUIInstall()
{
    if (s_uiInstalled)
        return;
    // Every duty is filed under the same owner, which lets zUIRemove drop them all with one call.
    zSceneInstallDuty(SCENE_DUTY_INIT_BUTTON_MASHERS, SCENE_OWNER_INTERFACE,
                      [](zScene*, float) { zButtonMasherController::Init(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_INTERFACE_MANAGER, SCENE_OWNER_INTERFACE,
                      [](zScene* scene, float) { zUIMgrInit(scene); });
    // zUIMgrRender draws nothing while the HDR switch is on, so this step lets the normal drawing
    // pass run.
    zSceneInstallDuty(SCENE_DUTY_SETUP_INTERFACE_HDR_OFF, SCENE_OWNER_INTERFACE,
                      [](zScene*, float) { zUIMgrEnableHDR(false); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_INTERFACE_MANAGER, SCENE_OWNER_INTERFACE,
                      [](zScene*, float dt) { zUIMgrUpdate(dt); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_BUTTON_MASHERS, SCENE_OWNER_INTERFACE,
                      [](zScene*, float dt) { zButtonMasherController::UpdateAll(dt); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_INTERFACE_MANAGER, SCENE_OWNER_INTERFACE,
                      [](zScene* scene, float) { zUIMgrExit(scene); });
    // The kind tables may have no row for groups; the callback is then simply not set.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zUIGroup::kType))
        kind->setup = SetupUIGroup;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zUIGroup::kType))
        kind->update = zUIGroupUpdate;
    s_uiInstalled = true;
}

void zUIRemove()
{
    if (!s_uiInstalled)
        return;
    zSceneRemoveDuties(SCENE_OWNER_INTERFACE);
    // The group callbacks sit in the kind tables rather than among the duties, so they are cleared
    // separately.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zUIGroup::kType))
        kind->setup = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zUIGroup::kType))
        kind->update = nullptr;
    s_uiInstalled = false;
}
