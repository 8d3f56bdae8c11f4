// Animation lists: the table of numbered one-shot and looping states.
#include "Game/Anim/zAnimList.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"

namespace {

// "stop00" to "stop39", then "loop00" to "loop39".
struct StateNames
{
    // Rows 0 to 39 hold the "stop" names and rows 40 to 79 the "loop" names. Six characters and
    // the terminator fit in the eight bytes of a row.
    char names[2 * kAnimListMaxEntries][8];

    StateNames()
    {
        for (int i = 0; i < 2 * kAnimListMaxEntries; ++i)
        {
            // For example row 47 gives n = 7 and the kind "loop", so it becomes "loop07".
            const int n = i % kAnimListMaxEntries;
            const char* kind = i < kAnimListMaxEntries ? "stop" : "loop";
            for (int k = 0; k < 4; ++k)
                names[i][k] = kind[k];
            names[i][4] = static_cast<char>('0' + n / 10);
            names[i][5] = static_cast<char>('0' + n % 10);
            names[i][6] = '\0';
        }
    }
};
// zAnimListStateName hands out pointers into this object, which lives until the program ends.
const StateNames s_names;

uint32_t AlwaysTrue(xAnimTransition*, xAnimSingle*, void*)
{
    return 1;
}

// Fixes the arguments that all states of a list share. Only "stop00" passes a blob id; the others
// pass 0.
xAnimState* NewState(xAnimTable* table, const char* name, uint32_t flags, uint64_t uid)
{
    return xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, uid, 0);
}

World::Entity* CreateAnimList(World::EntityHandleBase* handle, void* record)
{
    return xBaseNew<zAnimList>(handle, static_cast<const Sext::AnimList*>(record));
}

Util::RTTID_CreateRegistration s_animListCreate("AnimList", &CreateAnimList);

} // namespace

const char* zAnimListStateName(bool loop, int index)
{
    // The index is not checked and must be 0 to 39. Index 3 with loop set reads row 43, "loop03".
    return s_names.names[(loop ? kAnimListMaxEntries : 0) + index];
}

zAnimList::zAnimList(World::EntityHandleBase* handle, const Sext::AnimList* list) : xOGEntity(handle)
{
    xBaseInit(this, handle);
    const uint32_t count = list->EntryList.size();
    // Leaves atbl null and anused 0, so users of the object must expect a list without a table.
    if (count == 0 || list->EntryList[0].AnimID.Get() == 0)
        return;
    if (count > kAnimListMaxEntries)
        OSReport("zAnimList 0x%016llX: %u entries; the states are named for the first %d, the rest are ignored\n",
                 static_cast<unsigned long long>(handle->blobUID), count, kAnimListMaxEntries);
    atbl = xAnimTableNew("", 0, nullptr, nullptr);
    if (!atbl)
        return;
    // With 45 entries, 40 are used and entries 40 to 44 are left out.
    const uint32_t used = count < kAnimListMaxEntries ? count : kAnimListMaxEntries;
    bool idle = false; // the first entry's blob was found: "stop00" exists
    for (uint32_t j = 0; j < used; ++j)
    {
        const Sext::AnimList::Entry& entry = list->EntryList[j];
        const uint64_t id = entry.AnimID.Get();
        void* blob = id ? GetAnimationData(id) : nullptr;
        // A skipped entry keeps its number, so the state names can have gaps: without entry 2
        // there is "stop01" and "stop03" but no "stop02".
        if (!blob)
            continue;
        xAnimFile* file = xAnimFileNew(blob, "", 0, nullptr);
        if (!file)
            continue;
        const uint32_t loop = AnimState_EndLoop | (entry.RandomStart.get() ? uint32_t{AnimState_Randomize} : 0u);
        const char* stop = zAnimListStateName(false, int(j));
        if (j == 0)
        {
            NewState(atbl, stop, loop, id);
            idle = true;
        }
        else if (idle)
        {
            NewState(atbl, stop, AnimState_EndTransition, 0);
            // The target "stop00" must already exist, which is why this branch depends on idle.
            // AlwaysTrue puts no further condition on going back.
            xAnimTableNewTransition(atbl, stop, zAnimListStateName(false, 0), nullptr, &AlwaysTrue, nullptr,
                                    AnimTran_Default, 0, 0.0f, 0.0f, 0, 0, 0.0f, nullptr);
        }
        else
            NewState(atbl, stop, AnimState_EndStop, 0);
        // The file is attached by state name, so the state has to be made first. Both states of an
        // entry share the one file.
        xAnimTableAddFile(atbl, file, stop);
        const char* looping = zAnimListStateName(true, int(j));
        NewState(atbl, looping, loop, 0);
        xAnimTableAddFile(atbl, file, looping);
        // Counts entries, not the highest number: with entries 0, 1 and 3 found it is 3, although
        // "stop03" exists.
        ++anused;
    }
}
