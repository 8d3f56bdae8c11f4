// The scene store, its look-ups and its lifecycle.
//
// Sections: the update list; the store and its look-ups; the pending portal;
// initialisation; set-up; the per-frame update; reset; exit and switch; fades,
// the black-and-white switch and the screen offset; the state dump.
#include "Game/Frame/zScene.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xTimer.h"
#include "Core/x/xUIDMgr.h"
#include "Core/x/xUpdateCull.h"
#include "Core/x/xUtil.h"
#include "Core/x/xVec3.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/Graphics/View.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zDispatcher.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Frame/zReference.h"
#include "Game/Frame/zSceneDependency.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zScenePack.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Frame/zScript.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Carries one scene at a time, held in globals.sceneCur, from loading to unloading. zSceneInit is
// called again and again until its packs are in and its objects are filed by type; zSceneSetup
// then prepares those objects, and zSceneUpdate runs the frame. zSceneReset restarts the same
// scene around a save and reload of its state, while zSceneSwitch decides whether a pending portal
// stays in the scene or leads to zSceneExit and a new init. Memory levels are opened on the way in
// and released on the way out in reverse order, so the order of the stages matters. Fades and the
// black-and-white effect are small state machines stepped by the frame update.
bool gInSceneResetOrInit = false;
bool gInSceneSetup = false;
uint32_t gTransitionSceneID = 0;
uint32_t gNextSceneID = 0;
bool gLevelChanged = false;
int numResets = 0;
int playersActiveAtInitiatedPause = 0;
zSceneScreenAdjust g_sceneScreenAdjust;

namespace {

constexpr uint32_t kTypeGroup = 80;
// The one type that zSceneSetupUpdateCull hands to the culling manager even when the object has no
// model.
constexpr uint32_t kTypeTriggerOG = 93;
constexpr uint32_t kTypeScene = 246;
constexpr uint32_t kSceneBulk = Util::FourCC("BULK");
// A global counter of the persistent pack, cleared with the save state.
constexpr uint64_t kClearedSerializerCounter = 0x390001A0;
// Events without display names that the scene sends at reset, exit and set-up.
constexpr uint32_t kEventSceneStop1 = 0xF4280838;
constexpr uint32_t kEventSceneStop2 = 0x2DE3146B;
constexpr uint32_t kEventSceneBeginLast = 0xEE555197;
constexpr uint32_t kEventCutsceneDump = 0xAE72E9E5;
constexpr uint32_t kEventSceneExit = Util::EventId("Scene Exit");
constexpr uint64_t kCutsceneDumpTargets[] = {0x8DABA968, 0xF5CA992D};
// The game states a pending scene change switches to (the game frame's).
constexpr int kGameStateSceneSwitch = 8;
constexpr int kGameStateMenuSwitch = 10;

// --- Memory levels of the scene -----------------------------------------------------

struct zSceneMemory
{
    // The level of a scene and its players: it stays from one scene to the next
    // while they keep the same players (and so the packs both scenes share).
    int sceneInit = -1;
    // Opened in stage 1 of zSceneInit when keepBase is zero and no pack level is open; zSceneExit
    // with keepBase zero pops it.
    int sceneStart = -1;
    // Opened after sceneStart and before the first pack level, whatever keepBase is. An exit that
    // keeps the base pops back only to here, which leaves what lies below in place.
    int justVAPStart = -1;
    int stack[zSceneDependency::kMaxLoadList] = {-1, -1}; // one per loaded pack
    // Index of the last open pack level, -1 when none is open. zSceneInit and zSceneExit both read
    // a negative value as "no pack is held", and only then touch the levels below the packs.
    int stackTop = -1;
};

zSceneMemory s_sceneMem;

// Opens a level for the next pack; past the two levels of a scene and its
// dependency the pack shares the top level.
void zScenePushPackLevel()
{
    // The increment comes before the store, so the first pack takes stack[0]. The levels nest:
    // they have to be closed from the top down, which is what zScenePopPackLevel does.
    if (s_sceneMem.stackTop + 1 < zSceneDependency::kMaxLoadList)
        s_sceneMem.stack[++s_sceneMem.stackTop] = xMemPushBase();
}

// Closes the top pack level. With none open it does nothing, which absorbs the call zSceneExit
// makes for a pack that opened no level of its own.
void zScenePopPackLevel()
{
    if (s_sceneMem.stackTop < 0)
        return;
    xMemPopBase(s_sceneMem.stack[s_sceneMem.stackTop]);
    s_sceneMem.stack[s_sceneMem.stackTop--] = -1;
}

// Takes the variable by reference and leaves -1 in it, so a second call for the same level does
// nothing and the next init sees that it has to open a new one.
void zScenePopLevel(int& level)
{
    if (level >= 0)
        xMemPopBase(level);
    level = -1;
}

// --- Initialisation state --------------------------------------------------------------

int sceneInitState = 0;
uint32_t sceneInitID = 0;     // the scene id, upper-cased
uint32_t sceneLoadingPack = 0; // the pack being loaded

// --- Scene fade ----------------------------------------------------------------------

struct zSceneFade
{
    xBase* movie = nullptr;
    // Called once when the fade out ends; null when nobody waits. zSceneFadeIn drops it uncalled.
    void (*fadeOutCB)() = nullptr;
    // Counts up from 0 during states 1 and 3; a fade ends when it reaches 1.
    float timer = 0.0f; // seconds
    int state = 0;      // 0 idle, 1 fading out, 2 faded out, 3 fading in
};

zSceneFade SceneFade;

// The renderer's black-and-white effect as the scene drives it.
bool s_bwEffectOn = false;

} // namespace

// --- The update list -----------------------------------------------------------------

OGUpdateList::OGUpdateList()
    : objList(Memory::GlobalHeapMain, eMemMgrTag_Scene), updFlags(Memory::GlobalHeapMain, eMemMgrTag_Scene)
{
    objList.blockSize = kObjectsPerBlock;
    updFlags.blockSize = kFlagWordsPerBlock;
}

void OGUpdateList::Clear()
{
    // The objects are not touched: at a scene's exit they may be gone already.
    // An object's index is only trusted while the list holds it there.
    objList.DeleteBlocks();
    objList.size = 0;
    updFlags.DeleteBlocks();
    updFlags.size = 0;
}

// Appends the object and gives it a bit in the flag words. One word serves 32 objects, so a new
// one is added for indices 0, 32, 64 and so on; object 33 uses bit 1 of word 1. False means there
// was no memory and the object is not in the list.
bool OGUpdateList::PushBack(xBase* object)
{
    const int index = objList.Size();
    if (index % 32 == 0 && !updFlags.PushBack(0))
    {
        OSReport("zScene: no memory for the update list (%d objects)\n", index);
        return false;
    }
    if (!objList.PushBack(object))
    {
        OSReport("zScene: no memory for the update list (%d objects)\n", index);
        return false;
    }
    // The index has to be stored before the next call, which finds the object's bit through it and
    // ignores an object whose index does not lead back to it.
    object->ogUpdateIdx = index;
    UpdateShouldUpdate(object);
    return true;
}

// Recomputes the object's bit from its baseFlags, so it has to be called after those flags change.
// Index 37, for example, is bit 5 of word 1.
void OGUpdateList::UpdateShouldUpdate(xBase* object)
{
    const int i = object->ogUpdateIdx;
    // An index can outlive the list it was given in, since Clear leaves the objects alone.
    // Comparing the entry with the object keeps a stale index from changing the bit of another
    // object.
    if (i < 0 || i >= objList.Size() || objList[i] != object)
        return;
    const uint16_t flags = object->baseFlags;
    // XBASE_ALWAYS_UPDATE wins over both other flags: such an object keeps its bit even while
    // culled or hidden.
    const bool update = (flags & XBASE_ALWAYS_UPDATE) || !(flags & (XBASE_CULLED | XBASE_BSP_HIDDEN));
    uint32_t& word = updFlags[i / 32];
    word = update ? word | (1u << (i % 32)) : word & ~(1u << (i % 32));
}

