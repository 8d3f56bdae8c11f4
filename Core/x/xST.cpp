// The scene-pack service.
#include "Core/x/xST.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xQuickSort.h"
#include "Core/x/xUtil.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/Overseer.h"
#include "Engine/Util/Language.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps a fixed table of scene packs, with one bit of loadlock for each slot in use. A pack gets
// its slot from xSTPreLoadScene, which starts a load that xSTLoadStep must then poll, or from
// xSTRegisterHandles, which is given finished handles. Both routes end in xSTBuildTOC, which sorts
// the handles and records one run per type. The lookups walk the locked slots in index order and
// find nothing in a pack until its table is built. Unlocking clears the slot, so a pack pointer
// must not be used after that.
st_STRAN_DATA g_xstdata{};
int g_straninit = 0;

char g_localCode[16] = "US";
// Stays 0 until xSTSetLocalizationCode runs, even though the text code already reads US.
unsigned short g_localEnum = 0;

st_STRAN_SCENE* XST_lock_next()
{
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        // One bit of an unsigned int stands for each slot, which limits the table to 32 slots.
        if (g_xstdata.loadlock & (1u << i))
            continue;
        g_xstdata.loadlock |= 1u << i;
        st_STRAN_SCENE& pack = g_xstdata.vapscn[i];
        pack = {};
        // Lets XST_unlock find the slot from the pack alone.
        pack.lockid = i;
        return &pack;
    }
    return nullptr;
}

bool XST_locked(int i)
{
    return (g_xstdata.loadlock & (1u << i)) != 0;
}

// Handles by type index, then uid, both unsigned.
int xSTSortAssets(const void* a, const void* b)
{
    // The sorted elements are themselves pointers, so a and b point to handle pointers.
    const auto* ha = *static_cast<World::EntityHandleBase* const*>(a);
    const auto* hb = *static_cast<World::EntityHandleBase* const*>(b);
    if (ha->typeID != hb->typeID)
        return ha->typeID < hb->typeID ? -1 : 1;
    // Compared rather than subtracted, because an unsigned difference would wrap and lose its
    // sign.
    return ha->blobUID < hb->blobUID ? -1 : ha->blobUID > hb->blobUID ? 1 : 0;
}

// The table of contents from `count` assets, `nth(i)` giving the i-th handle
// (null for an id whose blob was refused: the table holds only assets that can
// be found), sorted, and the runs of equal type.
template <class Nth>
void xSTBuildTOC(st_STRAN_SCENE* pack, int count, Nth nth)
{
    // Sized for count, the upper limit; null handles are skipped below, so n may end up smaller.
    pack->assetList = static_cast<World::EntityHandleBase**>(
        xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(count * sizeof(World::EntityHandleBase*)), 0,
                  eMemMgrTag_Packer));
    int n = 0;
    for (int i = 0; i < count && pack->assetList; ++i)
    {
        if (World::EntityHandleBase* handle = nth(i))
            pack->assetList[n++] = handle;
    }
    pack->numAssets = n;
    quicksort(pack->assetList, static_cast<unsigned long>(n), sizeof(World::EntityHandleBase*), xSTSortAssets);

    int types = 0;
    // Sorting has put equal types side by side, so each change of type starts a run: types 5, 5, 9
    // give 2.
    for (int i = 0; i < n; ++i)
        types += i == 0 || pack->assetList[i]->typeID != pack->assetList[i - 1]->typeID;
    pack->typeList = static_cast<st_STRAN_TYPE*>(xMemAlloc(
        Memory::GlobalHeap, static_cast<unsigned int>(types * sizeof(st_STRAN_TYPE)), 0, eMemMgrTag_Packer));
    pack->numTypes = 0;
    for (int i = 0; i < n && pack->typeList; ++i)
    {
        // Types 5, 5, 9 become the runs {5, start 0, count 2} and {9, start 2, count 1}.
        if (i == 0 || pack->assetList[i]->typeID != pack->assetList[i - 1]->typeID)
            pack->typeList[pack->numTypes++] = {pack->assetList[i]->typeID, i, 0};
        ++pack->typeList[pack->numTypes - 1].count;
    }
    if (n > 0 && (!pack->assetList || !pack->typeList))
    {
        OSReport("xST: no memory for the table of contents of '%s'\n", pack->fnam);
        pack->numAssets = 0;
        pack->numTypes = 0;
    }
    // Set even when the table came out empty; otherwise xSTLoadStep would build it again on its
    // next call.
    pack->initialized = true;
}

