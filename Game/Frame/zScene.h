// The scene store and the scene's lifecycle. A scene is one level (or menu) of
// the older engine, named by a four-character id. The store files every
// older-engine object of the scene's packs into one list per type, builds the
// per-frame update list of the updating types, and drives the lifecycle: staged
// initialisation while the packs load (zSceneInit), set-up of the object kinds
// in a fixed order (zSceneSetup), the per-frame update (zSceneUpdate), reset
// to the saved state (zSceneReset), the change of scene through a portal
// (zSceneSwitch) and the exit (zSceneExit). Objects are reached by uid through
// the entity manager; the store only groups them.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xScene.h"
#include "Engine/Util/BlockAllocatorArray.h"
#include "Engine/Util/RTTID.h"
#include "Game/Nav/zSearchMap.h"
#include "Shared/Container/EmbeddedList.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class zEnv;
namespace Sext {
struct Scene;
struct xPortalAsset;
} // namespace Sext

// xSceneObj: the base of every type whose objects the scene files.
constexpr uint32_t kSceneObjType = 54;

// The objects of one type, threaded through each object's ogSceneNode.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
using zSceneObjectList = EmbeddedList<World::Entity, offsetof(World::Entity, ogSceneNode)>;
#pragma GCC diagnostic pop

// The objects that get a per-frame update, with one update bit each. An
// object's ogUpdateIdx is its index here, -1 when it is not on the list.
class OGUpdateList
{
public:
    static constexpr int kObjectsPerBlock = 256;
    static constexpr int kFlagWordsPerBlock = 1024;

    OGUpdateList();

    // Empties the list (every object leaves it) and frees its blocks.
    void Clear();
    // Appends the object and sets its bit; false, reported, when memory is short.
    bool PushBack(xBase* object);
    // The object's bit: set when it has baseFlags bit 7 (always update) or neither
    // bit 6 (culled) nor bit 9 (hidden by the level geometry). Nothing for an
    // object not on the list.
    void UpdateShouldUpdate(xBase* object);

    int Size() const { return objList.Size(); }
    xBase* At(int i) { return objList[i]; }
    bool ShouldUpdate(int i) { return (updFlags[i / 32] >> (i % 32)) & 1; }

    Util::BlockAllocatorArray<xBase*> objList;
    Util::BlockAllocatorArray<uint32_t> updFlags;
};

// A requested change of scene: a portal's record, or a scene path, or a
// portal's record taken to another path (a resumed game's scene).
struct zPortalPending
{
    void Clear();
    void Set(const Sext::xPortalAsset* portal);
    // At most 63 characters are kept.
    void Set(const char* path);
    // The portal's camera and directions with `path` (at most 63 characters)
    // for its destination; the record itself is not written.
    void Set(const Sext::xPortalAsset* portal, const char* path);
    bool IsPending() const { return assetPortal || manualPortal[0]; }
    // The destination scene's path and id (the stored path when one is kept,
    // else the portal's).
    const char* GetScenePath() const;
    uint32_t GetSceneID() const;
    // The portal's destination camera and arrival directions; 0 without a portal.
    uint64_t GetCameraID() const;
    int GetDirectionIDCount() const;
    uint64_t GetDirectionID(int i) const;

    const Sext::xPortalAsset* assetPortal = nullptr;
    char manualPortal[64] = {};
};

struct zScene : xScene
{
    zScene();
    ~zScene();
    zScene(const zScene&) = delete;
    zScene& operator=(const zScene&) = delete;

    // The objects of type and of every type derived from it.
    uint32_t SubTypeCount(uint32_t type) const;

    // Calls f(T*) for each older-engine object of exactly that type, in list
    // order (of class T when T is not xBase). The lists also hold the data-only
    // stubs of kinds whose subsystems are not built yet; they are skipped here.
    template <class T = xBase, class F>
    void ForEach(uint32_t type, F&& f)
    {
        for (auto it = baseInfo[type].begin(); it != baseInfo[type].end();)
        {
            // The next node first: f may take the object off the list.
            World::Entity* entity = &*it;
            ++it;
            xBase* object = xBaseFromEntity(entity);
            if constexpr (std::is_same_v<T, xBase>)
            {
                if (object)
                    f(object);
            }
            else if (T* typed = xBaseCast<T>(object))
                f(typed);
        }
    }
    // The same for the type and every type derived from it, in type order.
    template <class T = xBase, class F>
    void SubForEach(uint32_t type, F&& f)
    {
        Util::ForEachSubType(type, [&](uint32_t t) { ForEach<T>(t, f); });
    }