// --- The store and its look-ups --------------------------------------------------------

zScene::zScene()
{
    // One block of each array from the start.
    update_list.objList.PushBlock();
    update_list.updFlags.PushBlock();
}

zScene::~zScene()
{
    update_list.Clear();
}

uint32_t zScene::SubTypeCount(uint32_t type) const
{
    uint32_t count = 0;
    Util::ForEachSubType(type, [&](uint32_t t) { count += static_cast<uint32_t>(baseInfo[t].Size()); });
    return count;
}

// Gives null when there is no entity manager or no handle for the id, so callers test the result
// before they send events or cast.
xBase* zSceneFindEntity(uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    return handle ? xBaseFromEntity(handle->entity) : nullptr;
}

xBase* zSceneFindObject(uint64_t id)
{
    return zSceneFindEntity(id);
}

xBase* zSceneFindObject(const char* name)
{
    return zSceneFindEntity(xUIDMgrFindUID(xStrHash(name)));
}

// When several loaded packs bring scene parameters, the one with the highest index is taken: with
// three, index 2. Null when none does, for which zSceneInit makes a default record.
Sext::Scene* zSceneFindParameters()
{
    const int count = xSTAssetCountByType(kTypeScene);
    return count > 0 ? static_cast<Sext::Scene*>(xSTFindAssetByType(kTypeScene, count - 1, nullptr)) : nullptr;
}

// Builds the id from the first four characters after the last slash, upper-cased: "levels/ab12_x"
// gives the name "ab12_x" and the id of "AB12". Zero stands for "no scene": a null path gives it
// silently, a name of fewer than four characters, the empty one included, gives it with a report.
uint32_t zScenePathToID(const char* path)
{
    if (!path)
        return 0;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (std::strlen(name) < 4)
    {
        OSReport("zScenePathToID: '%s' names no scene (fewer than four characters)\n", path);
        return 0;
    }
    char up[4];
    for (int i = 0; i < 4; ++i)
        up[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    const uint32_t id = Util::FourCC(up);
    // One name is an alias: "WMNS" leads to the main menu's id, so comparisons with
    // kSceneIDMenuStart hold for both spellings.
    return id == Util::FourCC("WMNS") ? kSceneIDMenuStart : id;
}

int zSceneGetLevelIndex()
{
    return globals.sceneCur ? zDispatcher_FindLevelIndex(globals.sceneCur->sceneID) : -1;
}

bool zSceneInMainMenu()
{
    return globals.sceneCur && globals.sceneCur->sceneID == kSceneIDMenuStart;
}

float zSceneGravity()
{
    return globals.sceneCur ? globals.sceneCur->gravity : 0.0f;
}

void zSceneRequestPortal(const char* path)
{
    if (globals.sceneCur)
        globals.sceneCur->pendingPortal.Set(path);
}

// True for nine consecutive ids, from kSceneIDStoryFirst to that value plus 8. The single
// comparison relies on unsigned arithmetic: an id below the first one wraps round to a very large
// difference and fails the test.
bool zSceneInStoryLevelMainPath()
{
    return globals.sceneCur && globals.sceneCur->sceneID - kSceneIDStoryFirst <= 8;
}

bool zSceneInBoss2Level()
{
    return globals.sceneCur && globals.sceneCur->sceneID == kSceneIDBoss2;
}

// Compares only the first letter of the two ids, regardless of case: going from "AB12" to "AC01"
// stays in the level, going to "BB01" leaves it. With no usable destination the id is 0, which
// matches no letter, so the answer is true.
bool zSceneLeavingLevel()
{
    if (!globals.sceneCur)
        return false;
    const uint32_t next = globals.sceneCur->pendingPortal.GetSceneID();
    return std::toupper(static_cast<int>(next >> 24)) != std::toupper(static_cast<int>(globals.sceneCur->sceneID >> 24));
}

// Variant for callers that do not give the size of their parameters; it passes
// kEventParamsUnchecked in its place.
void zEntEventAllOfType(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params, uint32_t type,
                        ForceEvent force)
{
    zEntEventAllOfType(from, fromEvent, event, params, kEventParamsUnchecked, type, force);
}

// Goes through the current scene's list for the type, so it reaches objects only after zSceneInit
// has filed them. Without a scene the event is dropped.
void zEntEventAllOfType(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params,
                        uint32_t paramBytes, uint32_t type, ForceEvent force)
{
    if (zScene* scene = globals.sceneCur)
        scene->ForEach(type, [&](xBase* object) {
            zEntEvent(from, fromEvent, object, event, params, paramBytes, force);
        });
}

void zEntEventAllOfType(uint32_t event, uint32_t type)
{
    zEntEventAllOfType(nullptr, 0, event, nullptr, type, FE_NO);
}

// Sends type by type, so the order in which objects receive the event follows their types and not
// their place in the packs. Groups are left out.
void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params)
{
    Util::ForEachSubType(kSceneObjType, [&](uint32_t type) {
        if (type != kTypeGroup)
            zEntEventAllOfType(from, fromEvent, event, params, type, FE_NO);
    });
}

// --- The pending portal --------------------------------------------------------------

void zPortalPending::Clear()
{
    assetPortal = nullptr;
    manualPortal[0] = '\0';
}

void zPortalPending::Set(const Sext::xPortalAsset* portal)
{
    Set(portal, nullptr);
}

void zPortalPending::Set(const char* path)
{
    Set(nullptr, path ? path : "");
}

// Both sources are written together, so setting one discards the other. The portal is kept as a
// pointer and read again later for camera and directions, so the asset has to stay loaded while
// the portal is pending. A path longer than the buffer is cut, and it must not point into
// manualPortal itself, since snprintf does not allow overlapping buffers.
void zPortalPending::Set(const Sext::xPortalAsset* portal, const char* path)
{
    assetPortal = portal;
    snprintf(manualPortal, sizeof manualPortal, "%s", path ? path : "");
}

// A manual path wins over the asset's own. If neither names a scene the result is the empty
// manualPortal, so callers get a string and never null.
const char* zPortalPending::GetScenePath() const
{
    const char* path = assetPortal && !manualPortal[0] ? assetPortal->sceneID.Get() : nullptr;
    return path ? path : manualPortal;
}

uint32_t zPortalPending::GetSceneID() const
{
    return zScenePathToID(GetScenePath());
}

uint64_t zPortalPending::GetCameraID() const
{
    return assetPortal ? assetPortal->cameraID.Get() : 0;
}

int zPortalPending::GetDirectionIDCount() const
{
    return assetPortal ? static_cast<int>(assetPortal->directionID.size()) : 0;
}

// Gives 0 for an index out of range or when the destination was set by path, so callers need no
// check of their own before they look the id up.
uint64_t zPortalPending::GetDirectionID(int i) const
{
    return assetPortal && i >= 0 && i < GetDirectionIDCount() ? assetPortal->directionID[static_cast<uint32_t>(i)].Get() : 0;
}

// --- Initialisation ------------------------------------------------------------------

