// The object kinds as the scene treats them.
#include "Game/Frame/zSceneKinds.h"

#include "Core/x/TemplateEntity.h"
#include "Core/x/xCounter.h"
#include "Core/x/xFunctionGenerator.h"
#include "Core/x/xGroup.h"
#include "Core/x/xLight.h"
#include "Core/x/xTimer.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/RTTIDTable.h"
#include "Game/Entities/xBSP.h"
#include "Game/Frame/zEventSpy.h"
#include "Game/Frame/zReference.h"
#include "Game/Frame/zScript.h"
#include "Game/Nav/zDirection.h"
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zWallNet.h"
#include "Platform/OS/OS.h"

#include <array>
#include <iterator>

namespace {

// Holds the tables, keyed by numeric type, that drive an object's set-up, update, reset, exit and
// saving. Small adapters at the top cast the generic object to its class, so that typed methods
// fit the one function signature a row can hold. Row order matters for set-up, while the update,
// reset and save tables are also searched by type through the find functions. Most rows are
// writable in place, so a null function can be filled in later. The save rows are private: they
// change only through an install and a removal, which falls back on a constant copy.
void zSceneSetupLight(xBase* object, zScene*)
{
    // The row's type number and the class named here are tied together only by the table, so the
    // cast is what checks them. When it yields null the object is left alone, and a wrong pairing
    // shows up as missing set-up, with no report.
    if (xLightEnt* light = xBaseCast<xLightEnt>(object))
        light->Setup();
}

void zSceneSetupGroup(xBase* object, zScene*)
{
    if (xGroup* group = xBaseCast<xGroup>(object))
        group->Setup();
}

void zSceneSetupTemplate(xBase* object, zScene*)
{
    if (World::TemplateEntity* instance = xBaseCast<World::TemplateEntity>(object))
        instance->Setup();
}

void zSceneSetupEventSpy(xBase* object, zScene*)
{
    if (zEventSpy* spy = xBaseCast<zEventSpy>(object))
        spy->Setup();
}

void zSceneUpdateFunctionGenerator(xBase* object, xScene*, float dt)
{
    // Generators need only the time step, so the scene argument is dropped. It stays in the
    // signature because all update rows share one function type.
    if (xFunctionGenerator* generator = xBaseCast<xFunctionGenerator>(object))
        generator->Update(dt);
}

void zSceneUpdateBSP(xBase* object, xScene* scene, float dt)
{
    // This goes through the free function xEntUpdate, which takes the scene as well as the time
    // step, unlike the generator's own Update above.
    if (xBSP* bsp = xBaseCast<xBSP>(object))
        xEntUpdate(bsp, scene, dt);
}

void zSceneSetupWallNet(xBase* object, zScene*)
{
    // The table lists wall nets (98) ahead of wall net groups (177) and nav markers (175), so each
    // net's box has been computed by the time those later rows run.
    if (zWallNet* net = xBaseCast<zWallNet>(object))
        net->CalcBoundingBox();
}

void zSceneSetupWallNetGroup(xBase* object, zScene*)
{
    if (zWallNetGroup* group = xBaseCast<zWallNetGroup>(object))
        group->Setup();
}

// Markers after the nets they stand on, links after their markers.
void zSceneSetupNavMarker(xBase* object, zScene*)
{
    if (zNavMarker* marker = xBaseCast<zNavMarker>(object))
        zNavMarkerSetup(marker);
}

void zSceneSetupNavLink(xBase* object, zScene*)
{
    // Links find their markers by uid, which is why row 176 directly follows row 175. Swapping the
    // two would set links up against markers that have not been placed yet.
    if (zNavLink* link = xBaseCast<zNavLink>(object))
        zNavLinkSetup(link);
}

void zSceneSetupDirection(xBase* object, zScene*)
{
    if (zDirection* direction = xBaseCast<zDirection>(object))
        direction->Setup();
}

void zSceneResetCounter(xBase* object, zScene*)
{
    // This is the one reset row that comes with a function. Type 76 is also in the save table, so
    // a counter's value can come from here or from xCounterLoad.
    if (xCounter* counter = xBaseCast<xCounter>(object))
        counter->Reset();
}

} // namespace

