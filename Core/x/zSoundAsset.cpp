// Sound references, their registry and the preload thread, and the physics
// sound sets.
#include "Core/x/zSoundAsset.h"

#include "Core/x/xGlobals.h"
#include "Core/x/zQueue.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Game.h"
#include "Engine/System/Thread.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Sound.h"

#include <atomic>
#include <cstring>

namespace {

// The sound module until it is installed: nothing resolves, nothing plays.
class SilentSoundAssets final : public zSoundAssetSystem
{
public:
    // The null event ends up in the reference's event field, and the reference's other methods
    // test that field before they use it.
    Audio::Event* Play(zSoundAsset*, int, int, const char*, uint32_t, int, bool) override { return nullptr; }
    int GetGroupIndex(const char*) override { return 0; }
    void Stop(Audio::Event*) override {}
    void Pause(Audio::Event*) override {}
    void Unpause(Audio::Event*) override {}
    void UpdateLoadingEvent() override {}
    bool LoadGroupData(const char*, bool) override { return false; }
    void LoadMusicData() override {}
    void SetUpdateEnabled(bool) override {}
    bool InMenuScene() override { return false; }
};

SilentSoundAssets s_standIn;
// Points at an object from the start and is never set to null, so callers of zSoundAssets() need
// no check.
zSoundAssetSystem* s_system = &s_standIn;

// The registry, and whether a refusal of a full one has been said.
zQueue<zSoundAsset*, kSoundRegistrySize> sQueue;
// Stays set once raised, so one refusal is named and the later ones pass without a line.
bool s_fullReported = false;

// Once this is true the events may no longer exist, so methods that would touch them return first
// and the registry functions only empty the ring.
bool Exiting()
{
    return System::gSoundReadyToExit;
}

float DistanceSquared(const xVec3& a, const Audio::Vector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

Audio::Vector ToVector(const xVec3& v)
{
    return {v.x, v.y, v.z};
}

// A null event or a failed query counts as not 3D, so callers then skip the position calls.
bool Is3D(Audio::Event* event)
{
    int mode = 0;
    return event && event->getPropertyByIndex(Audio::EVENTPROPERTY_MODE, &mode, true) == Audio::OK &&
           mode == Audio::EVENT_MODE_3D;
}

bool ChannelsActive(Audio::Event* event)
{
    unsigned int state = 0;
    return event && event->getState(&state) == Audio::OK && (state & Audio::EVENT_STATE_CHANNELSACTIVE);
}

// The event loops: it plays until stopped or keyed off.
bool Loops(Audio::Event* event)
{
    Audio::EventInfo info{};
    return event && event->getInfo(nullptr, nullptr, &info) == Audio::OK && info.lengthms == -1;
}

// The event's "ANIM" property reads exactly "noStop".
bool NoStop(Audio::Event* event)
{
    const char* anim = nullptr;
    return event && event->getProperty("ANIM", &anim, true) == Audio::OK && anim && std::strcmp(anim, "noStop") == 0;
}

} // namespace

zSoundAssetSystem& zSoundAssets()
{
    return *s_system;
}

// Null puts the silent module back, which keeps s_system valid.
void zSetSoundAssetSystem(zSoundAssetSystem* system)
{
    s_system = system ? system : &s_standIn;
}

bool zSoundAssetsAreStandIn()
{
    return s_system == &s_standIn;
}

// ---- References ---------------------------------------------------------------

zSoundAsset::~zSoundAsset()
{
    // Registration refuses duplicates, so the search can end at the first match. It has to end
    // there in any case, since get_queue moves the last element into slot i. The event is not
    // stopped here; the registry merely loses its pointer to the dying object.
    for (int i = 0; i < sQueue.size; ++i)
    {
        if (sQueue.data[sQueue.slot(i)] == this)
        {
            zSoundAsset* removed = nullptr;
            sQueue.get_queue(removed, i);
            return;
        }
    }
}

// The path is a count followed by that many entries, and the return value points just behind them,
// so that a caller can read on: for {2, 5, 7} it is path + 3. Null means that the reference was
// refused or that there was no path.
const be<int32_t>* zSoundAsset::Init(const char* name, const be<int32_t>* path, bool isStreamed)
{
    if (Exiting())
        return nullptr;
    const int32_t count = path ? path[0].get() : 0;
    // A negative count has no end to point at, so past stays null.
    const be<int32_t>* past = path && count >= 0 ? path + 1 + count : nullptr;
    if (xglobals->NoSoundFX || !name || !name[0])
    {
        if (!path)
            return nullptr;
        // With sound off or no name, the cleared name makes IsInitialized false, yet the caller
        // still gets the end of the path and can go on reading.
        soundSourceName = nullptr;
        return past;
    }
    if (!path || count <= 0)
        return nullptr;
    // This bounds the copy into indicesTree further down, which does no check of its own.
    if (count > kSoundPathMax)
    {
        // No event lies deeper than the layer's tree goes: silent.
        OSReportOncePerCause("zSoundAsset: \"%s\": an index path of %d entries is longer than any path to an "
                             "event (%d); the sound is silent\n",
                             OSQuoted(name).c_str(), count, kSoundPathMax);
        return nullptr;
    }
    // A reference already in the registry may be initialised again even when the ring is full,
    // because it needs no new slot.
    if (!zSoundAsset_Find(this) && sQueue.size >= kSoundRegistrySize)
    {
        // A full registry refuses: a reference outside it would miss the bank
        // releases and keep an event whose data is gone.
        if (!s_fullReported)
            OSReport("zSoundAsset: the registry holds %d references; \"%s\" and those after it are silent\n",
                     kSoundRegistrySize, OSQuoted(name).c_str());
        s_fullReported = true;
        return nullptr;
    }
    streamed = isStreamed;
    // Only the pointer is kept, so the name's storage must outlive this reference. IsEqual,
    // zSoundAsset_Fix and the bank release all read it later.
    soundSourceName = name;
    indicesCount = count;
    for (int32_t i = 0; i < count; ++i)
        indicesTree[i] = path[1 + i].get();
    // The project name stays empty until zSoundAsset_Fix derives it from the bank name. Until then
    // a multi-instance reference does not size its instance list.
    rootGroupName[0] = 0;
    zSoundAsset_Register(this);
    return past;
}

const be<int32_t>* zSoundAsset::Init(const Sext::SoundBankSource& source)
{
    // A missing path is passed on as null, and the other Init decides what that means for the name
    // given.
    const Sext::SoundBankSource::IndexPath* path = source.indices.Get();
    // The stored path's entries lie in its record: a count they do not fill is refused.
    if (path && path->count.get() > 0 &&
        const_cast<Sext::SoundBankSource::IndexPath*>(path)->Entries().size() < size_t(path->count.get()))
        return nullptr;
    return Init(source.sourceString.Get(), path ? &path->count : nullptr, source.streamed.get());
}

bool zSoundAsset::IsInitialized() const
{
    return !xglobals->NoSoundFX && indicesCount != 0 && soundSourceName != nullptr;
}

bool zSoundAsset::IsEqual(const char* name, const be<int32_t>* path) const
{
    if (!IsInitialized() || !name || !name[0] || !path)
        return false;
    const int32_t count = path[0].get();
    if (count <= 0 || count != indicesCount || std::strcmp(name, soundSourceName) != 0)
        return false;
    // Entry 0 is left out because zSoundAsset_Fix overwrites its low 12 bits with the group's
    // index, after which it need not match the stored path. The bank name and the remaining
    // entries decide.
    for (int32_t i = 1; i < count; ++i)
    {
        if (path[1 + i].get() != indicesTree[i])
            return false;
    }
    return true;
}

bool zSoundAsset::IsEqual(const Sext::SoundBankSource& source) const
{
    const Sext::SoundBankSource::IndexPath* path = source.indices.Get();
    // Checking for indicesCount entries is enough: the comparison below reads entries only once
    // the stored count has been found equal to indicesCount.
    if (path && const_cast<Sext::SoundBankSource::IndexPath*>(path)->Entries().size() < size_t(indicesCount))
        return false;
    return IsEqual(source.sourceString.Get(), path ? &path->count : nullptr);
}

bool zSoundAsset::IsSurfaceDependent() const
{
    // The flag is looked for in the last entry of the path alone; a reference with no path is
    // never surface dependent.
    return indicesCount > 0 && (indicesTree[indicesCount - 1] & kSurfaceDependent) != 0;
}

// The new event replaces the old handle even when it is null, and the old event is not stopped
// here. The -1 says that no remote is addressed; PlayWiimote passes 0 to 3 in its place.
void zSoundAsset::Play(int a, int b, const char* eventName)
{
    if (!Exiting() && IsInitialized())
        event = zSoundAssets().Play(this, a, b, eventName, 0, -1, false);
}

void zSoundAsset::Play(uint32_t variant)
{
    if (!Exiting() && IsInitialized())
        event = zSoundAssets().Play(this, 0, 0, nullptr, variant, -1, false);
}

void zSoundAsset::PlayWiimote(int remote)
{
    if (!Exiting() && IsInitialized() && remote >= 0 && remote <= 3)
        event = zSoundAssets().Play(this, 0, 0, nullptr, 0, remote, false);
}

// Without freeData the handle is kept after the stop, so it can still be queried. With freeData
// the handle is dropped, since its data is released through the parent group.
void zSoundAsset::Stop(bool freeData)
{
    if (Exiting())
        return;
    if (event)
    {
        event->stop(false);
        if (freeData)
        {
            Audio::EventGroup* group = nullptr;
            if (event->getParentGroup(&group) == Audio::OK && group)
                group->freeEventData(event, true);
            event = nullptr;
        }
    }
    // A distance of 0 makes isAudible false everywhere but at the listener's own position, until
    // SetPosition reads the event's distance again.
    max3Ddistance = 0.0f;
}

void zSoundAsset::Pause()
{
    if (!Exiting() && event)
        zSoundAssets().Pause(event);
}

void zSoundAsset::Unpause()
{
    if (!Exiting() && event)
        zSoundAssets().Unpause(event);
}

void zSoundAsset::KeyOff()
{
    Audio::EventParameter* parameter = nullptr;
    if (!Exiting() && event && event->getParameterByIndex(-1, &parameter) == Audio::OK && parameter)
        parameter->keyOff();
}

void zSoundAsset::SetParameterByIndex(int index, float value)
{
    Audio::EventParameter* parameter = nullptr;
    if (!Exiting() && event && event->getParameterByIndex(index, &parameter) == Audio::OK && parameter)
        parameter->setValue(value);
}

void zSoundAsset::SetPosition(const xVec3* p)
{
    if (Exiting() || !IsInitialized() || !event)
        return;
    // The pointer is stored, not the coordinates: Update3DPosition reads through it on later
    // updates, so the vector must live until another position or null is set.
    pos = p;
    max3Ddistance = 0.0f;
    if (p && Is3D(event))
    {
        // The velocity is set to zero once here; later position updates pass null for it. The
        // maximum distance is fetched now because isAudible compares against it.
        const Audio::Vector at = ToVector(*p), still{0, 0, 0};
        event->set3DAttributes(&at, &still, nullptr);
        event->getPropertyByIndex(Audio::EVENTPROPERTY_3D_MAX_DISTANCE, &max3Ddistance, true);
    }
}

void zSoundAsset::Update3DPosition()
{
    if (Exiting() || !event || !pos || !Is3D(event))
        return;
    // The comparison is with the position the event holds, not with that of the last frame, so
    // slow movement adds up until it is applied. A move of 0.9 gives 0.81 and is skipped; two of
    // them give 3.24 and pass.
    Audio::Vector current{};
    if (event->get3DAttributes(&current, nullptr, nullptr) != Audio::OK)
        return;
    // Moves of less than a unit are not worth a change.
    if (DistanceSquared(*pos, current) >= 1.0f && isAudible())
    {
        const Audio::Vector at = ToVector(*pos);
        event->set3DAttributes(&at, nullptr, nullptr);
    }
}

// Compares squares, which saves the root. Only the first listener counts, and a reference without
// a position is never audible.
bool zSoundAsset::isAudible() const
{
    if (!pos)
        return false;
    const xVec3& listener = xglobals->sound3DListenerPosition[0];
    const float dx = pos->x - listener.x, dy = pos->y - listener.y, dz = pos->z - listener.z;
    return dx * dx + dy * dy + dz * dz <= max3Ddistance * max3Ddistance;
}

bool zSoundAsset::IsLoopingEvent() const
{
    return Loops(event);
}

bool zSoundAsset::IsPlaying() const
{
    return !Exiting() && ChannelsActive(event);
}

bool zSoundAsset::IsPaused() const
{
    bool paused = false;
    return event && event->getPaused(&paused) == Audio::OK && paused;
}

// Drops the handle in either case, so that nothing reaches the event through this reference after
// the scene has gone.
void zSoundAsset::SceneExit()
{
    // After the sound system shut down its events are gone: only forget it.
    if (event && !Exiting())
        event->stop(false);
    event = nullptr;
}

// ---- Several instances ----------------------------------------------------------

const be<int32_t>* zSoundAssetMultiple::Init(const char* name, const be<int32_t>* path, bool isStreamed)
{
    // Both counts are cleared before the base Init, because FixUp returns at once when
    // InstanceListSize is already above 0 and would then keep a size meant for another event.
    InstanceListSize = 0;
    instanceCount = 0;
    const be<int32_t>* past = zSoundAsset::Init(name, path, isStreamed);
    if (!zSoundAsset::IsInitialized())
        return past;
    zSoundAsset_Fix(this);
    // A list that could not be sized gives null even when the path was read in full. The reference
    // stays registered, so a later pass of zSoundAsset_Fix can try to size it again.
    return InstanceListSize > 0 ? past : nullptr;
}

void zSoundAssetMultiple::FixUp()
{
    // A bank name that names no project resolves nothing; asking the module
    // would only send it back here to fix the reference again.
    if (InstanceListSize > 0 || !zSoundAsset::IsInitialized() || !rootGroupName[0])
        return;
    // The event's most playbacks, from an information-only handle: one
    // instance more than that is kept (within kMaxInstances).
    Audio::Event* info = zSoundAssets().Play(this, 0, 0, nullptr, 0, -1, true);
    // A limit of 3 playbacks gives 4 instances; a limit of kMaxInstances or more gives
    // kMaxInstances. If the query fails or yields 0, the list stays at 0 and a later FixUp asks
    // again.
    int playbacks = 0;
    if (info && info->getPropertyByIndex(Audio::EVENTPROPERTY_MAX_PLAYBACKS, &playbacks, true) == Audio::OK &&
        playbacks > 0)
        InstanceListSize = playbacks + 1 < kMaxInstances ? playbacks + 1 : kMaxInstances;
    instanceCount = 0;
    // The handle served only to ask for the property, so it must not stay behind as a playing
    // event.
    event = nullptr;
}

// The order of choice is: the instance that already has this key, then an unused slot, then the
// first instance whose channels are idle. If all are busy, nothing starts and null is returned.
// Null also comes back when the key's own instance is left playing.
Audio::Event* zSoundAssetMultiple::Play(uint64_t key, const xVec3* at, uint32_t variant)
{
    if (Exiting() || !IsInitialized())
        return nullptr;
    // The order matters: the base Play sets event, SetPosition works on that event and fills
    // max3Ddistance, and only then are the fields copied into the instance. A failed start is
    // recorded with a null event, which counts as idle and can be taken over later.
    const auto start = [&](Instance& instance) {
        zSoundAsset::Play(variant);
        SetPosition(at);
        instance = Instance{key, event, at, max3Ddistance};
        return event;
    };
    for (int i = 0; i < instanceCount; ++i)
    {
        Instance& instance = instances[i];
        if (instance.key != key)
            continue;
        // A playing instance is left alone, unless its event asks to be
        // started again over itself ("noStop").
        if (ChannelsActive(instance.event) && !NoStop(instance.event))
            return nullptr;
        return start(instance);
    }
    if (instanceCount < InstanceListSize)
    {
        Instance& added = instances[instanceCount];
        Audio::Event* started = start(added);
        ++instanceCount;
        return started;
    }
    // The idle instance is given the new key, so its former owner can no longer find it with
    // GetEvent or Stop.
    for (int i = 0; i < instanceCount; ++i)
    {
        if (!ChannelsActive(instances[i].event))
            return start(instances[i]);
    }
    return nullptr;
}

// Loads the instance's event, position and distance into the base fields, so that base methods
// called next act on that instance. KeyOff relies on this. An unknown key clears the event and
// position.
Audio::Event* zSoundAssetMultiple::GetEvent(uint64_t key)
{
    for (int i = 0; i < instanceCount; ++i)
    {
        if (instances[i].key == key)
        {
            event = instances[i].event;
            pos = instances[i].pos;
            max3Ddistance = instances[i].max3Ddistance;
            return event;
        }
    }
    event = nullptr;
    pos = nullptr;
    return nullptr;
}

// Closes the gap by shifting the later instances down, which keeps their order. The index must be
// that of an instance in use, since it is not checked.
void zSoundAssetMultiple::Remove(int i)
{
    for (int k = i; k + 1 < instanceCount; ++k)
        instances[k] = instances[k + 1];
    --instanceCount;
}

void zSoundAssetMultiple::Stop(uint64_t key)
{
    if (Exiting() || !IsInitialized())
        return;
    for (int i = 0; i < instanceCount; ++i)
    {
        if (instances[i].key != key)
            continue;
        // The base Stop works on the event field, so the instance's event is put there for the
        // call. The former event comes back unless it was the one just stopped. That comparison
        // must come before Remove, which shifts another instance into place i.
        Audio::Event* kept = event;
        event = instances[i].event;
        zSoundAsset::Stop(false);
        event = kept == instances[i].event ? nullptr : kept;
        Remove(i);
        return;
    }
}

void zSoundAssetMultiple::KeyOff(uint64_t key)
{
    if (Exiting() || !IsInitialized() || !GetEvent(key))
        return;
    zSoundAsset::KeyOff();
}

// InstanceListSize is kept, so the reference can play again without another fix.
void zSoundAssetMultiple::StopAll()
{
    if (Exiting() || !IsInitialized())
        return;
    for (int i = 0; i < instanceCount; ++i)
        zSoundAssets().Stop(instances[i].event);
    instanceCount = 0;
    event = nullptr;
}

// Looks at the instances of all keys, so one owner's looping sound is enough for true.
bool zSoundAssetMultiple::IsLooping() const
{
    for (int i = 0; i < instanceCount; ++i)
    {
        if (Loops(instances[i].event))
            return true;
    }
    return false;
}

void zSoundAssetMultiple::SceneExit()
{
    if (InstanceListSize > 0)
        StopAll();
}

void zSoundAssetMultiple::Update3DPosition()
{
    if (Exiting() || !IsInitialized())
        return;
    // The base update reads the fields of this object, so each instance is loaded into them in
    // turn. The saved values go back afterwards, which keeps whatever Play or GetEvent had
    // selected.
    Audio::Event* const keptEvent = event;
    const xVec3* const keptPos = pos;
    const float keptDistance = max3Ddistance;
    for (int i = 0; i < instanceCount; ++i)
    {
        event = instances[i].event;
        pos = instances[i].pos;
        max3Ddistance = instances[i].max3Ddistance;
        zSoundAsset::Update3DPosition();
    }
    event = keptEvent;
    pos = keptPos;
    max3Ddistance = keptDistance;
}

// ---- Registry ---------------------------------------------------------------------

bool zSoundAsset_Find(const zSoundAsset* ref)
{
    for (int i = 0; i < sQueue.size; ++i)
    {
        if (sQueue.data[sQueue.slot(i)] == ref)
            return true;
    }
    return false;
}

void zSoundAsset_Register(zSoundAsset* ref)
{
    // Registering twice has no effect, which the removals rely on when they stop at the first
    // match. A full ring is refused here because put_queue would overwrite the oldest reference.
    if (!ref || zSoundAsset_Find(ref) || sQueue.size >= kSoundRegistrySize)
        return;
    sQueue.put_queue(ref);
}

void zSoundAsset_Unregister(zSoundAsset* ref)
{
    // While exiting, the whole ring is emptied rather than the one reference removed, and no event
    // is touched.
    if (Exiting())
    {
        sQueue.clear();
        return;
    }
    for (int i = 0; i < sQueue.size; ++i)
    {
        if (sQueue.data[sQueue.slot(i)] != ref)
            continue;
        // The event is stopped while the reference is still registered; after the removal the
        // later registry passes no longer reach it.
        ref->SceneExit();
        zSoundAsset* removed = nullptr;
        sQueue.get_queue(removed, i);
        return;
    }
}

void zSoundAsset_UnregisterBank(const char* bankName)
{
    if (Exiting())
    {
        sQueue.clear();
        return;
    }
    if (!bankName)
        return;
    // The loop has no step of its own: i advances only past a reference that is kept, because a
    // removal brings an unvisited one into the same place.
    for (int i = 0; i < sQueue.size;)
    {
        zSoundAsset* ref = sQueue.data[sQueue.slot(i)];
        // The full bank name is compared, not the project name before the dot, so other banks of
        // the same project keep their references.
        if (!ref->soundSourceName || std::strcmp(ref->soundSourceName, bankName) != 0)
        {
            ++i;
            continue;
        }
        // Stopping with freeData comes first, while the event is still known, because the data is
        // released through the event's parent group.
        ref->Stop(true);
        // Every instance of a multi-instance reference stops too, before the
        // project's events go with the bank.
        ref->SceneExit();
        ref->event = nullptr;
        zSoundAsset* removed = nullptr;
        sQueue.get_queue(removed, i); // the last one moved here: look at i again
    }
}

void zSoundAsset_Fix(zSoundAsset* ref)
{
    // The project's name is the bank's up to its first "."; a longer name
    // than a project has leaves it empty, and the reference resolves nothing.
    const char* name = ref->soundSourceName ? ref->soundSourceName : "";
    const char* dot = std::strchr(name, '.');
    const size_t length = dot ? size_t(dot - name) : std::strlen(name);
    ref->rootGroupName[0] = 0;
    if (length > 0 && length < sizeof ref->rootGroupName)
    {
        std::memcpy(ref->rootGroupName, name, length);
        ref->rootGroupName[length] = 0;
    }
    // Only the low 12 bits are replaced by the group's index; the bits above them are kept. An
    // entry of 0x3005 with group index 0x12 becomes 0x3012.
    if (ref->indicesCount > 0)
        ref->indicesTree[0] = (ref->indicesTree[0] & ~0xFFF) | (zSoundAssets().GetGroupIndex(ref->rootGroupName) & 0xFFF);
    // Comes last because a multi-instance reference asks the module for its event here and needs
    // the project name and first entry already set.
    ref->FixUp();
}

// May be repeated: the project name is rebuilt from the bank name each time, and the group index
// replaces the earlier one.
void zSoundAsset_Fix()
{
    if (Exiting())
    {
        sQueue.clear();
        return;
    }
    for (int i = 0; i < sQueue.size; ++i)
        zSoundAsset_Fix(sQueue.data[sQueue.slot(i)]);
}

void zSoundAsset_Update()
{
    if (Exiting())
    {
        sQueue.clear();
        return;
    }
    // The loading is advanced before the references are walked, so the position updates come after
    // it in the same call.
    zSoundAssets().UpdateLoadingEvent();
    for (int i = 0; i < sQueue.size; ++i)
    {
        zSoundAsset* ref = sQueue.data[sQueue.slot(i)];
        if (ref->event)
            ref->Update3DPosition();
    }
}

// One starving event is enough. A reference without an event, or whose state cannot be read, is
// passed over.
bool zSoundAsset_IsStarving()
{
    for (int i = 0; i < sQueue.size; ++i)
    {
        unsigned int state = 0;
        Audio::Event* event = sQueue.data[sQueue.slot(i)]->event;
        if (event && event->getState(&state) == Audio::OK && (state & Audio::EVENT_STATE_STARVING))
            return true;
    }
    return false;
}

int zSoundAsset_RegisteredCount()
{
    return sQueue.size;
}

// The index counts from the head of the ring, and a removal can put another reference at the same
// index. Outside the range the result is null.
zSoundAsset* zSoundAsset_RegisteredAt(int i)
{
    return i >= 0 && i < sQueue.size ? sQueue.data[sQueue.slot(i)] : nullptr;
}

// ---- The preload thread -------------------------------------------------------------

namespace {

// Projects the registry walk leaves to the loads after it in the menu scene.
bool MenuSkips(const char* project)
{
    for (const char* skipped : {"BOOTs", "OBJTs", "MNUIs"})
    {
        if (std::strcmp(project, skipped) == 0)
            return true;
    }
    return false;
}

void zSoundAsset_Preload()
{
    zSoundAssetSystem& sound = zSoundAssets();
    const bool menu = sound.InMenuScene();
    // A forced exit is looked for before each reference, so that the walk ends early. A project
    // shared by several references is asked for once per reference.
    for (int i = 0; i < sQueue.size && !System::gSysForceExit; ++i)
    {
        const zSoundAsset* ref = sQueue.data[sQueue.slot(i)];
        if (menu && MenuSkips(ref->rootGroupName))
            continue;
        sound.LoadGroupData(ref->rootGroupName, true);
    }
    // In the menu scene this is where MNUIs and OBJTs are loaded, as the walk above passed over
    // them.
    if (!xglobals->NoSoundFX)
    {
        sound.LoadGroupData("MNUIs", false);
        sound.LoadGroupData("DIALs", true);
        sound.LoadGroupData("OBJTs", false);
    }
    if (!xglobals->NoMusic)
        sound.LoadMusicData();
}

class zSoundAssetPreloadRunnable final : public System::Thread::Runnable
{
public:
    void Run() override
    {
        zSoundAsset_Preload();
        // The release store is the thread's last step and pairs with the acquire load in
        // zSoundAsset_Preload_Step: whoever reads false there also sees what the preload wrote.
        running.store(false, std::memory_order_release);
    }
    std::atomic<bool> running{false};
};

System::Thread s_preloadThread;
zSoundAssetPreloadRunnable s_preloadRunnable;
// True from the thread's creation until zSoundAsset_Preload_Finish has destroyed it. The preload
// itself does not touch it; running tells whether the work is done.
bool s_preloadStarted = false;

} // namespace

void zSoundAsset_Preload_Start()
{
    if (s_preloadStarted)
        return;
    // Updates are off from before the thread exists until it has stopped;
    // zSoundAsset_Preload_Finish turns them on again.
    zSoundAssets().SetUpdateEnabled(false);
    // Set before the thread starts, since a step taken before Run begins would otherwise take the
    // preload for finished.
    s_preloadRunnable.running.store(true);
    if (!s_preloadThread.Create("zSoundAsset_Preload", 0, 0x20000, 0, 0, System::TP_BELOW_NORMAL))
    {
        // Without a thread the preload runs here, at once.
        s_preloadRunnable.Run();
        // Has to be done here, because zSoundAsset_Preload_Finish returns at once when no thread
        // was started.
        zSoundAssets().SetUpdateEnabled(true);
        return;
    }
    s_preloadStarted = true;
    s_preloadThread.Start(&s_preloadRunnable);
}

// True means that no preload is pending, also when none was ever started. The call that sees the
// work done also joins and destroys the thread.
bool zSoundAsset_Preload_Step()
{
    if (!s_preloadStarted)
        return true;
    // A deterministic run waits for the thread, so that every run sees it
    // end in the same frame.
    if (s_preloadRunnable.running.load(std::memory_order_acquire) && !System::DeterministicRun::Active())
        return false;
    zSoundAsset_Preload_Finish();
    return true;
}

void zSoundAsset_Preload_Finish()
{
    if (!s_preloadStarted)
        return;
    // Blocks until the thread has ended, so it may also be called with the preload still at work.
    // Destroying the thread and enabling updates must wait for that.
    s_preloadThread.WaitForStop();
    s_preloadThread.Destroy();
    s_preloadStarted = false;
    zSoundAssets().SetUpdateEnabled(true);
}

// ---- Physics sound sets ---------------------------------------------------------------

namespace {

// The scene's records for physics sounds and how many are handed out.
zSoundAssetMultiple* s_slots = nullptr;
// Records 0 to s_slotsUsed - 1 are handed out, in order; none is given back singly, only all
// together in DeInitInstances.
int s_slotsUsed = 0;
bool s_slotsReported = false;

// A sound of the set when its source names a bank; null otherwise.
zSoundAssetMultiple* PhysicsSound(const Sext::SoundBankSource& source)
{
    const char* name = source.sourceString.Get();
    return name && name[0] ? zSoundSourcesPhysics::_Init(source) : nullptr;
}

} // namespace

void zSoundSourcesPhysics::InitMemory()
{
    // Releases the previous scene's records first, so the call can be repeated without losing the
    // old array.
    DeInitInstances();
    s_slots = Memory::NewArray<zSoundAssetMultiple>(Memory::GlobalHeap, eMemMgrTag_Audio, kSceneSlots);
}

void zSoundSourcesPhysics::DeInitInstances()
{
    // Each record must leave the registry before the array is deleted, as the registry holds plain
    // pointers into it.
    for (int i = 0; i < s_slotsUsed; ++i)
    {
        s_slots[i].StopAll();
        zSoundAsset_Unregister(&s_slots[i]);
    }
    Memory::DeleteArray(Memory::GlobalHeap, s_slots, kSceneSlots);
    s_slots = nullptr;
    s_slotsUsed = 0;
    s_slotsReported = false;
}

zSoundAssetMultiple* zSoundSourcesPhysics::_Init(const Sext::SoundBankSource& source)
{
    if (xglobals->NoSoundFX)
        return nullptr;
    // Sources with the same bank, path length and entries after the first share one record. Its
    // instances are then told apart by the owner's key.
    for (int i = 0; i < s_slotsUsed; ++i)
    {
        if (s_slots[i].IsEqual(source))
            return &s_slots[i];
    }
    if (!s_slots || s_slotsUsed == kSceneSlots)
    {
        if (!s_slotsReported)
        {
            const char* name = source.sourceString.Get();
            OSReport("qx: no physics sound record left for \"%s\" (%d a scene): the object plays without it\n",
                     name ? name : "", s_slots ? kSceneSlots : 0);
        }
        // One line per set of records; DeInitInstances clears the flag, so the next scene can
        // report again.
        s_slotsReported = true;
        return nullptr;
    }
    // The record counts as used even if Init refuses the source. The caller still receives it, and
    // its IsInitialized tells whether it can play.
    zSoundAssetMultiple* sound = &s_slots[s_slotsUsed++];
    sound->Init(source);
    return sound;
}

int zSoundSourcesPhysics::SlotsInUse()
{
    return s_slotsUsed;
}

void zSoundSourcesPhysics::Init(zSoundSourcesPhysics& set, const Sext::SoundSourcesPhysics& sounds, uint64_t ownerId)
{
    set.m_owner = ownerId;
    // Points into the caller's data, which must therefore outlive the set.
    set.m_soundPhysicsData = &sounds.PhysicsData;
    set.m_soundHit = PhysicsSound(sounds.SoundHit);
    set.m_soundScrape = PhysicsSound(sounds.SoundScrape);
    set.m_soundRoll = PhysicsSound(sounds.SoundRoll);
}

bool zSoundSourcesPhysics::IsInitialized() const
{
    for (const zSoundAssetMultiple* sound : {m_soundHit, m_soundScrape, m_soundRoll})
    {
        if (sound && sound->IsInitialized())
            return true;
    }
    return false;
}

void zSoundSourcesPhysics::StopAll()
{
    // The records may be shared with other objects, so only the instance under this owner's key is
    // stopped.
    for (zSoundAssetMultiple* sound : {m_soundHit, m_soundScrape, m_soundRoll})
    {
        if (sound)
            sound->Stop(m_owner);
    }
}

void zSoundSourcesPhysics::Clear()
{
    // Forgets the records without stopping them: they belong to the scene, and StopAll has to come
    // first if the sounds are to end.
    m_soundHit = m_soundScrape = m_soundRoll = nullptr;
}