namespace {

// Upper-cases the id one byte at a time from the top: 0x61623132 ("ab12") becomes 0x41423132
// ("AB12"), the digits passing unchanged.
uint32_t zSceneUpperID(uint32_t id)
{
    uint32_t up = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        up |= static_cast<uint32_t>(std::toupper(static_cast<int>((id >> shift) & 0xFF))) << shift;
    return up;
}

// A pack of the scene that brings nothing: the scene starts without it. One
// rule for a pack the directory does not know and for one it lists that
// cannot be loaded (the loader keeps that one's domain, failed, with its reason).
void zSceneReportPackWithout(const char* pack, const char* why)
{
    OSReport("zSceneInit: the pack '%s' cannot be loaded (%s); the scene '%s' starts without it\n",
             OSQuoted(pack).c_str(), why, OSQuoted(xUtil_idtag2string(sceneInitID, 1)).c_str());
}

// Starts the load of the next pack of the scene's list (after the first, the
// loading screen may change first); `started` is false when none is left.
void zSceneStartNextPack(zScene* scene, bool first, bool& started)
{
    // NextSceneToLoad fills this buffer with the pack's path, so it has the size of the record's
    // field. It may come back empty; the report below then names the pack by its id.
    char path[sizeof SceneRecord::sceneLayer];
    sceneLoadingPack = zSceneDependency::NextSceneToLoad(path);
    started = sceneLoadingPack != 0;
    if (!started)
        return;
    if (!first)
        zSceneRunStep(SCENE_STEP_INIT_LOADING_SCREEN, scene);
    // Opened before the load begins, so that the pack's allocations lie above it and go when
    // zSceneExit pops the level after unloading.
    zScenePushPackLevel();
    // A failed start is reported and not fatal: `started` stays true, and stage 2 of zSceneInit
    // handles the pack as usual and goes on to the next one.
    if (!zSceneLoadPackFile(sceneLoadingPack, 1, false, path))
        zSceneReportPackWithout(path[0] ? path : xUtil_idtag2string(sceneLoadingPack, 0),
                                "it is not in the domain directory");
}

// The pack just loaded, when it brought nothing.
void zSceneCheckLoadedPack()
{
    // sceneLoadingPack is 0 when the list was empty. xSTLoadFailure gives the reason as text, or
    // null for a pack that did load, so only a failed one is reported.
    const st_STRAN_SCENE* pack = sceneLoadingPack ? XST_find_bySID(sceneLoadingPack, XST_KIND_MAIN) : nullptr;
    if (const char* why = pack ? xSTLoadFailure(pack) : nullptr)
        zSceneReportPackWithout(pack->fnam, why);
}

// Clears the global pointers before the memory goes, so that look-ups made afterwards find no
// scene instead of a freed one. The culling manager is only forgotten here, not freed. Accepts
// null.
void zSceneDestroy(zScene* scene)
{
    if (!scene)
        return;
    if (globals.sceneCur == scene)
        globals.sceneCur = nullptr;
    xglobals->updateMgr = nullptr;
    Memory::Delete(Memory::GlobalHeapMain, scene);
}

// Step 5 of stage 1: the systems that start with a scene, in order.
void zSceneInit_Extravaganza(zScene* scene)
{
    // Stays 0 until zSceneSetup sets it to 1.
    scene->flags = 0;
    zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene);
    zSceneRunStep(SCENE_STEP_MODULES_PREPARE, scene);
    zSceneRunStep(SCENE_STEP_INIT_WORLD, scene);
    zSceneRunStep(SCENE_STEP_MODULES_INIT, scene);
    zSceneRunStep(SCENE_STEP_INIT_EFFECTS, scene);
    // With the black-and-white cheat on, the effect is left as it was, so it carries over from the
    // previous scene; otherwise a new scene starts in colour.
    if (!(gGameCheats & zCheatBit_blackWhite))
        zSceneResetBWSwitch();
}

// A zero-filled record with the defaults of a scene that has none.
Sext::Scene* zSceneDefaultParameters()
{
    auto* parameters = static_cast<Sext::Scene*>(
        xMemAlloc(Memory::GlobalHeap, sizeof(Sext::Scene), 0, eMemMgrTag_Scene));
    // zSceneInit goes on without a record when this fails, so scene->parameters can be null
    // afterwards.
    if (!parameters)
    {
        OSReport("zSceneInit: no memory for the default scene parameters\n");
        return nullptr;
    }
    parameters->MaxBombs = 20;
    parameters->ExtraIdleDelay = 5;
    parameters->DefaultMusic = 0;
    parameters->flags = 0;
    parameters->LODFadeDistance = 4.0f;
    return parameters;
}

// Files the live object of every loaded asset of every type derived from
// xSceneObj into its type's list. An asset that two packs share is filed once.
void zSceneFileObjects(zScene* scene)
{
    // Two full passes are needed because the same entity can turn up more than once. Pass 0 clears
    // the node of each live entity; pass 1 files an entity only while its node's next is still
    // null, so the second encounter is skipped. Clearing and filing in one pass would wipe the
    // node of an entity already filed and file it again. The test relies on PushBack leaving next
    // non-null, even for the last element.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (uint32_t type = 2; type < Util::RTTID_TYPE_COUNT; ++type)
        {
            if (!Util::IsType(type, kSceneObjType))
                continue;
            const int count = xSTAssetCountByType(type);
            for (int n = 0; n < count; ++n)
            {
                World::EntityHandleBase* handle = xSTFindHandleByType(type, n);
                World::Entity* entity = handle ? handle->entity : nullptr;
                if (!entity)
                    continue;
                // A node left from an earlier scene is stale: clear it first.
                if (pass == 0)
                    entity->ogSceneNode = {};
                else if (!entity->ogSceneNode.next)
                    scene->baseInfo[type].PushBack(entity);
            }
        }
    }
}

// The 'BULK' pack's persistent objects.
void zSceneCollectGlobalPersistent(zScene* scene)
{
    // Reads entry n of the pack. The return value says only whether the entry exists, so it ends
    // the loops below; `object` is null for an entry that is not a live persistent object. The two
    // have to stay separate, or the walk would stop at the first entry that does not qualify.
    const auto persistent = [](int n, xBase*& object) {
        uint32_t type = 0;
        uint64_t uid = 0;
        if (!xSTFindAssetByScene(kSceneBulk, n, nullptr, &type, &uid))
            return false;
        object = Util::IsType(type, Util::RTTID_XOGENTITY) ? zSceneFindEntity(uid) : nullptr;
        if (object && !(object->baseFlags & XBASE_PERSISTENT))
            object = nullptr;
        return true;
    };
    // The pack is walked twice: once to count, so that the array gets its exact size, and once to
    // fill it. If the array cannot be allocated the second walk is skipped and
    // num_global_persistant stays 0.
    uint32_t count = 0;
    xBase* object = nullptr;
    for (int n = 0; persistent(n, object); ++n)
        count += object != nullptr;
    scene->num_global_persistant = 0;
    scene->global_persistant =
        count ? static_cast<xBase**>(xMemAlloc(Memory::GlobalHeap, count * sizeof(xBase*), 0, eMemMgrTag_Scene))
              : nullptr;
    for (int n = 0; scene->global_persistant && persistent(n, object); ++n)
    {
        if (object && scene->num_global_persistant < count)
            scene->global_persistant[scene->num_global_persistant++] = object;
    }
}

// The order of g_sceneUpdateKinds becomes the update order of the frame, as zSceneUpdateWidgets
// walks the list from front to back. Types missing from that table get no place in it. The
// per-type lists must be filled first.
void zSceneBuildUpdateList(zScene* scene)
{
    scene->update_list.Clear();
    for (const zSceneUpdateKind& kind : g_sceneUpdateKinds)
        scene->ForEach(kind.type, [scene](xBase* object) { scene->update_list.PushBack(object); });
}

} // namespace