// Position in this table is the set-up order, so a new row belongs after the rows of the kinds it
// depends on, and kSceneSetupKindCount must grow with it. The text names the operation and has no
// effect on which function runs. A type may appear in several tables: platforms (86) have a row
// here and in the update, reset and save tables, and each row's function has to be installed
// separately.
zSceneSetupKind g_sceneSetupKinds[kSceneSetupKindCount] = {
    {229, "xLightEnt::Setup", zSceneSetupLight},
    {90, "zEntSimpleObj_Setup", nullptr},
    {86, "zPlatform_Setup", nullptr},
    {78, "nothing", nullptr},
    {99, "Direction (virtual set-up)", zSceneSetupDirection},
    {101, "zEventSpy::Setup", zSceneSetupEventSpy},
    {94, "zTriggerEntity::DoSetup", nullptr},
    {92, "TriggerPhantom::Setup", nullptr},
    {98, "zWallNet::CalcBoundingBox", zSceneSetupWallNet},
    {177, "zWallNetGroup::Setup", zSceneSetupWallNetGroup},
    {175, "zNavMarker: position, wall net and triangle", zSceneSetupNavMarker},
    {176, "zNavLink: markers by uid, then Reset", zSceneSetupNavLink},
    {61, "SoundFX (virtual set-up)", nullptr},
    {63, "nothing", nullptr},
    {183, "nothing", nullptr},
    {102, "zPolygonalVolume::Setup", nullptr},
    {110, "zBreakawayPlatform::Setup", nullptr},
    {112, "zCinematic::Setup", nullptr},
    {115, "zPOWGroup::Setup", nullptr},
    {119, "zExplosiveObject::Setup", nullptr},
    {190, "zNPCGenericPool::Setup", nullptr},
    {203, "zCamTweakCurve::Setup", nullptr},
    {160, "zFountain::Setup", nullptr},
    {158, "zHammer::Setup", nullptr},
    {154, "zHitButton::Setup", nullptr},
    {156, "zPuckReflector::Setup", nullptr},
    {159, "zRubberBand::Setup", nullptr},
    {157, "zSpinner::Setup", nullptr},
    {155, "zTrampoline::Setup", nullptr},
    {131, "zLedge::Setup", nullptr},
    {132, "zLedgeGrab::Setup", nullptr},
    {108, "zCollectibleSpawner::Setup", nullptr},
    {162, "zBungeeBall::Setup", nullptr},
    {163, "zInflatablePlatform::Setup", nullptr},
    {164, "zWaterWheel::Setup", nullptr},
    {161, "zTiki::Reset", nullptr},
    {141, "zPlantTrap::Setup", nullptr},
    {103, "ElectricCylinder::Setup", nullptr},
    {104, "ElectricPoint::Reset", nullptr},
    {105, "ElectricArc::Setup", nullptr},
    {170, "zHintSphere::Setup", nullptr},
    {59, "zSoundCue::Setup", nullptr},
    {116, "zInWorldIconWidget::Setup", nullptr},
    {62, "zSoundFXMultiple::Setup", nullptr},
    {171, "zSlope::Setup", nullptr},
    {215, "zScaleform::DoSetup", nullptr},
    {217, "zUIGroupSetup", nullptr},
    {254, "zCatapult::Setup", nullptr},
    {205, "zPlayerLocationEntConnector::Setup", nullptr},
};

// Kept out of the main table because groups are set up in an earlier step, before any row there
// runs.
zSceneSetupKind g_sceneGroupSetupKind = {80, "xGroup::Setup", zSceneSetupGroup};

// These rows run after the main table, again in order. Template instances (196) come last, so
// their Setup sees the effect spawners and floating collectibles already handled.
zSceneSetupKind g_sceneLateSetupKinds[kSceneLateSetupKindCount] = {
    {259, "FX::zFXSpawnWithSoundAssetMultiple::Setup", nullptr},
    {260, "FX::zFXSpawnWithSoundAssetMultiple::Setup", nullptr},
    {109, "zFloatingCollectible::Setup", nullptr},
    {196, "World::TemplateEntity::Setup", zSceneSetupTemplate},
};