// The table of contents of a pack whose load set stands by: its first domain's
// assets.
void xSTGenerateTOC(st_STRAN_SCENE* pack)
{
    const Domains::Domain* domain = pack->loadSet ? pack->loadSet->GetDomain(0) : nullptr;
    const World::EntityManager* manager = World::GetEntityManager();
    // Without a domain or manager the count is 0, so the lambda below, which dereferences both,
    // does not run.
    const int ids = domain && manager ? domain->GetAssetCount() : 0;
    xSTBuildTOC(pack, ids, [&](int i) { return manager->FindHandle(domain->GetAssetIDFromList(i)); });
}

// The run of a type in a pack's table; the search stops at the first type above
// the one sought.
const st_STRAN_TYPE* xSTFindType(const st_STRAN_SCENE& pack, uint32_t type)
{
    for (int i = 0; i < pack.numTypes && pack.typeList[i].type <= type; ++i)
    {
        if (pack.typeList[i].type == type)
            return &pack.typeList[i];
    }
    return nullptr;
}

} // namespace

void xSTStartup()
{
    if (g_straninit++ == 0)
        g_xstdata = {};
}

void xSTShutdown()
{
    // The test for > 0 keeps a surplus shutdown from making the count negative, after which the
    // next startup would not clear the table.
    if (g_straninit > 0 && --g_straninit == 0)
        XST_unlock_all();
}

int xSTPreLoadScene(uint32_t sceneID, void* userdata, int flags, const char* path)
{
    // The slot is taken first because the file name is built inside it; each failure exit below
    // must therefore unlock it.
    st_STRAN_SCENE* pack = XST_lock_next();
    if (!pack)
    {
        OSReport("xST: all %d scene-pack slots are in use; '%s' is not loaded\n", kXSTSlotCount,
                 OSQuoted(path ? path : xUtil_idtag2string(sceneID, 0)).c_str());
        return 0;
    }
    pack->scnid = sceneID;
    pack->userdata = userdata;
    pack->flgVapVok = flags;
    if (path)
    {
        snprintf(pack->fnam, sizeof pack->fnam, "%s", path);
    }
    else
    {
        // The whole mask must be present; flags holding only part of it get the plain name. With
        // code US, a localised name is the tag followed by US.VO.
        const bool localised = (flags & XST_KIND_LOCALISED) == XST_KIND_LOCALISED;
        snprintf(pack->fnam, sizeof pack->fnam, "%s%s.VO", xUtil_idtag2string(sceneID, 0),
                 localised ? g_localCode : "");
    }

    const Loader::DomainDirMgr* directory = Loader::DomainDirectoryManager();
    Overseer::Coordinator* coordinator = Overseer::GetCoordinator();
    // Checked before a load set is requested, so an unknown name does not use one up.
    if (!directory || !directory->PackFilePath(pack->fnam))
    {
        OSReport("xST: the domain directory knows no pack file for '%s'\n", OSQuoted(pack->fnam).c_str());
        XST_unlock(pack);
        return 0;
    }
    Overseer::LoadSet* set = coordinator ? coordinator->GetNewLoadSet() : nullptr;
    if (!set)
    {
        OSReport("xST: the loader takes no more load sets; '%s' is not loaded\n", OSQuoted(pack->fnam).c_str());
        XST_unlock(pack);
        return 0;
    }
    if (!set->AddDomain(pack->fnam, g_localEnum))
    {
        set->status = Overseer::LSTAT_DONE; // the coordinator drops it
        XST_unlock(pack);
        return 0;
    }
    // This only starts the load: the pack has no assets until xSTLoadStep sees the set in standby.
    set->StartLoad();
    pack->loadSet = set;
    return kXSTLoadStarted;
}