// Advances the init by one step per call, so that the caller can keep drawing while packs load: 0
// means call again, 1 means the scene is ready, -1 that there was no memory for it. The caller
// passes the same sceneID each time; keepBase and path count only in stage 1. Progress lives in
// sceneInitState, so two inits cannot overlap.
int zSceneInit(uint32_t sceneID, int keepBase, const char* path)
{
    zScene* scene = globals.sceneCur;
    switch (sceneInitState)
    {
    case 0:
    {
        // Still open when the last exit found that both scenes use the same players; opening
        // another would bury the level that holds their data.
        if (s_sceneMem.sceneInit < 0)
            s_sceneMem.sceneInit = xMemPushBase();
        gInSceneResetOrInit = true;
        scene = Memory::New<zScene>(Memory::GlobalHeapMain, eMemMgrTag_Scene);
        if (!scene)
        {
            OSReport("zSceneInit: no memory for the scene\n");
            zScenePopLevel(s_sceneMem.sceneInit);
            // sceneInitState is still 0 at this point, so a later call begins afresh.
            gInSceneResetOrInit = false;
            return -1;
        }
        globals.sceneCur = scene;
        zSceneRunStep(SCENE_STEP_INIT_COLLISION, scene);
        zPlayerResourcesScenePrepare();
        zPlayerResourcesLoadVAP(sceneID);
        sceneInitState = 1;
        return 0;
    }
    case 1:
    {
        // The players' data is polled until it is complete; the rest of the stage then runs
        // exactly once, because the state moves on at its end.
        if (!zPlayerResourcesLoadVAPStep(sceneID))
            return 0;
        zPlayerResourcesAddPlayers();
        gTransitionSceneID = sceneID;
        sceneInitID = zSceneUpperID(sceneID);
        zSceneDependency::BuildSceneList(sceneInitID, path && path[0] ? path : nullptr);
        // Both levels can be opened only while no pack is held, since they have to lie beneath the
        // packs. sceneStart comes first and so encloses justVAPStart: popping the latter alone is
        // what an exit with keepBase does.
        if (!keepBase && s_sceneMem.stackTop < 0)
            s_sceneMem.sceneStart = xMemPushBase();
        if (s_sceneMem.stackTop < 0)
            s_sceneMem.justVAPStart = xMemPushBase();
        zSceneRunStep(SCENE_STEP_INIT_MENU_TEXTURES, scene);
        zSceneInit_Extravaganza(scene);
        bool started = false;
        zSceneStartNextPack(scene, true, started);
        sceneInitState = 2;
        return 0;
    }
    case 2:
    {
        // Domains of the previous scene may still be on their way out; the new packs are not
        // looked at until that has finished.
        if (Domains::IsDomainUnloading())
            return 0;
        // A value of 0 means there was nothing to load, so there is nothing to wait for. Otherwise
        // the stage returns here until the pack is done.
        if (sceneLoadingPack && !zSceneLoadPackFileStep(sceneLoadingPack, 1))
            return 0;
        zSceneCheckLoadedPack();
        bool started = false;
        zSceneStartNextPack(scene, false, started);
        // Another pack has begun, so the state stays 2 and the next call polls that one. With two
        // packs in the list the stage falls through to the lines below only after the second is
        // in.
        if (started)
            return 0;
        zSceneRunStep(SCENE_STEP_INIT_AI, scene);
        // The id is stored only after the last pack, so the steps of earlier stages cannot take it
        // from the scene; gTransitionSceneID holds the requested one by then. The parameters are
        // looked up here for a similar reason: they come from the packs.
        scene->sceneID = sceneInitID;
        scene->parameters = zSceneFindParameters();
        if (!scene->parameters)
            scene->parameters = zSceneDefaultParameters();
        sceneInitState = 3;
        return 0;
    }
    default:
        break;
    }

    // Stage 3.
    zSceneFileObjects(scene);
    // References are set up as soon as the lists exist, since ForEach walks the lists that the
    // line before has just filled.
    scene->ForEach<zReference>(zReference::kType, [](zReference* reference) { reference->Setup(); });
    zSceneRunStep(SCENE_STEP_INIT_ACTORS, scene);
    zSceneCollectGlobalPersistent(scene);
    // Built after the actors' init step and from the per-type lists; objects filed later would not
    // be in it by themselves.
    zSceneBuildUpdateList(scene);
    zSceneRunStep(SCENE_STEP_INIT_START, scene);
    // Lowered before the late step, which therefore already runs as outside initialisation.
    // zSceneReset does the same.
    gInSceneResetOrInit = false;
    zSceneRunStep(SCENE_STEP_INIT_LATE, scene);
    // Back to the first stage, so that the next call starts a new scene.
    sceneInitState = 0;
    sceneLoadingPack = 0;
    return 1;
}

// --- Set-up ------------------------------------------------------------------------

namespace {

// The distance for objects that give none of their own: 70 units, squared.
constexpr float kCullDistanceSquared = 4900.0f;
constexpr uint32_t kEventGroupUpdateTogether = Util::EventId("Group Update Together");


// The reverse of zSceneCullData: takes the low 32 bits of the pointer value and copies them back
// into a float. The pointer is never followed.
float zSceneCullDistance(void* data)
{
    const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    float distanceSquared = 0.0f;
    std::memcpy(&distanceSquared, &bits, sizeof distanceSquared);
    return distanceSquared;
}

// The enabled links of a group that make it wake and sleep as one.
int zSceneGroupUpdateTogetherLinks(const xGroup* group)
{
    int links = 0;
    if (!group->linkArray)
        return 0;
    for (const Sext::LinkAssetBaseNew& link : group->linkArray->EventLinksArray)
    {
        // Adds 1 for each link that is enabled, fires on the scene's begin and sends the
        // update-together event. A group with two such links counts twice, and
        // zSceneSetupUpdateCull then enters it twice.
        links += !link.disabled.get() && static_cast<uint32_t>(link.srcEvent.type.get()) == eEventSceneBegin &&
                 static_cast<uint32_t>(link.dstEvent.type.get()) == kEventGroupUpdateTogether;
    }
    return links;
}

void zSceneCullActivate(void* ent)
{
    auto* object = static_cast<xBase*>(ent);
    // The flag is changed before the list is told, because UpdateShouldUpdate derives the bit from
    // baseFlags.
    object->baseFlags &= static_cast<uint16_t>(~XBASE_CULLED);
    if (globals.sceneCur)
        globals.sceneCur->update_list.UpdateShouldUpdate(object);
    if (g_sceneCalls.cullWake)
        g_sceneCalls.cullWake(object, true);
}

// Counterpart of zSceneCullActivate, also called by the culling manager. An object with
// XBASE_ALWAYS_UPDATE gets the culled flag here too but keeps its place in the update.
void zSceneCullDeactivate(void* ent)
{
    auto* object = static_cast<xBase*>(ent);
    object->baseFlags |= XBASE_CULLED;
    if (globals.sceneCur)
        globals.sceneCur->update_list.UpdateShouldUpdate(object);
    if (g_sceneCalls.cullWake)
        g_sceneCalls.cullWake(object, false);
}

// Step 6 of the set-up: the culled entities (those with a model, and every
// TriggerOG), the groups that update together, and the manager.
void zSceneSetupUpdateCull(zScene* scene)
{
    // An upper bound, the count of scene objects of each type; entCount below tells how many of
    // them take part in culling.
    const uint32_t capacity = scene->SubTypeCount(kSceneObjType);
    void** ents = capacity ? Memory::NewArray<void*>(Memory::GlobalHeap, eMemMgrTag_BufferAllocation, capacity)
                           : nullptr;
    uint32_t entCount = 0;
    float* distances = capacity ? Memory::NewArray<float>(Memory::GlobalHeap, eMemMgrTag_BufferAllocation, capacity)
                                : nullptr;
    if (capacity && (!ents || !distances))
        OSReport("zSceneSetup: no memory to collect %u objects for update culling\n", capacity);
    scene->SubForEach(kSceneObjType, [&](xBase* object) {
        // Without both arrays nothing is collected, and the manager is then made with no entities
        // instead of the set-up failing.
        if (!ents || !distances || entCount == capacity)
            return;
        float distanceSquared = 0.0f;
        xVec3 position;
        const bool model = g_sceneCalls.cullModel && g_sceneCalls.cullModel(object, &position, &distanceSquared);
        if (!model && object->typeID != kTypeTriggerOG)
            return;
        // A distance that is zero or negative, as for a TriggerOG without a model, becomes 4900.
        // The stored values are therefore positive, on which xUpdateCull_DistanceSquaredCB builds.
        distances[entCount] = distanceSquared > 0.0f ? distanceSquared : kCullDistanceSquared;
        ents[entCount++] = object;
    });

    uint32_t groupCount = 0;
    // Counting and filling use the same helper, so the size of the array matches the number of
    // entries written below.
    scene->ForEach<xGroup>(kTypeGroup, [&](xGroup* group) { groupCount += zSceneGroupUpdateTogetherLinks(group); });
    xGroup** groups = groupCount ? Memory::NewArray<xGroup*>(Memory::GlobalHeap, eMemMgrTag_EntityMisc, groupCount)
                                 : nullptr;
    uint32_t collected = 0;
    scene->ForEach<xGroup>(kTypeGroup, [&](xGroup* group) {
        for (int links = zSceneGroupUpdateTogetherLinks(group); links > 0 && groups && collected < groupCount; --links)
            groups[collected++] = group;
    });

    xUpdateCullMgr* manager = xUpdateCull_Init(ents, entCount, groups, collected);
    xglobals->updateMgr = manager;
    if (manager)
    {
        manager->activateCB = zSceneCullActivate;
        manager->deactivateCB = zSceneCullDeactivate;
        // The distance is packed into the callback's data pointer by value, so the array it came
        // from can be freed a few lines further on.
        for (uint32_t i = 0; i < entCount; ++i)
            xUpdateCull_SetCB(manager, ents[i], xUpdateCull_DistanceSquaredCB, zSceneCullData(distances[i]));
    }
    // The arrays are temporary, so nothing may refer to them after this. They are released with
    // the counts they were allocated with: capacity, not entCount, for the last two.
    Memory::DeleteArray(Memory::GlobalHeap, groups, groupCount);
    Memory::DeleteArray(Memory::GlobalHeap, distances, capacity);
    Memory::DeleteArray(Memory::GlobalHeap, ents, capacity);
}

// The visited-scene markers: a client of the save state whose first bit is set
// enables the object named by its tag with the second character a space and
// " VISITED" appended ("AB12" names "A 12 VISITED").
int zSceneSetup_serialTraverseCB(uint32_t tag, xSerial* serial)
{
    int visited = 0;
    if (!serial->Read_b1(&visited))
        return 1;
    char name[32];
    const char* text = xUtil_idtag2string(tag, 0);
    snprintf(name, sizeof name, "%c %c%c VISITED", text[0], text[2], text[3]);
    if (xBase* object = zSceneFindObject(name))
        zEntEvent(nullptr, object, eEventEnable, nullptr);
    return 1;
}

// Goes kind by kind in the order of the table, so objects of an earlier kind are set up before
// those of a later one. A kind without a function is passed over.
void zSceneSetupKinds(zScene* scene, const zSceneSetupKind* kinds, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (const zSceneKindFn setup = kinds[i].setup)
            scene->ForEach(kinds[i].type, [scene, setup](xBase* object) { setup(object, scene); });
    }
}

} // namespace

