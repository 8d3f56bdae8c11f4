// Load sets, the coordinator and its module.
#include "Engine/AssetManager/Overseer.h"

#include "Engine/AssetManager/INIFile.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Overseer {

// Loads named groups of domains and carries each group through its stages, one step per update. At
// the first update the module reads a domain name from the boot configuration and gives it to the
// coordinator, which keeps a fixed pool of load sets. Each set requests its domains, waits until
// they are loaded, hands them to the world and waits until they are active. Progress callbacks and
// polling by name feed the same per-slot flags. The coordinator exists from Startup to Shutdown,
// and a set is dropped once its status is LSTAT_DONE.
CoordinatorModule coordinatorMod;
CoordinatorModule* const coordinatorModule = &coordinatorMod;
bool allowTestWorldToRun = false;

namespace {

// Must stay below coordinatorMod: objects in one source file are constructed in order of
// definition, so the module has set its event bits before it is registered.
System::ModuleRegistrator s_coordinatorRegistrator(&coordinatorMod, "CoordinatorModule");

// The boot configuration's key that names the domain loaded first.
constexpr char kFirstDomainKey[] = "FirstDomain";

// Looks a domain up by its cleaned name. Null when there is no domain manager, the name cannot be
// cleaned or no such domain is found, so callers test the result before reading its status.
Domains::Domain* FindLiveDomain(const char* name)
{
    char cleanName[Domains::kDomainNameCapacity];
    Domains::DomainMgr* domains = Domains::GetDomainMgr();
    return domains && Domains::HARDWIRE_CleanupDomainName(cleanName, name) ? domains->FindDomain(cleanName)
                                                                           : nullptr;
}

} // namespace

// --- Progress --------------------------------------------------------------------

void DomLoadProgress::AlsoLoadDomain(uint64_t, const char* name)
{
    char cleanName[Domains::kDomainNameCapacity];
    if (!Domains::HARDWIRE_CleanupDomainName(cleanName, name))
        return;
    // Names are compared in cleaned form, so two spellings of one domain take a single slot.
    for (int i = 0; i < LoadSet::kMaxDomains; ++i)
    {
        char slotName[Domains::kDomainNameCapacity];
        if (loadSet->domainPath[i][0] && Domains::HARDWIRE_CleanupDomainName(slotName, loadSet->domainPath[i]) &&
            std::strcmp(slotName, cleanName) == 0)
            return;
    }
    for (int i = 0; i < LoadSet::kMaxDomains; ++i)
    {
        if (loadSet->domainPath[i][0])
            continue;
        // The slot is named before the request. If the request yields null, the set's next pending
        // update finds the name and asks again.
        std::strcpy(loadSet->domainPath[i], name);
        loadSet->domainLoaded[i] = false;
        loadSet->domainReady[i] = false;
        Domains::DomainMgr* domains = Domains::GetDomainMgr();
        loadSet->domainRef[i] = domains ? domains->DomainRequest(name, this, loadSet->langID) : nullptr;
        return;
    }
}

void DomLoadProgress::DomainLoaded(uint64_t, Domains::Domain* domain)
{
    // SlotOf gives -1 for a domain this set holds no reference to. The check still runs then,
    // because it also looks at the state of each named domain.
    const int slot = loadSet->SlotOf(domain);
    if (slot >= 0)
        loadSet->domainLoaded[slot] = true;
    loadSet->CheckLoaded();
}

void DomLoadProgress::DomainReady(uint64_t, Domains::Domain* domain)
{
    const int slot = loadSet->SlotOf(domain);
    if (slot >= 0)
        loadSet->domainReady[slot] = true;
    loadSet->CheckReady();
}

// --- Load set ---------------------------------------------------------------------

void LoadSet::Reset()
{
    // An empty path marks a free slot, so clearing the paths is what empties the set.
    status = LSTAT_UNDEFINED;
    langID = 0;
    for (int i = 0; i < kMaxDomains; ++i)
    {
        domainPath[i][0] = '\0';
        domainLoaded[i] = false;
        domainReady[i] = false;
        domainRef[i] = nullptr;
    }
}

// Enters the name in the first free slot without requesting anything yet. The language applies to
// the whole set, so the last call decides it. False when the name is null or too long, or when no
// slot is free.
bool LoadSet::AddDomain(const char* name, uint16_t language)
{
    langID = language;
    // A name as long as the capacity is refused too, since the terminating zero needs a byte.
    if (!name || std::strlen(name) >= size_t(Domains::kDomainNameCapacity))
    {
        OSReport("Overseer: a domain name must be shorter than %d characters; '%.40s...' is refused\n",
                 Domains::kDomainNameCapacity, name ? name : "");
        return false;
    }
    for (int i = 0; i < kMaxDomains; ++i)
    {
        if (domainPath[i][0])
            continue;
        std::strcpy(domainPath[i], name);
        domainLoaded[i] = false;
        domainReady[i] = false;
        domainRef[i] = nullptr;
        return true;
    }
    return false;
}