st_STRAN_SCENE* xSTRegisterHandles(uint32_t sceneID, World::EntityHandleBase* const* handles, int count)
{
    st_STRAN_SCENE* pack = XST_lock_next();
    if (!pack)
    {
        OSReport("xST: all %d scene-pack slots are in use; the assets of '%s' are not registered\n", kXSTSlotCount,
                 xUtil_idtag2string(sceneID, 0));
        return nullptr;
    }
    pack->scnid = sceneID;
    // Registered as a main pack, so xSTUnLoadSceneMany finds it under that kind; it has no load
    // set to unload.
    pack->flgVapVok = XST_KIND_MAIN;
    snprintf(pack->fnam, sizeof pack->fnam, "%s", xUtil_idtag2string(sceneID, 0));
    // Built at once, so xSTLoadStep does not wait for this pack.
    xSTBuildTOC(pack, count, [handles](int i) { return handles[i]; });
    return pack;
}

float xSTLoadStep(uint32_t)
{
    bool waiting = false;
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        st_STRAN_SCENE& pack = g_xstdata.vapscn[i];
        if (!XST_locked(i) || pack.initialized)
            continue;
        // A pack finished here does not count as waiting, so the call that builds the last table
        // already reports completion.
        if (pack.loadSet && pack.loadSet->status == Overseer::LSTAT_STANDBY)
            xSTGenerateTOC(&pack);
        else
            waiting = true;
    }
    // Not a fraction of progress: 0 while any locked pack is unfinished, then a value just above
    // 1.
    return waiting ? 0.0f : 1.00001f;
}

const char* xSTLoadFailure(const st_STRAN_SCENE* pack)
{
    const Domains::Domain* domain = pack->loadSet ? pack->loadSet->GetDomain(0) : nullptr;
    return domain && domain->LoadFailed() ? domain->domainPriv->loadFailure : nullptr;
}

void xSTUnLoadSceneMany(uint32_t sceneID, int flags)
{
    // The flag bits differ from the pack kinds: 1 selects the main pack, 4 the localised one, and
    // 5 both.
    const int kinds[2][2] = {{1, XST_KIND_MAIN}, {4, XST_KIND_LOCALISED}};
    for (const auto& [bit, kind] : kinds)
    {
        if (!(flags & bit))
            continue;
        if (st_STRAN_SCENE* pack = XST_find_bySID(sceneID, kind))
        {
            // Must come before the unlock, which clears the slot and the loadSet pointer with it.
            if (pack->loadSet)
                pack->loadSet->Unload();
            XST_unlock(pack);
        }
    }
}

int xSTAssetCountByType(uint32_t type)
{
    int count = 0;
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        if (!XST_locked(i))
            continue;
        if (const st_STRAN_TYPE* run = xSTFindType(g_xstdata.vapscn[i], type))
            count += run->count;
    }
    return count;
}

World::EntityHandleBase* xSTFindHandleByType(uint32_t type, int n)
{
    if (n < 0)
        return nullptr;
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        if (!XST_locked(i))
            continue;
        const st_STRAN_SCENE& pack = g_xstdata.vapscn[i];
        const st_STRAN_TYPE* run = xSTFindType(pack, type);
        if (!run)
            continue;
        if (n < run->count)
            return pack.assetList[run->start + n];
        // n counts across packs in slot order. With runs of 3 and 4, n = 5 passes the first pack,
        // becomes 2 and picks the third entry of the second run.
        n -= run->count;
    }
    return nullptr;
}