void* zSceneCullData(float distanceSquared)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &distanceSquared, sizeof bits);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

// Tells the culling manager whether the object is to be awake: 1 for yes, 0 for no. The data has
// to come from zSceneCullData. The position is asked for again at each call, so a moving object is
// judged by where it is now.
uint32_t xUpdateCull_DistanceSquaredCB(void* ent, void* data)
{
    auto* object = static_cast<xBase*>(ent);
    if (object->baseFlags & XBASE_ALWAYS_UPDATE)
        return 1;
    const float distanceSquared = zSceneCullDistance(data);
    xVec3 position;
    if (!g_sceneCalls.cullModel || !g_sceneCalls.cullModel(object, &position, nullptr))
        return distanceSquared > 0.0f ? 1 : 0;
    // One camera near enough is sufficient, so in split screen an object sleeps only when it is
    // far from each active viewport. The limit itself is outside: with 4900, a camera 69 units
    // away (4761) wakes the object and one at exactly 70 does not.
    for (int i = zViewportGetActiveCount() - 1; i >= 0; --i)
    {
        const xVec3& camera = zViewportGetCamera(i).camGroup.mat.pos;
        if (xVec3Dist2(&camera, &position) < distanceSquared)
            return 1;
    }
    return 0;
}

// Runs once zSceneInit has returned 1, since it walks the lists filled there. The order carries
// meaning: groups, culling and world first, then the kinds of the main table, the players, and the
// kinds of the late table. Saved state comes on top of that, and the modules' set-up follows it.
void zSceneSetup()
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return;
    gInSceneSetup = true;
    zSceneRunStep(SCENE_STEP_SETUP_PRESENTATION, scene);
    if (globals.dumpCutscene)
    {
        for (const uint64_t target : kCutsceneDumpTargets)
            zEntEvent(target, kEventCutsceneDump, nullptr);
    }
    // Copied once per scene; zSceneGravity answers from this copy, so a later change of the
    // setting does not reach a running scene.
    scene->gravity = globals.settings.Gravity;
    scene->flags = 1;
    zSceneRunStep(SCENE_STEP_MODULES_POST_INIT, scene);
    zSceneSetupKinds(scene, &g_sceneGroupSetupKind, 1);
    zSceneSetupUpdateCull(scene);
    zSceneRunStep(SCENE_STEP_SETUP_WORLD, scene);
    zSceneSetupKinds(scene, g_sceneSetupKinds, kSceneSetupKindCount);
    zSceneRunStep(SCENE_STEP_SETUP_PLAYERS, scene);
    zSceneSetupKinds(scene, g_sceneLateSetupKinds, kSceneLateSetupKindCount);
    zSceneRunStep(SCENE_STEP_SETUP_SOUND_AND_PADS, scene);
    // The saved values are read after the objects have been set up, so they replace the starting
    // values and not the other way round. When the save state has just been cleared there is
    // nothing to restore; the flag itself is dropped by zSceneUpdate.
    if (!globals.clearXSerializer)
        zSceneLoad(scene, false);
    xSerialTraverse(zSceneSetup_serialTraverseCB);
    g_sceneScreenAdjust.enableScreenAdj = 0;
    zSceneRunStep(SCENE_STEP_MODULES_SETUP, scene);
    zSceneRunStep(SCENE_STEP_SETUP_SIMPLE_OBJECTS, scene);
    zSceneRunStep(SCENE_STEP_MODULES_POST_SETUP, scene);
    zSceneRunStep(SCENE_STEP_SETUP_CHECKPOINTS, scene);
    // Starts as false only when a main-path level is entered at the start of a mission. In other
    // scenes, and when entering in the middle of a mission, it is true from the outset.
    globals.EverDieInStoryLevel = !(zSceneInStoryLevelMainPath() && zSceneAsk(SCENE_QUERY_AT_MISSION_START));
    // The main menu is left without this set-up, so no fade in starts there from here.
    if (scene->sceneID != kSceneIDMenuStart)
        zScreenFadeSetup();
    // Does nothing if the effect is already running, as it is when the cheat carried it over from
    // the previous scene; otherwise it fades in over one second.
    if (gGameCheats & zCheatBit_blackWhite)
        zSceneSetBWSwitchParams(1.0f, false);
    zSceneRunStep(SCENE_STEP_SETUP_SOUND, scene);
    gInSceneSetup = false;
}

// --- The per-frame update ---------------------------------------------------------------

