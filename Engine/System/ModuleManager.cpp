// Ordering of the modules per binding and event dispatch.
#include "Engine/System/ModuleManager.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RelativeSort.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace System {
namespace {

// The tables live on the global heap; the ordering work is done once in
// temporaries.
struct Binding
{
    Module** subscribers = nullptr; // in dispatch order
    int count = 0;

    // With begin and end a range-for runs over the subscribers in dispatch order; an empty binding
    // has a null array and count 0, so the loop does nothing.
    Module** begin() const { return subscribers; }
    Module** end() const { return subscribers + count; }
};

Module** s_modules = nullptr; // every ordered module
int s_moduleCount = 0;
Binding s_bindings[Module::BINDING_COUNT];

struct ModuleReference
{
    Module* id;
    int index;         // position in s_modules
    int relationIndex; // position among the current binding's participants, -1 when absent
};

// FindReference searches by halves with the same strcmp order, so the two comparisons must stay
// alike.
bool NameLess(const ModuleReference& a, const ModuleReference& b)
{
    return std::strcmp(a.id->name, b.id->name) < 0;
}

// Needs refs sorted by NameLess. Returns null when no module has the name; the pointer leads into
// refs and holds only while that vector is not resized.
ModuleReference* FindReference(std::vector<ModuleReference>& refs, const char* name)
{
    auto it = std::lower_bound(refs.begin(), refs.end(), name,
                               [](const ModuleReference& r, const char* n) { return std::strcmp(r.id->name, n) < 0; });
    return (it != refs.end() && std::strcmp(it->id->name, name) == 0) ? &*it : nullptr;
}

void ReportCycle(int binding, const std::vector<int>& cycle, const std::vector<ModuleReference*>& participants)
{
    std::string path;
    for (int node : cycle)
    {
        // A negative entry ends the cycle. The first name is then added again to close the loop,
        // so nodes 2 and 5 print as "A -> B -> A".
        if (node < 0)
            break;
        path += participants[node]->id->name;
        path += " -> ";
    }
    path += participants[cycle[0]]->id->name;
    OSReport("ModuleManager: relations of %s stage %d form a cycle: %s; that binding keeps registration order\n",
             Module::EventName(static_cast<Module::EventType>(binding / Module::STAGE_COUNT)),
             binding % Module::STAGE_COUNT, path.c_str());
}

// Orders the participants of one binding; false when their relations form a cycle.
bool OrderBinding(int binding, std::vector<ModuleReference>& refs)
{
    // Binding 25, for example, is event 6 (Update) in stage 1, and its event bit is 64.
    const int event = binding / Module::STAGE_COUNT;
    const int stage = binding % Module::STAGE_COUNT;
    const int eventBit = 1 << event;

    std::vector<ModuleReference*> participants;
    for (ModuleReference& ref : refs)
    {
        // refs serves every binding in turn, so the position left by the previous one is cleared
        // here. All participants get their number before the relations below are read, since a
        // relation can name a module later in the list.
        ref.relationIndex = -1;
        if (ref.id->events.stage[stage] & eventBit)
        {
            ref.relationIndex = static_cast<int>(participants.size());
            participants.push_back(&ref);
        }
    }
    if (participants.empty())
        return true;

    // successors[i]: the participants that participant i comes before.
    const int count = static_cast<int>(participants.size());
    std::vector<std::vector<int>> successors(count);
    for (int p = 0; p < count; ++p)
    {
        int relationCount = 0;
        const RelativePriority* relations = participants[p]->id->GetPriority(relationCount);
        for (int r = 0; r < relationCount; ++r)
        {
            if (!(relations[r].events & eventBit))
                continue;
            const ModuleReference* associate = FindReference(refs, relations[r].associate);
            // An associate that does not take this event in this stage has no position to point
            // at, so the relation is dropped for this binding only.
            if (!associate || associate->relationIndex < 0)
                continue;
            // Both kinds of relation become "comes before" edges: when p is to run after the
            // associate, p is entered as the associate's successor.
            if (relations[r].order == PRIORITY_BEFORE)
                successors[p].insert(successors[p].begin(), associate->relationIndex);
            else
                successors[associate->relationIndex].insert(successors[associate->relationIndex].begin(), p);
        }
    }
    std::vector<const int*> successorArrays(count);
    for (int p = 0; p < count; ++p)
    {
        // The -1 marks the end of the list for the sort. It is added before data() is taken,
        // because push_back may move the storage.
        successors[p].push_back(-1);
        successorArrays[p] = successors[p].data();
    }

    std::vector<int> order(count);
    // One entry more than there are participants, so even a cycle through all of them is still
    // followed by a -1.
    std::vector<int> cycle(count + 1, -1);
    const bool sorted = Util::RelativeSort(order.data(), count, successorArrays.data(), cycle.data());
    if (!sorted)
    {
        ReportCycle(binding, cycle, participants);
        // The order is rebuilt from scratch. Participants stand in name order, so they are sorted
        // by index to get back the order in which the modules were handed to Create.
        for (int p = 0; p < count; ++p)
            order[p] = p;
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return participants[a]->index < participants[b]->index; });
    }

    Binding& subscribers = s_bindings[binding];
    // Filled by counting up from 0, which relies on Destroy having reset the binding.
    subscribers.subscribers = Memory::NewArray<Module*>(Memory::GlobalHeap, eMemMgrTag_System, count);
    for (int p : order)
        subscribers.subscribers[subscribers.count++] = participants[p]->id;
    return sorted;
}