void* xSTFindAssetByType(uint32_t type, int n, uint32_t* size)
{
    const World::EntityHandleBase* handle = xSTFindHandleByType(type, n);
    void* data = handle ? handle->BlobData() : nullptr;
    // The size is left untouched when there is no data, so callers must test the result first.
    if (data && size)
        *size = static_cast<uint32_t>(handle->blobSize);
    return data;
}

void* xSTFindAssetByScene(uint32_t sceneID, int n, uint32_t* size, uint32_t* type, uint64_t* uid)
{
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        const st_STRAN_SCENE& pack = g_xstdata.vapscn[i];
        if (!XST_locked(i) || pack.scnid != sceneID)
            continue;
        // The first locked slot with this scene id decides; a second pack with the same id is not
        // consulted.
        if (n < 0 || n >= pack.numAssets)
            return nullptr;
        const World::EntityHandleBase* handle = pack.assetList[n];
        if (size)
            *size = static_cast<uint32_t>(handle->blobSize);
        if (type)
            *type = handle->typeID;
        if (uid)
            *uid = handle->blobUID;
        return handle->BlobData();
    }
    return nullptr;
}

st_STRAN_SCENE* XST_find_bySID(uint32_t sceneID, int kind)
{
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        st_STRAN_SCENE& pack = g_xstdata.vapscn[i];
        // Only the low two bits tell the kinds apart; other flag bits are ignored.
        if (XST_locked(i) && pack.scnid == sceneID && (pack.flgVapVok & 3) == (kind & 3))
            return &pack;
    }
    return nullptr;
}

void XST_unlock(st_STRAN_SCENE* pack)
{
    if (!pack || pack->lockid < 0 || pack->lockid >= kXSTSlotCount)
        return;
    const int slot = pack->lockid;
    g_xstdata.loadlock &= ~(1u << slot);
    g_xstdata.vapscn[slot] = {};
}

void XST_unlock_all()
{
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        if (XST_locked(i))
            XST_unlock(&g_xstdata.vapscn[i]);
    }
}

int XST_cnt_locked()
{
    return __builtin_popcount(g_xstdata.loadlock);
}

st_STRAN_SCENE* XST_nth_locked(int n)
{
    for (int i = 0; i < kXSTSlotCount; ++i)
    {
        // n drops only at locked slots, because the lock test comes first; free slots are not
        // counted.
        if (XST_locked(i) && n-- == 0)
            return &g_xstdata.vapscn[i];
    }
    return nullptr;
}

int xSTQueueSceneAssets(uint32_t sceneID, int kind)
{
    // Reports only whether the pack holds a slot, loaded or not; nothing is queued.
    return XST_find_bySID(sceneID, kind) ? 1 : 0;
}

st_STRAN_SCENE* xSTDisconnect(uint32_t sceneID, int kind)
{
    // Only looks the pack up: its slot stays locked and its load set is untouched.
    return XST_find_bySID(sceneID, kind);
}

int xSTSwitchScene(uint32_t, void*)
{
    return 0;
}

void xSTSetLocalizationCode(const char* code)
{
    // Call this before xSTPreLoadScene, which uses both the text and the number. A null code
    // becomes empty text, and longer codes are cut to 15 characters.
    snprintf(g_localCode, sizeof g_localCode, "%s", code ? code : "");
    char language[6] = {};
    // Copies at most five characters, as in EN_US; the sixth byte stays zero and ends the string.
    std::memcpy(language, g_localCode, sizeof language - 1);
    g_localEnum = LangStringToLangID(language);
}

const char* xSTGetLocalizationCode()
{
    return g_localCode;
}

unsigned short xSTGetLocalizationEnum()
{
    return g_localEnum;
}

// The language is ignored, so each one gets the same names; null outputs are skipped.
void xSTGetFontMapping(LanguageID, const char** a, const char** b, const char** c)
{
    if (a)
        *a = "Harrowdeep";
    if (b)
        *b = "Doda-Duzira";
    if (c)
        *c = "Doda-Duzira";
}