namespace {

// Whether an object of this kind updates while the game is paused.
bool zSceneUpdatesWhilePaused(const zSceneUpdateKind& kind, xBase* object, bool cinematic)
{
    switch (kind.paused)
    {
    case SCENE_PAUSED_UPDATE:
    // Counts as updating; zSceneUpdateWidgets replaces the step by 0 seconds when there is no
    // cinematic.
    case SCENE_PAUSED_ZERO_DT:
        return true;
    case SCENE_PAUSED_TIMER:
    {
        const xTimer* timer = xBaseCast<xTimer>(object);
        // An object that does not cast to the expected class stays still during the pause. The
        // same goes for scripts below.
        return timer && timer->runsInPause;
    }
    case SCENE_PAUSED_SCRIPT:
    {
        const zScript* script = xBaseCast<zScript>(object);
        // Two separate settings: while a cinematic runs only runInCinematic counts, and in an
        // ordinary pause only runWhenPaused.
        return script && (cinematic ? script->runInCinematic : script->runWhenPaused);
    }
    case SCENE_PAUSED_CINEMATIC_PLATFORMS:
        return cinematic && zSceneAsk(SCENE_QUERY_CINEMATIC_MOVES_PLATFORMS);
    case SCENE_PAUSED_SKIP:
        break;
    }
    return false;
}

// A pending change of scene moves the game state machine on, unless a system
// message or a movie holds the game or it is paused.
void zSceneCheckPortalSwitch(zScene* scene, bool paused)
{
    // The portal is not cleared here, so a switch held back by a message, a movie or a pause is
    // made in a later update.
    if (paused || !scene->pendingPortal.IsPending() || TRC::MsgBoxManager::Instance().curMsgBox ||
        globals.fmvPlaying || !g_sceneCalls.gameStateSwitch)
        return;
    const bool toMenu = scene->pendingPortal.GetSceneID() == kSceneIDMenuStart;
    g_sceneCalls.gameStateSwitch(toMenu ? kGameStateMenuSwitch : kGameStateSceneSwitch);
}

// Steps the effect by counting the tick down from BWSwitchTime to 0. Fading in, the amount rises
// from 0 to 1; reversed, it falls from 1 to 0. With a time of 2 and 0.5 left, that is (2 - 0.5) /
// 2 = 0.75 one way and 0.5 / 2 = 0.25 the other.
void zSceneUpdateBlackAndWhite(float dt)
{
    if (!s_bwEffectOn)
        return;
    globals.BWSwitchTimerTick -= dt;
    if (globals.BWSwitchTimerTick < 0.0f)
    {
        // Clamped so that the amount stays between 0 and 1. Fading in, the effect remains on after
        // this point and sends the full amount each frame; only a reversed run ends and switches
        // it off.
        globals.BWSwitchTimerTick = 0.0f;
        if (globals.BWSwitchReversed)
        {
            s_bwEffectOn = false;
            globals.BWSwitchReversed = false;
            if (g_sceneCalls.blackAndWhite)
                g_sceneCalls.blackAndWhite(false, 0.0f);
            return;
        }
    }
    const float time = globals.BWSwitchTime;
    const float tick = globals.BWSwitchTimerTick;
    // A time of 0 would divide by zero, so it means full strength at once.
    const float amount = time > 0.0f ? (globals.BWSwitchReversed ? tick / time : (time - tick) / time) : 1.0f;
    if (g_sceneCalls.blackAndWhite)
        g_sceneCalls.blackAndWhite(true, amount);
}

} // namespace

void zSceneUpdateWidgets(float dt, zScene* scene, int paused)
{
    const bool cinematic = globals.runningCinematic != nullptr;
    // The length is read again at each step: an update may add objects.
    for (int i = 0; i < scene->update_list.Size(); ++i)
    {
        // Skips culled and hidden objects through their bit, without touching the object itself.
        if (!scene->update_list.ShouldUpdate(i))
            continue;
        xBase* object = scene->update_list.At(i);
        // The object's class decides, not the type its record's header claims.
        const zSceneUpdateKind* kind = zSceneFindUpdateKind(object->typeID);
        if (!kind)
            continue;
        // Placed before the pause test, so that objects which are then skipped because of a pause
        // are handled too.
        if (kind->zeroKeyframedMotion && g_sceneCalls.zeroKeyframedMotion)
            g_sceneCalls.zeroKeyframedMotion(object);
        if (!kind->update || (paused && !zSceneUpdatesWhilePaused(*kind, object, cinematic)))
            continue;
        // Paused with no cinematic, effect spawners step with 0 seconds.
        const bool zeroTime = paused && kind->paused == SCENE_PAUSED_ZERO_DT && !cinematic;
        kind->update(object, scene, zeroTime ? 0.0f : dt);
    }
}

// Runs one frame in a fixed order. A step of exactly 0 seconds does nothing at all, not even the
// handling of the cleared save state below.
void zSceneUpdate(float dt)
{
    zScene* scene = globals.sceneCur;
    if (dt == 0.0f || !scene)
        return;
    const bool paused = zSceneAsk(SCENE_QUERY_PAUSED);
    const bool cinematic = globals.runningCinematic != nullptr;

    if (globals.clearXSerializer)
    {
        // The first update after the save state was cleared also zeroes a counter of the
        // persistent pack, unless the scene is the menu or is about to be left. The flag falls in
        // each of these cases, so this happens at most once per clearing.
        if (scene->sceneID != kSceneIDMenuStart && !scene->pendingPortal.IsPending())
        {
            if (xCounter* counter = xBaseCast<xCounter>(zSceneFindObject(kClearedSerializerCounter)))
                counter->count = 0;
        }
        globals.clearXSerializer = false;
    }
    const zSceneFrame frame = {paused, cinematic};
    zSceneRunStep(SCENE_STEP_UPDATE_COMBAT, scene, dt, frame);
    if (g_sceneScreenAdjust.enableScreenAdj)
        zSceneRunStep(SCENE_STEP_UPDATE_SCREEN_ADJUST, scene, dt, frame);
    zSceneRunStep(SCENE_STEP_UPDATE_INTERFACE, scene, dt, frame);
    zSceneRunStep(SCENE_STEP_UPDATE_COLLECTIBLES, scene, dt, frame);
    // Comes before zSceneUpdateWidgets, so that objects woken or put to sleep here are already
    // treated that way in the same frame.
    xUpdateCull_Update(xglobals->updateMgr, 5);
    zSceneRunStep(SCENE_STEP_UPDATE_ANIMATION_LOD, scene, dt, frame);
    zSceneUpdateWidgets(dt, scene, paused);
    zSceneRunStep(SCENE_STEP_UPDATE_WORLD, scene, dt, frame);
    zSceneRunStep(SCENE_STEP_MODULES_TIMESTEP, scene, dt, frame);
    zSceneRunStep(SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, scene, dt, frame);
    // Follows the objects, modules and triggers, so a portal requested by one of them in this
    // frame is acted on in the same frame.
    zSceneCheckPortalSwitch(scene, paused);
    zSceneRunStep(SCENE_STEP_UPDATE_EFFECTS, scene, dt, frame);
    // Fades stand still during a pause, while the black-and-white effect on the line after goes
    // on.
    if (!paused)
        zSceneFadeUpdate(dt);
    zSceneUpdateBlackAndWhite(dt);
    zSceneRunStep(SCENE_STEP_UPDATE_TRANSPARENCY, scene, dt, frame);
}

// --- Reset ---------------------------------------------------------------------------

int zSceneReset()
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return numResets;
    gInSceneResetOrInit = true;
    zSceneRunStep(SCENE_STEP_RESET_EFFECTS, scene);
    zEntEventAll(nullptr, 0, kEventSceneStop1, nullptr);
    zEntEventAll(nullptr, 0, kEventSceneStop2, nullptr);
    // Has to come before the objects are reset, or their starting values would be saved. Skipped
    // after a clearing, so that the old state does not get back in.
    if (!globals.clearXSerializer)
        zSceneSave(scene, false);
    // The shift drops the last character, so this holds for ids that begin with "MNU", whatever
    // the fourth character is.
    if ((scene->sceneID >> 8) == (Util::FourCC("MNU_") >> 8))
        globals.player2Port = -1;
    zSceneRunStep(SCENE_STEP_RESET_PLAYERS, scene);
    for (uint32_t type = 0; type < Util::RTTID_TYPE_COUNT; ++type)
    {
        if (scene->baseInfo[type].Empty())
            continue;
        // A kind in the reset table is handled by its own function alone, and by nothing if that
        // is null. Only types missing from the table get the reset event, which is sent with
        // FE_YES.
        if (const zSceneObjectKind* kind = zSceneFindResetKind(type))
        {
            if (const zSceneKindFn reset = kind->operation)
                scene->ForEach(type, [scene, reset](xBase* object) { reset(object, scene); });
        }
        else
            zEntEventAllOfType(nullptr, 0, eEventReset, nullptr, type, FE_YES);
    }
    zSceneRunStep(SCENE_STEP_MODULES_RESET, scene);
    if (!globals.clearXSerializer)
    {
        // Set before the load, so that it is already in force while the state is read back.
        globals.loadSavedCheckpoint = true;
        zSceneLoad(scene, false);
    }
    xSerialTraverse(zSceneSetup_serialTraverseCB);
    // Culling starts over because objects have been reset and reloaded. It is updated before the
    // begin events, so these find current flags, and again after them to take in what the handlers
    // changed.
    xUpdateCull_Reset(xglobals->updateMgr);
    xUpdateCull_Update(xglobals->updateMgr, 100);
    zSceneRunStep(SCENE_STEP_RESET_SOUND, scene);
    for (const uint32_t event : {eEventSceneBegin, eEventSceneBeginLate, kEventSceneBeginLast})
        zEntEventAll(nullptr, 0, event, nullptr);
    zSceneFadeIn();
    xUpdateCull_Update(xglobals->updateMgr, 100);
    gInSceneResetOrInit = false;
    zSceneRunStep(SCENE_STEP_RESET_LATE, scene);
    // Returns the old value and counts afterwards.
    return numResets++;
}