void LoadSet::Unload()
{
    for (int i = 0; i < kMaxDomains; ++i)
    {
        if (domainPath[i][0])
            Domains::UnloadDomain(domainPath[i]);
    }
    // Coordinator::Update erases sets with this status, so a pointer to the set must not be used
    // after that.
    status = LSTAT_DONE;
}

// Requests every named domain, even after one has failed, and records the references that SlotOf
// compares. True only when a manager exists and no request gave null.
bool LoadSet::RequestDomains()
{
    Domains::DomainMgr* domains = Domains::GetDomainMgr();
    bool all = domains != nullptr;
    for (int i = 0; i < kMaxDomains && domains; ++i)
    {
        if (!domainPath[i][0])
            continue;
        domainRef[i] = domains->DomainRequest(domainPath[i], &domProgress, langID);
        all = all && domainRef[i] != nullptr;
    }
    return all;
}

int LoadSet::SlotOf(const Domains::Domain* domain) const
{
    for (int i = 0; i < kMaxDomains; ++i)
    {
        // The path test keeps unused slots, whose reference is null, from matching.
        if (domainPath[i][0] && domainRef[i] == domain)
            return i;
    }
    return -1;
}

void LoadSet::CheckLoaded()
{
    if (status != LSTAT_PENDING)
        return;
    // A domain another set requested first reports to that set: its state
    // tells this one.
    bool all = true;
    for (int i = 0; i < kMaxDomains; ++i)
    {
        if (!domainPath[i][0])
            continue;
        const Domains::Domain* domain = FindLiveDomain(domainPath[i]);
        // LOADED to ACTIVE counts as loaded, so a domain already past loading does not hold the
        // set back. The flag stays set once raised: with slot 0 flagged by a callback and slot 1
        // found ACTIVE here, the set moves on.
        if (domain && domain->domStatus >= Domains::Domain::LOADED && domain->domStatus <= Domains::Domain::ACTIVE)
            domainLoaded[i] = true;
        all = all && domainLoaded[i];
    }
    if (all)
        status = LSTAT_GREENLIGHT;
}

void LoadSet::CheckReady()
{
    if (status != LSTAT_PREPARING)
        return;
    bool all = true;
    for (int i = 0; i < kMaxDomains; ++i)
    {
        if (!domainPath[i][0])
            continue;
        const Domains::Domain* domain = FindLiveDomain(domainPath[i]);
        // Stricter than CheckLoaded: a domain that is only loaded does not count, it must be
        // ACTIVE.
        if (domain && domain->domStatus == Domains::Domain::ACTIVE)
            domainReady[i] = true;
        all = all && domainReady[i];
    }
    if (all)
    {
        status = LSTAT_STANDBY;
        allowTestWorldToRun = true;
    }
}

void LoadSet::Update()
{
    switch (status)
    {
    case LSTAT_QUEUED:
        // Nothing is requested while a domain unloads: its reference bit and
        // tables may still be in use.
        if (!Domains::IsDomainUnloading() && RequestDomains())
            status = LSTAT_PENDING;
        break;
    case LSTAT_PENDING:
        // Asking again renews the references and gives slots that still hold null another try. The
        // result can be ignored because CheckLoaded decides.
        RequestDomains();
        CheckLoaded();
        break;
    case LSTAT_GREENLIGHT:
        for (int i = 0; i < kMaxDomains; ++i)
        {
            if (!domainPath[i][0])
                continue;
            // A domain that another set has handed to the world already (a
            // scene pack that is also the first domain) is not handed off
            // again: its activation would run a second time.
            Domains::Domain* domain = FindLiveDomain(domainPath[i]);
            if (domain && domain->domStatus == Domains::Domain::LOADED)
            {
                // Set before the hand-off, since the domain may still report to the set that
                // requested it first.
                domain->progressMon = &domProgress;
                domain->domainPriv->HandOffToWorld();
            }
        }
        // A ready report that arrives during the hand-off only raises its flag, as CheckReady
        // ignores this status until now. The next update picks the flag up.
        status = LSTAT_PREPARING;
        break;
    case LSTAT_PREPARING:
        CheckReady();
        break;
    default:
        break;
    }
}

// --- Coordinator --------------------------------------------------------------------

