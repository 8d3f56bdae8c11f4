// The scene-pack service: up to 32 registered scene packs, each a domain that the
// newer engine's loader brings in as one load set, with a table of contents
// sorted by type and uid once the pack stands by; the n-th asset of a type over
// every registered pack and the n-th asset of one pack; and the localisation
// code that names localised packs ("XY01EN_US.VO").
#pragma once

#include "Engine/Util/Language.h"

#include <cstdint>

namespace Overseer {
class LoadSet;
}
namespace World {
class EntityHandleBase;
}

// One run of equal types in a pack's table of contents.
struct st_STRAN_TYPE
{
    uint32_t type; // type index
    int start;     // first handle of the type in assetList
    int count;
};

// Flags bits 0-1 of a registration: which part of a scene a pack is.
enum
{
    XST_KIND_MAIN = 1,      // the scene's main pack
    XST_KIND_LOCALISED = 3, // its localised pack (named with the localisation code)
};

// One registered scene pack.
struct st_STRAN_SCENE
{
    uint32_t scnid; // the scene id (four characters, the first in the top byte)
    int lockid;     // its slot, 0 to 31
    Overseer::LoadSet* loadSet;
    int numAssets;
    bool initialized; // the table of contents is built
    World::EntityHandleBase** assetList; // sorted by type, then uid (both unsigned)
    int numTypes;
    st_STRAN_TYPE* typeList;
    int flgVapVok; // the flags given at registration
    void* userdata;
    char fnam[256]; // the pack's (domain's) name
};

constexpr int kXSTSlotCount = 32;

struct st_STRAN_DATA
{
    st_STRAN_SCENE vapscn[kXSTSlotCount];
    uint32_t loadlock; // bit i: slot i is in use
};

// xSTPreLoadScene's answer when loading has started.
constexpr int kXSTLoadStarted = 0xA000F;

// Counted; the first start clears every slot, the last stop unregisters every
// pack.
void xSTStartup();
void xSTShutdown();

// Registers a pack in the lowest free slot and starts loading it: the domain
// named `path`, or without a path the scene id's four characters, the
// localisation code when flags bits 0-1 are both set, and ".VO". Returns
// kXSTLoadStarted; 0, reported, when every slot is taken, the domain directory
// knows no pack file for the name or the loader takes no load set (the slot is
// then free again).
int xSTPreLoadScene(uint32_t sceneID, void* userdata, int flags, const char* path);
// Registers, in the lowest free slot, a main pack of the scene whose assets are
// already in the entity manager (tests that make their objects without a
// disc): its table of contents is built at once from the handles. Null,
// reported, when every slot is taken.
st_STRAN_SCENE* xSTRegisterHandles(uint32_t sceneID, World::EntityHandleBase* const* handles, int count);
// Builds the table of contents of every registered pack whose load set stands
// by; 1.00001 when no pack is still waiting, else 0.
float xSTLoadStep(uint32_t sceneID);
// flags bit 0: the scene's main pack is unloaded and unregistered; bit 2: its
// localised pack. Packs that are not registered are skipped.
void xSTUnLoadSceneMany(uint32_t sceneID, int flags);

// Assets of exactly that type over every registered pack.
int xSTAssetCountByType(uint32_t type);
// The n-th asset of the type counting through the packs in slot order; null
// when n is out of range.
World::EntityHandleBase* xSTFindHandleByType(uint32_t type, int n);
// That handle's blob data and, when asked, its size; null when none.
void* xSTFindAssetByType(uint32_t type, int n, uint32_t* size);
// The n-th asset (in table-of-contents order) of the first registered pack of
// the scene: its blob data and, when asked, size, type and uid; null when the
// scene has no registered pack or n is out of range.
void* xSTFindAssetByScene(uint32_t sceneID, int n, uint32_t* size, uint32_t* type, uint64_t* uid);

// Why the pack's load brought nothing (its domain's reason); null while it
// loads or once it brought something.
const char* xSTLoadFailure(const st_STRAN_SCENE* pack);

// The first registered pack of the scene whose flags bits 0-1 equal kind's.
st_STRAN_SCENE* XST_find_bySID(uint32_t sceneID, int kind);
void XST_unlock(st_STRAN_SCENE* pack);
void XST_unlock_all();
int XST_cnt_locked();
// The n-th registered pack in slot order, or null.
st_STRAN_SCENE* XST_nth_locked(int n);

// 1 when a pack of that scene and kind is registered; nothing is queued.
int xSTQueueSceneAssets(uint32_t sceneID, int kind);
// The pack XST_find_bySID finds; nothing changes.
st_STRAN_SCENE* xSTDisconnect(uint32_t sceneID, int kind);
// The packs stay as they are; 0.
int xSTSwitchScene(uint32_t sceneID, void* userdata);

// Stores the code (at most 15 characters are kept) and takes the language id of
// its first five characters. The code is "US" and its language id 0 (neutral)
// until one is set.
void xSTSetLocalizationCode(const char* code);
const char* xSTGetLocalizationCode();
unsigned short xSTGetLocalizationEnum();

// The font names of a language: "Harrowdeep" for the first, "Doda-Duzira" for
// the other two, in every language.
void xSTGetFontMapping(LanguageID language, const char** a, const char** b, const char** c);