    zSceneObjectList baseInfo[Util::RTTID_TYPE_COUNT];
    OGUpdateList update_list;
    uint32_t num_global_persistant = 0;
    xBase** global_persistant = nullptr; // the 'BULK' pack's persistent objects
    // The scene's environment object (type Env): the first one made in the
    // scene takes this place (its kind is built with the level objects).
    zEnv* zen = nullptr;
    Sext::Scene* parameters = nullptr;
    zPortalPending pendingPortal;
    // The search maps, with their creators' array, from the scene's memory level.
    zSearchMapDepot mapDepot;
};

// --- Look-ups ---------------------------------------------------------------------

// zSceneFindObject, zSceneInMainMenu: Core/x/xGameServices.h.
xBase* zSceneFindEntity(uint64_t id);
// The last "Scene" record of the loaded packs, or null.
Sext::Scene* zSceneFindParameters();
// The four characters after the last "/" (the first four of a path without one),
// upper-cased and packed, "WMNS" read as "MNUS"; 0, reported, for a name of
// fewer than four characters.
uint32_t zScenePathToID(const char* path);
// The current scene's index in the level progression; -1 without one.
int zSceneGetLevelIndex();
// The scene is one of the story levels SL01 to SL09.
bool zSceneInStoryLevelMainPath();
bool zSceneInBoss2Level();
// The first letters of the pending destination and of the current scene differ.
bool zSceneLeavingLevel();

// "event" to every object of every type derived from xSceneObj except groups,
// type by type and in list order, FE_NO.
void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params);

// The update-culling test the scene gives every culled entity: in range of a
// camera of an active viewport (data: the squared distance as a float's bits);
// an entity without a model is in range when that distance is above 0, and an
// always-updating one always.
uint32_t xUpdateCull_DistanceSquaredCB(void* ent, void* data);
// The data of that test for a squared distance (the float's bits).
void* zSceneCullData(float distanceSquared);

// --- Lifecycle --------------------------------------------------------------------

// One stage of the scene's initialisation: 1 when the scene is ready for
// set-up, 0 while its packs still load (call again next frame), -1 when a pack
// of the scene cannot be loaded (reported; the scene is gone again). keepBase
// skips the scene-start memory level (the base packs stay); path is the scene's
// pack path (null or empty for the default name).
int zSceneInit(uint32_t sceneID, int keepBase, const char* path);
void zSceneSetup();
// The per-frame update; nothing at all for dt 0.
void zSceneUpdate(float dt);
// The update of every object on the update list that culling leaves active,
// by its kind.
void zSceneUpdateWidgets(float dt, zScene* scene, int paused);
// Back to the last saved state; the number of earlier resets.
int zSceneReset();
void zSceneExit(int keepBase);
// The program's end: the scene's record and its remembered memory levels are
// dropped without its exit (the objects and the levels go with the program).
void zSceneForget();
// Handles the pending change of scene: the destination's id when it is another
// scene (or forced), else 0 after placing the players at the portal's
// directions.
uint32_t zSceneSwitch(int forceNewScene, bool resetOnly, int playerIndex);

// --- Fades, the black-and-white switch and the screen offset ----------------------

void zScreenFadeSetup();
void zSceneFadeIn();
// While fading out a non-null `done` replaces the callback; when faded out it
// is called at once.
void zSceneFadeOut(void (*done)(), bool withSound);
void zSceneFadeUpdate(float dt);

void zSceneSetBWSwitchParams(float seconds, bool reverse);
void zSceneResetBWSwitch();

// The clip planes, fog and fog colour (channels 0 to 1) of every viewport of the
// main screen view; nothing without the view.
void zSceneSetZPlaneParams(float nearZ, float farZ);
void zSceneSetFogStartEnd(float start, float end, unsigned int mode, float heightStart, float heightEnd,
                          unsigned int heightMode);
void zSceneSetFogColor(float r, float g, float b);

void zSceneEnableScreenAdj(unsigned int enable);
void zSceneSetOldScreenAdj();

// The screen offset (each within -0.2 to 0.2) and the offset to go back to.
struct zSceneScreenAdjust
{
    unsigned int enableScreenAdj = 0;
    float offsetx = 0.0f;
    float offsety = 0.0f;
    float oldOffsetx = 0.0f;
    float oldOffsety = 0.0f;
};
extern zSceneScreenAdjust g_sceneScreenAdjust;

// The lifecycle's state.
extern bool gInSceneResetOrInit;
extern bool gInSceneSetup;
extern uint32_t gTransitionSceneID;
extern uint32_t gNextSceneID;
extern bool gLevelChanged;
extern int numResets;
// The number of pads that were active when a change of scene began.
extern int playersActiveAtInitiatedPause;