bool Coordinator::Init()
{
    langID = 0;
    setNodes_ = Memory::NewArray<Util::PoolList<LoadSet>::Node>(Memory::GlobalHeap, eMemMgrTag_AssetManager,
                                                                kMaxLoadSets);
    // Without nodes the list gets a capacity of 0, matching the failure returned below.
    loadSetList.SetPool(setNodes_, setNodes_ ? kMaxLoadSets : 0);
    return setNodes_ != nullptr;
}

void Coordinator::Done()
{
    // The list lives in these nodes, so it is emptied and detached before they are freed.
    loadSetList.Clear();
    loadSetList.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, setNodes_, kMaxLoadSets);
    setNodes_ = nullptr;
}

LoadSet* Coordinator::GetNewLoadSet()
{
    LoadSet* set = loadSetList.PushBack();
    if (set)
        set->Reset();
    return set;
}

// Starts loading one domain in a set of its own, in the coordinator's language. The returned set
// belongs to the list. Null when the pool is used up or the name is refused.
LoadSet* Coordinator::AddLoadSet(const char* name)
{
    LoadSet* set = GetNewLoadSet();
    if (!set)
    {
        OSReport("Overseer: all %d load sets are in use; '%s' is not loaded\n", kMaxLoadSets, name);
        return nullptr;
    }
    if (!set->AddDomain(name, langID))
    {
        // Gives the node back, so a refused name does not use up a load set.
        loadSetList.Erase(set);
        return nullptr;
    }
    set->StartLoad();
    return set;
}

void Coordinator::Update()
{
    for (LoadSet& set : loadSetList)
        set.Update();
    // Erasing waits until all sets are updated, so the loop above never loses its place. Erase
    // returns the following set, so only the other branch advances: with A, B and C where B is
    // done, erasing B leads straight to C.
    for (Util::PoolList<LoadSet>::Iterator it = loadSetList.Begin(); it != loadSetList.End();)
        it = it->status == LSTAT_DONE ? loadSetList.Erase(it) : ++it;
}

// --- Module ---------------------------------------------------------------------------

CoordinatorModule::CoordinatorModule()
{
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_FIRST_UPDATE | EB_UPDATE;
}

const System::RelativePriority* CoordinatorModule::GetPriority(int& count) const
{
    // The coordinator starts after the domain module and shuts down before it, so the manager its
    // sets rely on outlives it.
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "DomainModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "DomainModule", EB_SHUTDOWN},
    };
    return Relations(kRelations, count);
}

void CoordinatorModule::Startup(int)
{
    allowTestWorldToRun = false;
    coordinator = Memory::New<Coordinator>(Memory::GlobalHeap, eMemMgrTag_AssetManager);
    if (!coordinator || !coordinator->Init())
    {
        OSReport("Overseer: no memory for the coordinator; nothing can be loaded\n");
        Memory::Delete(Memory::GlobalHeap, coordinator);
        // Null marks a failed start; Update, Shutdown and INIFirstDomain test for it and do
        // nothing.
        coordinator = nullptr;
    }
}

void CoordinatorModule::Shutdown(int)
{
    if (!coordinator)
        return;
    // Done frees the node array, so it must run before the coordinator is deleted.
    coordinator->Done();
    Memory::Delete(Memory::GlobalHeap, coordinator);
    coordinator = nullptr;
}

void CoordinatorModule::FirstUpdate(int)
{
    if (!(contextFlags & kContextNoBootFiles))
        INIFirstDomain();
}

void CoordinatorModule::INIFirstDomain()
{
    Configs::INIAccess ini;
    if (!coordinator || !System::config || !ini.FindINI(System::config->loader.bootINIFile))
        return;
    if (const char* firstDomain = ini.GetValue(kFirstDomainKey, nullptr))
    {
        coordinator->AddLoadSet(firstDomain);
        return;
    }
    // Only the section before the first header counts; say so when the key
    // stands in another one (after a header, or one whose ']' is missing).
    const char* bootINI = System::config->loader.bootINIFile;
    const uint32_t key = Util::StringHash(kFirstDomainKey);
    for (const Configs::INISection* section = ini.currINI->sectionList.head; section; section = section->next)
    {
        // The current section was already searched by GetValue, so only the others are examined.
        if (section != ini.currSection && section->FindEntry(key))
        {
            OSReport("Loader: %s gives %s in section [%s], not before the first section header; nothing is loaded\n",
                     bootINI, kFirstDomainKey, section->name);
            return;
        }
    }
    OSReport("Loader: %s names no %s; nothing is loaded\n", bootINI, kFirstDomainKey);
}

void CoordinatorModule::Update(int)
{
    if (coordinator)
        coordinator->Update();
}

// Null before Startup, after Shutdown and when Startup failed, so callers must test it.
Coordinator* GetCoordinator()
{
    return coordinatorMod.coordinator;
}

} // namespace Overseer