// --- Exit and switch -------------------------------------------------------------------

namespace {

// Places player i at arrival direction i of the portal, for as many players as
// there are: a portal may name more directions than the scene has players.
void zScenePlacePlayers(const zPortalPending& pending, int playerIndex)
{
    if (!g_sceneCalls.placePlayer || !g_sceneCalls.playerCount)
        return;
    // Only the player given by index is checked; if that one is dead, nobody is moved.
    if (g_sceneCalls.playerIsDead && g_sceneCalls.playerIsDead(playerIndex))
        return;
    // With three directions and two players, only directions 0 and 1 are used; with one direction
    // and two players, the second player stays where it is.
    const int count = std::min(pending.GetDirectionIDCount(), g_sceneCalls.playerCount());
    for (int i = 0; i < count; ++i)
    {
        // A direction whose object is not loaded is skipped, and the remaining players are still
        // placed.
        if (xBase* direction = zSceneFindObject(pending.GetDirectionID(i)))
            g_sceneCalls.placePlayer(i, direction);
    }
}

} // namespace

// Takes the scene down in the reverse sense of its start: events and save while the objects are
// alive, then the packs, then the memory levels, then the scene record. keepBase decides how far
// down the levels are popped.
void zSceneExit(int keepBase)
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return;
    // Kept aside because the scene is deleted before the loading screen and the comparison of
    // players need its id.
    const uint32_t oldScene = scene->sceneID;
    zSceneRunStep(SCENE_STEP_EXIT_PLAYERS, scene);
    // Without a pending portal the value left by zSceneSwitch stays in force.
    if (scene->pendingPortal.IsPending())
        gNextSceneID = scene->pendingPortal.GetSceneID();
    zSceneRunStep(SCENE_STEP_EXIT_LINKS_AND_LIGHTS, scene);
    for (const uint32_t event : {kEventSceneStop1, kEventSceneStop2, kEventSceneExit})
        zEntEventAll(nullptr, 0, event, nullptr);
    xGroup::SceneExit();
    zSceneRunStep(SCENE_STEP_EXIT_WORLD, scene);
    zSceneRunStep(SCENE_STEP_MODULES_EXIT, scene);
    // Saved after the exit events, so that what their handlers change is included, and before the
    // exit functions of the kinds and the unloading.
    zSceneSave(scene, true);
    zSceneRunStep(SCENE_STEP_EXIT_INTERFACE, scene);
    zSceneRunStep(SCENE_STEP_MODULES_FINISH, scene);
    zSceneRunStep(SCENE_STEP_EXIT_SYSTEMS, scene);
    for (const zSceneObjectKind& kind : g_sceneExitKinds)
    {
        if (const zSceneKindFn exit = kind.operation)
            scene->ForEach(kind.type, [scene, exit](xBase* object) { exit(object, scene); });
    }
    zSceneRunStep(SCENE_STEP_EXIT_PLAYERS_AND_AI, scene);

    zSceneDependency::PrepareForUnload(gNextSceneID);
    // Ends when the dependency list has no further pack to give up. Each unloaded pack closes one
    // level, the most recent first.
    while (const uint32_t pack = zSceneDependency::NextSceneToUnload())
    {
        xSTUnLoadSceneMany(pack, keepBase ? 5 : 7);
        zScenePopPackLevel();
    }
    if (keepBase)
    {
        // Packs that stay loaded leave stackTop at 0 or more. Their memory lies above this level,
        // so popping it then would take it away from under them.
        if (s_sceneMem.stackTop < 0)
            zScenePopLevel(s_sceneMem.justVAPStart);
    }
    else
    {
        if (s_sceneMem.stackTop < 0)
            zScenePopLevel(s_sceneMem.sceneStart);
        s_sceneMem.sceneStart = -1;
        s_sceneMem.justVAPStart = -1;
    }
    // The scene goes in both cases: the next scene start makes a new one.
    zSceneDestroy(scene);
    if (g_sceneCalls.startLoadingScreen)
        g_sceneCalls.startLoadingScreen(oldScene, gNextSceneID);
    // When both scenes use the same players, their data and the sceneInit level are both kept, and
    // stage 0 of the next init finds the level open. Otherwise the data is unloaded first and the
    // level beneath it popped after that.
    const bool samePlayers = zPlayerResourcesScenesUseSamePlayers(oldScene, gNextSceneID);
    if (!samePlayers)
        zPlayerResourcesUnloadVAP();
    // The scene is gone by now, so this step and the late one get null and must not use
    // globals.sceneCur.
    zSceneRunStep(SCENE_STEP_EXIT_TRIGGERS, nullptr);
    if (!samePlayers)
        zScenePopLevel(s_sceneMem.sceneInit);
    zSceneRunStep(SCENE_STEP_EXIT_LATE, nullptr);
}

void zSceneForget()
{
    // The objects are gone by now: only the scene's own record is freed.
    zSceneDestroy(globals.sceneCur);
    // Restores the initial -1 in each level without popping: the levels are taken to be gone
    // already, and popping them again would act on memory that is no longer theirs.
    s_sceneMem = {};
    sceneInitState = 0;
    sceneLoadingPack = 0;
    gInSceneResetOrInit = false;
    gInSceneSetup = false;
}

// Resolves the pending portal. A different scene, or forceNewScene, returns the destination's id
// and leaves the portal pending for zSceneExit. If the destination is the current scene, or with
// resetOnly, the players are moved on the spot, the portal is cleared and the result is 0.
uint32_t zSceneSwitch(int forceNewScene, bool resetOnly, int playerIndex)
{
    zScene* scene = globals.sceneCur;
    if (globals.timingGame)
    {
        // Adds the time since the last tick before the clock is stopped below, so that none is
        // lost; the flag after it records that the clock was running.
        globals.gameTimer += static_cast<int64_t>(OSGetTime()) - globals.lastGameTick;
        globals.timeGameAfterPortal = true;
    }
    globals.timingGame = false;
    globals.sceneFirst = 0;
    const uint32_t destination = scene ? scene->pendingPortal.GetSceneID() : 0;
    const bool otherScene = scene && destination != scene->sceneID;
    if (!resetOnly)
    {
        zSceneRunStep(SCENE_STEP_SWITCH_PADS, scene);
        if (otherScene || forceNewScene)
            playersActiveAtInitiatedPause = xTRCPadCountWereActiveTotal();
    }
    // Has to be asked while the portal is still pending, since the answer is read from it; further
    // down it may be cleared.
    gLevelChanged = !resetOnly && zSceneLeavingLevel();
    gNextSceneID = destination;
    if (!resetOnly && (forceNewScene || otherScene))
        return destination;
    if (!scene)
        return 0;
    // With resetOnly the checkpoint's camera and the viewports stay as they are; the players are
    // placed and the portal cleared all the same.
    if (!resetOnly)
        globals.checkPoint.initCamID = scene->pendingPortal.GetCameraID();
    zScenePlacePlayers(scene->pendingPortal, playerIndex);
    if (!resetOnly)
        zViewportReset();
    scene->pendingPortal.Clear();
    return 0;
}