// A row matters even while its function is null, because the pause rule and the last flag are read
// from it too. The flag is set for platforms (86), trampolines (155) and springboards (250), whose
// keyframed motion is zeroed before the update. A type without a row, such as lights (229), never
// reaches the update list, so adding an update to a new type means adding a row and raising
// kSceneUpdateTypeCount.
zSceneUpdateKind g_sceneUpdateKinds[kSceneUpdateTypeCount] = {
    {86, nullptr, SCENE_PAUSED_CINEMATIC_PLATFORMS, true}, // Platform: zPlatform_Update
    {91, xTimerUpdate, SCENE_PAUSED_TIMER, false},
    {89, zScriptUpdate, SCENE_PAUSED_SCRIPT, false},
    {69, zSceneUpdateBSP, SCENE_PAUSED_SKIP, false},
    {183, nullptr, SCENE_PAUSED_SKIP, false},
    {59, nullptr, SCENE_PAUSED_SKIP, false},
    {61, nullptr, SCENE_PAUSED_SKIP, false}, // SoundFX: Update
    {110, nullptr, SCENE_PAUSED_SKIP, false}, // BreakawayPlatform: Update
    {115, nullptr, SCENE_PAUSED_SKIP, false}, // POWGroup: Update
    {92, nullptr, SCENE_PAUSED_SKIP, false},  // TriggerPhantom: Update
    {118, nullptr, SCENE_PAUSED_SKIP, false}, // ProjectileSpawner: Update
    {119, nullptr, SCENE_PAUSED_SKIP, false}, // ExplosiveObject: Update
    {129, nullptr, SCENE_PAUSED_SKIP, false},
    {259, nullptr, SCENE_PAUSED_ZERO_DT, false}, // FXSpawn: FX::zFXSpawn::Update
    {260, nullptr, SCENE_PAUSED_ZERO_DT, false}, // FXInstance: FX::zFXSpawn::Update
    {106, nullptr, SCENE_PAUSED_SKIP, false},
    {108, nullptr, SCENE_PAUSED_SKIP, false}, // CollectibleSpawner: Update
    {141, nullptr, SCENE_PAUSED_SKIP, false}, // PlantTrap: Update
    {195, nullptr, SCENE_PAUSED_SKIP, false}, // ScreenWarp: Emit
    {116, nullptr, SCENE_PAUSED_SKIP, false}, // InWorldIconWidget: UpdateAndRender
    {160, nullptr, SCENE_PAUSED_SKIP, false}, // Fountain: Update
    {158, nullptr, SCENE_PAUSED_SKIP, false}, // Hammer: Update
    {154, nullptr, SCENE_PAUSED_SKIP, false}, // HitButton: Update
    {156, nullptr, SCENE_PAUSED_SKIP, false}, // PuckReflector: Update
    {159, nullptr, SCENE_PAUSED_SKIP, false}, // RubberBand: Update
    {157, nullptr, SCENE_PAUSED_SKIP, false}, // Spinner: Update
    {155, nullptr, SCENE_PAUSED_SKIP, true},  // Trampoline: Update
    {161, nullptr, SCENE_PAUSED_SKIP, false}, // Tiki: Update
    {162, nullptr, SCENE_PAUSED_SKIP, false}, // BungeeBall: Update
    {163, nullptr, SCENE_PAUSED_SKIP, false}, // InflatablePlatform: Update
    {164, nullptr, SCENE_PAUSED_SKIP, false}, // WaterWheel: Update
    {219, nullptr, SCENE_PAUSED_SKIP, false}, // HudQX: Update
    {222, nullptr, SCENE_PAUSED_SKIP, false}, // BuyScreen: Update
    {105, nullptr, SCENE_PAUSED_SKIP, false}, // ElectricArc: Update
    {104, nullptr, SCENE_PAUSED_SKIP, false}, // ElectricPoint: Update
    {103, nullptr, SCENE_PAUSED_SKIP, false}, // CylinderAsset: ElectricCylinder::Update
    {132, nullptr, SCENE_PAUSED_UPDATE, false}, // LedgeGrab: TimeStep
    {133, nullptr, SCENE_PAUSED_SKIP, false},
    {135, nullptr, SCENE_PAUSED_SKIP, false},
    {172, nullptr, SCENE_PAUSED_SKIP, false},
    {136, nullptr, SCENE_PAUSED_SKIP, false},
    {127, nullptr, SCENE_PAUSED_SKIP, false},
    {122, nullptr, SCENE_PAUSED_SKIP, false},
    {128, nullptr, SCENE_PAUSED_SKIP, false},
    {137, nullptr, SCENE_PAUSED_SKIP, false},
    {140, nullptr, SCENE_PAUSED_SKIP, false},
    {142, nullptr, SCENE_PAUSED_SKIP, false},
    {139, nullptr, SCENE_PAUSED_SKIP, false},
    {143, nullptr, SCENE_PAUSED_SKIP, false},
    {145, nullptr, SCENE_PAUSED_SKIP, false},
    {146, nullptr, SCENE_PAUSED_SKIP, false},
    {147, nullptr, SCENE_PAUSED_SKIP, false},
    {123, nullptr, SCENE_PAUSED_SKIP, false},
    {124, nullptr, SCENE_PAUSED_SKIP, false},
    {175, nullptr, SCENE_PAUSED_SKIP, false},
    {149, nullptr, SCENE_PAUSED_SKIP, false},
    {165, nullptr, SCENE_PAUSED_SKIP, false},
    {166, nullptr, SCENE_PAUSED_SKIP, false},
    {167, nullptr, SCENE_PAUSED_SKIP, false},
    {170, nullptr, SCENE_PAUSED_SKIP, false}, // HintSphere: UpdateParseOne
    {188, nullptr, SCENE_PAUSED_SKIP, false},
    {134, nullptr, SCENE_PAUSED_SKIP, false},
    {178, nullptr, SCENE_PAUSED_SKIP, false},
    {186, nullptr, SCENE_PAUSED_SKIP, false},
    {191, nullptr, SCENE_PAUSED_SKIP, false},
    {125, nullptr, SCENE_PAUSED_SKIP, false},
    {171, nullptr, SCENE_PAUSED_SKIP, false},
    {150, nullptr, SCENE_PAUSED_SKIP, false},
    {152, nullptr, SCENE_PAUSED_SKIP, false},
    {148, nullptr, SCENE_PAUSED_SKIP, false},
    {144, nullptr, SCENE_PAUSED_SKIP, false},
    {153, nullptr, SCENE_PAUSED_SKIP, false},
    {151, nullptr, SCENE_PAUSED_SKIP, false},
    {126, nullptr, SCENE_PAUSED_SKIP, false},
    {169, nullptr, SCENE_PAUSED_SKIP, false},
    {208, zSceneUpdateFunctionGenerator, SCENE_PAUSED_SKIP, false},
    {250, nullptr, SCENE_PAUSED_SKIP, true},  // Springboard: xEntUpdate
    {217, nullptr, SCENE_PAUSED_UPDATE, false}, // UI_Group: zUIGroupUpdate
    {254, nullptr, SCENE_PAUSED_SKIP, false}, // Catapult: Update
    {255, nullptr, SCENE_PAUSED_SKIP, false}, // UI_Flash_On_Screen_Text: Update
    {205, nullptr, SCENE_PAUSED_SKIP, false}, // Player_Location_Ent_Connector: MoveEntsToPlayerLocation
};