void WriteModuleOrder(JsonWriter& json)
{
    // Each event name becomes a key whose value is an array of four arrays, one per stage, with
    // the module names in dispatch order.
    json.BeginObject();
    for (int e = 0; e < Module::EVENT_COUNT; ++e)
    {
        json.Key(Module::EventName(static_cast<Module::EventType>(e)));
        json.BeginArray();
        for (int s = 0; s < Module::STAGE_COUNT; ++s)
        {
            json.BeginArray();
            for (Module* m : s_bindings[e * Module::STAGE_COUNT + s])
                json.String(m->name);
            json.EndArray();
        }
        json.EndArray();
    }
    json.EndObject();
}

StateDumpSection s_moduleOrderSection("modules", WriteModuleOrder);

} // namespace

bool ModuleManager::Create()
{
    std::vector<Module*> registered;
    registered.reserve(ModuleRegistrator::size);
    // The walk starts at the head, so the module registered last gets index 0.
    for (ModuleRegistrator* r = ModuleRegistrator::head; r; r = r->next)
        registered.push_back(r->mod);
    ModuleRegistrator::commit = true;
    return Create(registered.data(), static_cast<int>(registered.size()));
}

bool ModuleManager::Create(Module* const* modules, int count)
{
    // Frees the tables of an earlier Create, so that it can be called again with other modules.
    Destroy();
    if (count > 0)
    {
        s_modules = Memory::NewArray<Module*>(Memory::GlobalHeap, eMemMgrTag_System, count);
        std::copy(modules, modules + count, s_modules);
        s_moduleCount = count;
    }

    std::vector<ModuleReference> refs;
    refs.reserve(count);
    for (int i = 0; i < count; ++i)
        refs.push_back({modules[i], i, -1});
    std::sort(refs.begin(), refs.end(), NameLess);

    bool ok = true;
    // OrderBinding stands left of && so that it still runs after an earlier binding has failed;
    // the other way round, one cycle would leave all later bindings empty.
    for (int b = 0; b < Module::BINDING_COUNT; ++b)
        ok = OrderBinding(b, refs) && ok;

    // Positions from an earlier Create are wiped first, so a module keeps -1 wherever it does not
    // subscribe.
    for (int i = 0; i < s_moduleCount; ++i)
        std::fill(std::begin(s_modules[i]->eventBindingIndices), std::end(s_modules[i]->eventBindingIndices),
                  short(-1));
    for (int b = 0; b < Module::BINDING_COUNT; ++b)
    {
        for (int k = 0; k < s_bindings[b].count; ++k)
            s_bindings[b].subscribers[k]->eventBindingIndices[b] = static_cast<short>(k);
    }
    return ok;
}

void ModuleManager::Destroy()
{
    // Only the arrays are freed, never the modules they point to. The counts are passed along, so
    // they are cleared afterwards.
    Memory::DeleteArray(Memory::GlobalHeap, s_modules, s_moduleCount);
    s_modules = nullptr;
    s_moduleCount = 0;
    for (Binding& binding : s_bindings)
    {
        Memory::DeleteArray(Memory::GlobalHeap, binding.subscribers, binding.count);
        binding = Binding();
    }
}

void ModuleManager::Startup()
{
    DispatchEvent(Module::EVENT_STARTUP);
}

void ModuleManager::Shutdown()
{
    DispatchEvent(Module::EVENT_SHUTDOWN);
}

void ModuleManager::DispatchEvent(Module::EventType e)
{
    const Module::Handler handler = Module::HandlerOf(e);
    // A stage is finished for all its subscribers before the next begins. The enabled flag is read
    // just before each call, so a handler can still switch off a module that comes later in the
    // same event. Handlers must not call Create or Destroy, which free the array being walked.
    for (int stage = 0; stage < Module::STAGE_COUNT; ++stage)
    {
        for (Module* m : s_bindings[e * Module::STAGE_COUNT + stage])
        {
            if (m->enabled)
                (m->*handler)(stage);
        }
    }
}

int ModuleManager::GetSubscriberCount(int binding)
{
    return s_bindings[binding].count;
}

Module* ModuleManager::GetSubscriber(int binding, int position)
{
    // Neither argument is checked: position must be below GetSubscriberCount for the same binding.
    return s_bindings[binding].subscribers[position];
}

int ModuleManager::GetModuleCount()
{
    return s_moduleCount;
}

Module* ModuleManager::GetModule(int index)
{
    // The index follows the order given to Create, not a dispatch order, and must be below
    // GetModuleCount.
    return s_modules[index];
}

} // namespace System