// --- Fades, the black-and-white switch and the screen offset -----------------------------

void zScreenFadeSetup()
{
    SceneFade.movie = zSceneFindObject("ScreenFade_reference");
    // The state has to be reset before zSceneFadeIn, which returns at once if it finds a fade in
    // left running from the previous scene. A callback still waiting from there is dropped.
    SceneFade.state = 0;
    SceneFade.timer = 0.0f;
    SceneFade.fadeOutCB = nullptr;
    zSceneFadeIn();
}

// Starts a fade in from whatever state, unless one is running. It cancels a fade out, whose
// callback is then not called.
void zSceneFadeIn()
{
    if (SceneFade.state == 3)
        return;
    if (SceneFade.movie && g_sceneCalls.fadeMovie)
        g_sceneCalls.fadeMovie(SceneFade.movie, false, true);
    SceneFade.state = 3;
    SceneFade.timer = 0.0f;
    SceneFade.fadeOutCB = nullptr;
}

// While a fade out is running, a new callback replaces the waiting one and null leaves it alone;
// the fade is not restarted. If the screen is already black the callback runs at once, inside this
// call. From idle or from a fade in, a new fade out begins at 0 seconds.
void zSceneFadeOut(void (*done)(), bool withSound)
{
    if (SceneFade.state == 1)
    {
        if (done)
            SceneFade.fadeOutCB = done;
        return;
    }
    if (SceneFade.state == 2)
    {
        if (done)
            done();
        return;
    }
    if (SceneFade.movie && g_sceneCalls.fadeMovie)
        g_sceneCalls.fadeMovie(SceneFade.movie, true, withSound);
    SceneFade.fadeOutCB = done;
    SceneFade.state = 1;
    SceneFade.timer = 0.0f;
}

// Ends a fade after one second and drops the remainder: with steps of 0.4 the timer goes 0.4, 0.8,
// 1.2 and the third call ends it. Idle and black have no time limit, so they return at once.
void zSceneFadeUpdate(float dt)
{
    if (SceneFade.state != 1 && SceneFade.state != 3)
        return;
    SceneFade.timer += dt;
    if (SceneFade.timer < 1.0f)
        return;
    SceneFade.timer = 0.0f;
    if (SceneFade.state == 3)
    {
        SceneFade.state = 0;
        return;
    }
    SceneFade.state = 2;
    // The state is black and the stored pointer empty before the call, so the callback may start a
    // new fade without its settings being overwritten on return.
    if (void (*done)() = SceneFade.fadeOutCB)
    {
        SceneFade.fadeOutCB = nullptr;
        done();
    }
}

// True only when idle: a black screen after a finished fade out still counts as fading.
bool zSceneIsNotFading()
{
    return SceneFade.state == 0;
}

// Switching on is accepted only while the effect is off, and reversing only while it is on; other
// calls are ignored. A reversal starts from full strength, even if the fade in had not got that
// far, and a second reversal starts the countdown again.
void zSceneSetBWSwitchParams(float seconds, bool reverse)
{
    if (s_bwEffectOn != reverse)
        return;
    globals.BWSwitchTime = seconds;
    globals.BWSwitchTimerTick = seconds;
    globals.BWSwitchReversed = reverse;
    s_bwEffectOn = true;
    if (g_sceneCalls.blackAndWhite)
        g_sceneCalls.blackAndWhite(true, reverse ? 1.0f : 0.0f);
}

// Ends the effect at once, without a fade. The renderer is told even if the effect was already
// off, so both sides agree at the start of a scene.
void zSceneResetBWSwitch()
{
    s_bwEffectOn = false;
    globals.BWSwitchTime = 0.0f;
    globals.BWSwitchTimerTick = 0.0f;
    globals.BWSwitchReversed = false;
    if (g_sceneCalls.blackAndWhite)
        g_sceneCalls.blackAndWhite(false, 0.0f);
}

void zSceneEnableScreenAdj(unsigned int enable)
{
    g_sceneScreenAdjust.enableScreenAdj = enable;
}

void zSceneSetOldScreenAdj()
{
    g_sceneScreenAdjust.oldOffsetx = g_sceneScreenAdjust.offsetx;
    g_sceneScreenAdjust.oldOffsety = g_sceneScreenAdjust.offsety;
}

// --- View settings --------------------------------------------------------------------

namespace {

// Calls f with every viewport of the main screen view; nothing without one.
template <class F>
void zSceneForEachViewport(F&& f)
{
    if (Graphics::ScreenView* view = Graphics::HackGetScreenView())
    {
        for (Graphics::Viewport& viewport : view->viewports)
            f(viewport);
    }
}

} // namespace

void zSceneSetZPlaneParams(float nearZ, float farZ)
{
    zSceneForEachViewport([=](Graphics::Viewport& viewport) { viewport.AmendZPlanes(nearZ, farZ); });
}

void zSceneSetFogStartEnd(float start, float end, unsigned int mode, float heightStart, float heightEnd,
                          unsigned int heightMode)
{
    zSceneForEachViewport([=](Graphics::Viewport& viewport) {
        viewport.AmendFogStartEnd(start, end, static_cast<int>(mode));
        viewport.AmendHeightFogStartEnd(heightStart, heightEnd, static_cast<int>(heightMode));
    });
}

void zSceneSetFogColor(float r, float g, float b)
{
    zSceneForEachViewport([=](Graphics::Viewport& viewport) { viewport.AmendFogColor(r, g, b); });
}

// --- The state dump -----------------------------------------------------------------

namespace {

// The scene's fade: its phase, the seconds into it, and whether a callback
// (the reset after a player's defeat) waits for the fade out to end.
void WriteSceneFade(System::JsonWriter& json)
{
    // Indexed by SceneFade.state, so the order has to follow the state numbers.
    static const char* const kStates[] = {"none", "out", "black", "in"};
    json.BeginObject();
    json.Key("state");
    json.String(SceneFade.state >= 0 && SceneFade.state < 4 ? kStates[SceneFade.state] : "unknown");
    json.Key("timer");
    json.Float(SceneFade.timer);
    json.Key("callbackPending");
    json.Bool(SceneFade.fadeOutCB != nullptr);
    json.EndObject();
}

// The current scene: its id, its objects per type, the update list's length,
// the culling partition and the fade; null without a scene.
void WriteScene(System::JsonWriter& json)
{
    zScene* scene = globals.sceneCur;
    if (!scene)
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("id");
    json.String(xUtil_idtag2string(scene->sceneID, 0));
    json.Key("objects");
    json.BeginObject();
    for (uint32_t type = 0; type < Util::RTTID_TYPE_COUNT; ++type)
    {
        // Types without objects are left out, so a missing key in the dump means a count of zero.
        if (scene->baseInfo[type].Empty())
            continue;
        json.Key(Util::g_rttidDataTable[type].tidName);
        json.Int(static_cast<int64_t>(scene->baseInfo[type].Size()));
    }
    json.EndObject();
    json.Key("updateList");
    json.Int(scene->update_list.Size());
    json.Key("culling");
    // Null between zSceneInit and the culling step of zSceneSetup; the four numbers are then
    // written as 0, so the keys are present either way.
    const xUpdateCullMgr* manager = xglobals->updateMgr;
    json.BeginObject();
    json.Key("entities");
    json.Int(manager ? manager->entCount : 0);
    json.Key("active");
    json.Int(manager ? manager->entActive : 0);
    json.Key("entries");
    json.Int(manager ? manager->mgrCount : 0);
    json.Key("groups");
    json.Int(manager ? manager->grpCount : 0);
    json.EndObject();
    json.Key("fade");
    WriteSceneFade(json);
    json.EndObject();
}

// A static object: it hands over the function when the program starts, long before a scene exists,
// which is why WriteScene looks the scene up at each call and copes with null.
System::StateDumpSection s_sceneSection("scene", WriteScene);

} // namespace