// Being listed is itself a decision: a type with a row is not sent the forced reset event, even
// when its function is null. Removing the group row (80), for example, would turn doing nothing
// into a reset by event.
zSceneObjectKind g_sceneResetKinds[kSceneResetKindCount] = {
    {61, nullptr},  // SoundFX: Reset
    {76, zSceneResetCounter},
    {80, nullptr},  // Group: nothing
    {85, nullptr},  // Player: nothing
    {86, nullptr},  // Platform: zPlatform::Reset
    {108, nullptr}, // CollectibleSpawner: Reset
    {109, nullptr}, // FloatingCollectible: Reset(true, null)
    {159, nullptr}, // RubberBand: Reset
};

// All four functions start out null, so these types get no exit work until a subsystem fills in
// its row.
zSceneObjectKind g_sceneExitKinds[kSceneExitKindCount] = {
    {62, nullptr},  // SoundFXMultiple: SceneExit
    {59, nullptr},  // SoundCue: SceneExit
    {170, nullptr}, // HintSphere: SceneExit
    {162, nullptr}, // BungeeBall: SceneExit
};

namespace {

// The kinds as built: the kinds without functions are those of later subsystems,
// which install their writers and readers.
constexpr zSceneSaveKind kSceneSaveKindsAsBuilt[] = {
    {75, xBaseSave, xBaseLoad},   // Conditional
    {76, xCounterSave, xCounterLoad},
    {78, xBaseSave, xBaseLoad},   // Dispatcher
    {80, xGroupSave, xGroupLoad},
    {81, xBaseSave, xBaseLoad},   // MovePoint
    {86, nullptr, nullptr},       // Platform: zEntSave / zEntLoad
    {89, xBaseSave, xBaseLoad},   // Script
    {90, nullptr, nullptr},       // SimpleObjectOG: zEntSave / zEntLoad
    {91, xTimerSave, xTimerLoad},
    {93, xBaseSave, xBaseLoad},   // TriggerOG
    {100, xBaseSave, xBaseLoad},  // Portal
    {109, nullptr, nullptr},      // FloatingCollectible: its Save / Load
    {161, nullptr, nullptr},      // Tiki: zTiki::TikiSave / TikiLoad
    {202, xBaseSave, xBaseLoad},  // Camera_Tweak
    {206, zReferenceSave, zReferenceLoad},
};

// The working copy has the same rows in the same order as the constant table, and
// zSceneRemoveSaveKind depends on that. Its initialiser is a constant expression, so the rows are
// in place before any start-up code in another source file could install a kind.
std::array<zSceneSaveKind, std::size(kSceneSaveKindsAsBuilt)> s_sceneSaveKinds = std::to_array(kSceneSaveKindsAsBuilt);

// Works for plain arrays and std::array alike. The return type follows the container: a writable
// table gives a pointer through which the row can be changed, which the install and removal use,
// while the public find functions hand it out as const.
template <class Kinds>
auto zSceneFindKind(Kinds& kinds, uint32_t type) -> decltype(&*std::begin(kinds))
{
    // A linear search that returns the first match, so a type listed twice in one table would have
    // its second row ignored.
    for (auto& kind : kinds)
    {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

} // namespace

const zSceneUpdateKind* zSceneFindUpdateKind(uint32_t type)
{
    // The pointer refers to the live row, so a function installed later is seen through a pointer
    // obtained earlier.
    return zSceneFindKind(g_sceneUpdateKinds, type);
}

const zSceneObjectKind* zSceneFindResetKind(uint32_t type)
{
    // Callers have two nulls to tell apart. A null result means the type is reset by event, while
    // a row with a null operation means the scene handles the type and has nothing to call.
    return zSceneFindKind(g_sceneResetKinds, type);
}

const zSceneSaveKind* zSceneFindSaveKind(uint32_t type)
{
    // A row may still have null functions, as platforms (86) do before their install, so check the
    // function as well as the row before calling it.
    return zSceneFindKind(s_sceneSaveKinds, type);
}

bool zSceneInstallSaveKind(uint32_t type, zSceneSaveFn save, zSceneSaveFn load)
{
    zSceneSaveKind* kind = zSceneFindKind(s_sceneSaveKinds, type);
    // The bound is checked before the name table is indexed, because the type comes from the
    // caller and may lie past the last row. The name is used only in the reports.
    const char* name = type < Util::RTTID_TYPE_COUNT ? Util::g_rttidTypeRows[type].tidName : "unknown";
    if (!kind)
    {
        OSReport("zSceneInstallSaveKind: the save state carries no objects of type %u (%s); refused\n", type, name);
        return false;
    }
    // Requiring both functions keeps the save state readable: a writer without a reader would
    // leave bits that the load does not step over, and every later object would read the wrong
    // ones.
    if (!save || !load)
    {
        OSReport("zSceneInstallSaveKind: the kind %s needs both a writer and a reader; refused\n", name);
        return false;
    }
    // Testing the writer alone is enough, since the two functions are set and cleared as a pair.
    // Kinds that are built with functions, such as counters (76), are refused here too and cannot
    // be overridden.
    if (kind->save)
    {
        OSReport("zSceneInstallSaveKind: the kind %s has its writer and reader already; the second install is "
                 "refused\n",
                 name);
        return false;
    }
    kind->save = save;
    kind->load = load;
    return true;
}

void zSceneRemoveSaveKind(uint32_t type)
{
    // The row's distance from the start of the working copy is also its index in the constant
    // table. Platforms (86) sit at index 5, so row 5 is copied back and both functions become null
    // again, which allows a new install. For counters the copy changes nothing, and an unknown
    // type is ignored.
    if (zSceneSaveKind* kind = zSceneFindKind(s_sceneSaveKinds, type))
        *kind = kSceneSaveKindsAsBuilt[kind - s_sceneSaveKinds.data()];
}
