// Events: instances handed out by groups, their voices on the mix, their
// parameters and properties.
#include "Platform/Audio/AudioInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Audio {

namespace Detail {

namespace {

// The instance of an event that questions go to; it never plays.
EventInstance* InfoInstance(EventDef& def)
{
    // Made on the first question and kept until DestroyInstances. It gets no parameters and is not
    // linked into def.instances, so FreeInstance cannot hand it out to play.
    if (!def.info)
    {
        def.info = New<EventInstance>();
        if (!def.info)
            return nullptr;
        def.info->def = &def;
        def.info->infoOnly = true;
    }
    return def.info;
}

// Gives a new instance its own parameter values over the project's shared, read-only records. An
// event without parameters keeps a null array and still succeeds.
Result SetUpParameters(EventInstance& instance)
{
    const EventRecord& r = *instance.def->record;
    instance.parameterCount = int(r.parameterCount.get());
    if (instance.parameterCount == 0)
        return OK;
    instance.parameters = NewArray<ParameterImpl>(size_t(instance.parameterCount));
    if (!instance.parameters)
        return ERR_MEMORY;
    const auto* records = reinterpret_cast<const ParameterRecord*>(
        instance.def->project->file + instance.def->project->header->parametersOffset.get());
    for (int p = 0; p < instance.parameterCount; ++p)
    {
        ParameterImpl& parameter = instance.parameters[p];
        parameter.owner = &instance;
        // firstParameter counts from the start of the project's whole parameter table: with
        // firstParameter 10, the event's parameter 2 is record 12.
        parameter.record = &records[r.firstParameter.get() + uint32_t(p)];
        parameter.index = p;
        // The file's initial value is brought into the parameter's range: with a range of 0 to 1,
        // an initial 1.5 becomes 1.
        parameter.value = std::clamp(parameter.record->initial.get(), parameter.record->minimum.get(),
                                     parameter.record->maximum.get());
    }
    return OK;
}

// An instance of the def that is not playing: a free one, else a new one.
EventInstance* FreeInstance(EventDef& def)
{
    for (EventInstance* i = def.instances; i; i = i->next)
    {
        // The playing flag is also set while a start waits for its data, so a pending instance is
        // not taken here.
        if (!i->playing)
            return i;
    }
    // The cap and a failed allocation both come back as null, which GetInstance reports as
    // ERR_EVENT_FAILED.
    if (def.instanceCount >= kMaxInstancesPerEvent)
        return nullptr;
    auto* instance = New<EventInstance>();
    if (!instance)
        return nullptr;
    instance->def = &def;
    if (SetUpParameters(*instance) != OK)
    {
        // The instance is not in the def's list yet and its parameter array was never allocated,
        // so deleting the object alone undoes everything.
        Delete(instance);
        return nullptr;
    }
    // Linked and counted only once it is complete. From here the def owns it, and DestroyInstances
    // takes both counts back.
    instance->next = def.instances;
    def.instances = instance;
    ++def.instanceCount;
    ++TheSystem()->instanceCount;
    return instance;
}

// A fresh start for a handed-out instance: the designer's values again.
void ResetInstance(EventInstance& i)
{
    i.paused = false;
    i.keyedOff = false;
    i.volume = 1.0f;
    i.speaker = -1;
    i.callback = nullptr;
    i.callbackData = nullptr;
    // Breaks the tie to the prompt that used the instance before, so that prompt no longer finds
    // its mark on it.
    i.prompt = nullptr;
    for (int p = 0; p < i.parameterCount; ++p)
        i.parameters[p].value = std::clamp(i.parameters[p].record->initial.get(), i.parameters[p].record->minimum.get(),
                                           i.parameters[p].record->maximum.get());
}

// The common path behind both group lookups and GetPlayableInstance: load or ask for the event's
// data, pick an instance, reset it, and for a streamed event bring its stream to the start. On
// failure the out pointer stays null.
Result GetInstance(EventDef& def, unsigned int mode, Event** out)
{
    *out = nullptr;
    // Answered before any load, so asking about an event does not bring in its data.
    if (mode & EVENT_INFOONLY)
    {
        *out = InfoInstance(def);
        return *out ? OK : ERR_MEMORY;
    }
    const bool blocking = (mode & EVENT_NONBLOCKING) == 0;
    const Result loaded = LoadDefData(def, blocking);
    if (loaded != OK)
        return loaded;
    // With a non-blocking mode the data may still be loading here. The instance is handed out all
    // the same, and start() then leaves it pending.
    EventInstance* instance = FreeInstance(def);
    if (!instance)
        return ERR_EVENT_FAILED;
    ResetInstance(*instance);
    if (def.Streamed())
    {
        // The stream is made once and stays with the instance through later reuse; only the rewind
        // below is repeated.
        if (!instance->stream)
            instance->stream = StreamCreate(*instance, blocking);
        if (!instance->stream)
            return ERR_MEMORY;
        // Rewinding now asks for the first chunks before start() is called, so they may already be
        // read by then.
        const Result r = StreamRewind(*instance->stream, blocking);
        if (r != OK)
            return r;
    }
    *out = instance;
    return OK;
}

// Finds a voice without an owner but does not claim it; StartVoice does that by setting the owner,
// so both must happen under one hold of the lock. Null means that the voices are all taken or the
// mix gave no source.
Voice* FreeVoice(EventSystemImpl& system)
{
    for (int v = 0; v < system.maxChannels; ++v)
    {
        Voice& voice = system.voices[v];
        if (voice.owner)
            continue;
        // Sources are made when a voice is first needed and then stay with it, since ReleaseVoice
        // keeps the source for the next owner.
        if (!voice.source)
            voice.source = MixerNewSource();
        return voice.source ? &voice : nullptr;
    }
    return nullptr;
}

// The gain of the instance's parameters with a volume effect.
float ParameterGain(const EventInstance& i)
{
    float gain = 1.0f;
    for (int p = 0; p < i.parameterCount; ++p)
    {
        const ParameterImpl& parameter = i.parameters[p];
        if (parameter.record->effect.get() != PARAMETER_EFFECT_VOLUME)
            continue;
        const float lo = parameter.record->minimum.get(), hi = parameter.record->maximum.get();
        // The value's place in its range is the factor: at 2.5 in a range of 0 to 10 the gain is
        // 0.25. Several volume parameters multiply. An empty range counts as 1, which also avoids
        // dividing by zero.
        gain *= hi > lo ? (parameter.value - lo) / (hi - lo) : 1.0f;
    }
    return gain;
}

// Unlike the volume effect, the value itself is the factor, not its place in the range: parameters
// at 0.5 and 3 give 1.5. Values of zero or less are skipped, as a rate must stay positive.
float ParameterPitch(const EventInstance& i)
{
    float pitch = 1.0f;
    for (int p = 0; p < i.parameterCount; ++p)
    {
        if (i.parameters[p].record->effect.get() == PARAMETER_EFFECT_PITCH && i.parameters[p].value > 0.0f)
            pitch *= i.parameters[p].value;
    }
    return pitch;
}

// A key-off overrides the event's loop flag for this instance alone; other instances of the event
// loop on.
bool Looping(const EventInstance& i)
{
    return i.def->Looping() && !i.keyedOff;
}

// The voice's source set up for the instance and started (unless paused).
void StartVoice(EventInstance& i, Voice& voice)
{
    voice.owner = &i;
    voice.started = false;
    i.voice = &voice;
    const ALuint s = voice.source;
    // The source may still hold its last owner's sound. OpenAL refuses a new AL_BUFFER on a
    // playing or paused source, so it is stopped first; setting buffer 0 then empties it, queue
    // included.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    if (i.stream)
    {
        // Source looping would repeat the queued chunks and keep them from being reported as
        // processed, so a stream's source must not loop.
        alSourcei(s, AL_LOOPING, AL_FALSE);
        // Chunks have to be queued before ApplyVoice runs, because it plays a stream only when the
        // source has something in its queue.
        StreamService(*i.stream, voice);
    }
    else
    {
        alSourcei(s, AL_BUFFER, ALint(i.def->Slot()->buffer));
        alSourcei(s, AL_LOOPING, Looping(i) ? AL_TRUE : AL_FALSE);
    }
    // This both sets the source's properties and issues the first play. If the instance is paused,
    // the voice stays owned but not started.
    ApplyVoice(i);
}

// Gives the voice back to the pool. The source must stop before its buffer is detached, and
// detaching it lets the buffer be refilled or deleted afterwards. The links are cleared on both
// sides, so the voice's owner and the instance's voice agree.
void ReleaseVoice(EventInstance& i)
{
    if (!i.voice)
        return;
    const ALuint s = i.voice->source;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    i.voice->owner = nullptr;
    i.voice->started = false;
    i.voice = nullptr;
}

// The flags are cleared before the callback runs, so a callback that starts the event again does
// not have its new state wiped. The callback runs with the layer's lock held; the lock is
// recursive, so it may call back into the layer on the same thread.
void Ended(EventInstance& i, bool callback)
{
    i.playing = false;
    i.startPending = false;
    if (callback && i.callback)
        i.callback(&i, EVENT_CALLBACKTYPE_EVENTFINISHED, nullptr, nullptr, i.callbackData);
}

// Its data is there: an instance waiting to start gets its voice.
bool DataReady(const EventInstance& i)
{
    // A streamed instance depends on its own chunks, any other on the sample slot shared by the
    // event's instances.
    if (i.stream)
        return StreamHasData(*i.stream);
    const SampleSlot* slot = i.def->Slot();
    return slot && slot->state == SampleSlot::LOADED;
}

// The other half of DataReady: when both are false, the data is still on its way. An event without
// a sample slot counts as failed, so it does not wait forever.
bool DataFailed(const EventInstance& i)
{
    if (i.stream)
        return i.stream->failed;
    const SampleSlot* slot = i.def->Slot();
    return !slot || slot->state == SampleSlot::FAILED;
}

} // namespace

// Opens the file-local GetInstance to the rest of the layer.
Result GetPlayableInstance(EventDef& def, unsigned int mode, Event** out)
{
    return GetInstance(def, mode, out);
}

bool VoiceActive(const EventInstance& i)
{
    if (!i.voice)
        return false;
    // The source's state is not enough for a stream: it also stops when the queue runs dry while
    // more data is to come.
    if (i.stream)
        return !StreamFinished(*i.stream, *i.voice);
    if (!i.voice->started)
        return true; // paused before it began
    ALint state = AL_STOPPED;
    alGetSourcei(i.voice->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Recomputes everything from the instance, its record, its parameters, its category and the music
// state, then writes it to the source. Setters therefore only store their value and call this.
// Without a voice it does nothing, and the stored values take effect when StartVoice calls it.
void ApplyVoice(EventInstance& i)
{
    if (!i.voice)
        return;
    const EventSystemImpl& system = *TheSystem();
    const EventRecord& r = *i.def->record;
    const ALuint s = i.voice->source;
    const float gain = r.volume.get() * i.volume * ParameterGain(i) * CategoryGain(i.def->category) *
                       (i.def->isCue ? system.music.volume : 1.0f);
    // The direct path through occluding geometry: quieter and muffled.
    i.occlusionDirect = i.occlusionReverb = 0.0f;
    if (i.def->Is3D())
        OcclusionAt(system, i.position, i.occlusionDirect, i.occlusionReverb);
    // Occlusion acts twice: with a gain of 0.8 and a direct occlusion of 0.25, 0.75 gets through,
    // so the source's gain becomes 0.6 and the filter keeps 0.75 of the high frequencies.
    const float through = 1.0f - i.occlusionDirect;
    MixerSetDirectFilter(*i.voice, through);
    alSourcef(s, AL_GAIN, std::clamp(gain * through, 0.0f, 1.0f));
    // OpenAL accepts only pitches above zero, hence the lower bound.
    alSourcef(s, AL_PITCH, std::clamp(r.pitch.get() * ParameterPitch(i), 0.01f, 4.0f));
    if (i.def->Is3D())
    {
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        // The layer's axes are the game's (z forward); the mix's z points back.
        alSource3f(s, AL_POSITION, i.position.x, i.position.y, -i.position.z);
        alSource3f(s, AL_VELOCITY, i.velocity.x, i.velocity.y, -i.velocity.z);
        // The reference distance is kept above zero and the maximum is kept from falling below the
        // minimum. When the record leaves no room between the two, the rolloff of 0 turns distance
        // attenuation off.
        alSourcef(s, AL_REFERENCE_DISTANCE, std::max(r.minDistance.get(), 0.0001f));
        alSourcef(s, AL_MAX_DISTANCE, std::max(r.maxDistance.get(), r.minDistance.get()));
        alSourcef(s, AL_ROLLOFF_FACTOR, r.maxDistance.get() > r.minDistance.get() ? 1.0f : 0.0f);
    }
    else
    {
        // An event that is not 3D sits on the listener: a relative position of zero, with no
        // motion and no rolloff, so moving the listener does not change it.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // Written on each call, so that a key-off takes effect during playback: the current pass runs
    // to its end and the source then stops by itself.
    if (!i.stream)
        alSourcei(s, AL_LOOPING, Looping(i) ? AL_TRUE : AL_FALSE);
    // The instance, any category above it and, for cues, the music system can each hold the voice;
    // it runs again only when none of them does.
    const bool paused = i.paused || CategoryPaused(i.def->category) || (i.def->isCue && system.music.paused);
    ALint state = AL_INITIAL;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // Only a playing source is paused. One that has not begun stays as it is with started false,
    // which VoiceActive counts as active, so UpdateVoices does not reclaim it.
    if (paused)
    {
        if (state == AL_PLAYING)
            alSourcePause(s);
    }
    else if (state != AL_PLAYING && (!i.voice->started || state == AL_PAUSED || (i.stream && i.stream->starving)))
    {
        // A stream plays once it has data queued (again, after running dry).
        ALint queued = 0;
        // A source that has stopped after playing does not get here unless its stream ran dry;
        // otherwise a finished one-shot would be played again by the next setter.
        alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
        if (!i.stream || queued > 0)
        {
            alSourcePlay(s);
            i.voice->started = true;
            if (i.stream)
                i.stream->starving = false;
        }
    }
}

// Reaches events through the voices that have owners, so instances without a voice are passed
// over; they pick up the category's state when they start.
void ApplyVoices(EventSystemImpl& system, const CategoryImpl* category)
{
    for (int v = 0; v < system.maxChannels; ++v)
    {
        EventInstance* owner = system.voices[v].owner;
        if (!owner)
            continue;
        bool below = category == nullptr;
        // Climbs from the event's own category towards the root, so changing a parent category
        // also reaches events in its children.
        for (const CategoryImpl* c = owner->def->category; c && !below; c = c->parent)
            below = c == category;
        if (below)
            ApplyVoice(*owner);
    }
}

// Covers both an instance with a voice and one still waiting for data, which has none. An idle
// instance returns early, so stopping twice raises only one finished callback.
void StopInstance(EventInstance& i, bool callback)
{
    if (!i.playing && !i.voice)
        return;
    // The voice is given back before the callback runs, so a callback that starts an event can
    // already use it.
    ReleaseVoice(i);
    Ended(i, callback);
}

void StopDef(EventDef& def)
{
    for (EventInstance* i = def.instances; i; i = i->next)
        StopInstance(*i, true);
}

// Stops each instance before its stream is destroyed, so the source has let go of the stream's
// buffers by then. No finished callbacks are raised for instances that are about to be freed.
void DestroyInstances(EventDef& def)
{
    while (EventInstance* i = def.instances)
    {
        def.instances = i->next;
        StopInstance(*i, false);
        StreamDestroy(i->stream);
        DeleteArray(i->parameters, size_t(i->parameterCount));
        Delete(i);
        --TheSystem()->instanceCount;
    }
    def.instanceCount = 0;
    // The info instance owns neither a stream nor parameters, so it is simply deleted.
    Delete(def.info);
    def.info = nullptr;
}

void UpdateVoices(EventSystemImpl& system)
{
    // Instances whose data has come start now.
    for (ProjectImpl* p : system.projects)
    {
        // Empty project places are null and fall through this condition.
        for (uint32_t e = 0; p && e < p->EventCount(); ++e)
        {
            for (EventInstance* i = p->defs[e].instances; i; i = i->next)
            {
                if (!i->startPending)
                    continue;
                if (DataFailed(*i))
                    Ended(*i, true);
                else if (DataReady(*i))
                {
                    // A start that has waited for its data but finds no free voice ends at once,
                    // with the finished callback. It is not kept waiting for a later voice.
                    if (Voice* voice = FreeVoice(system))
                    {
                        i->startPending = false;
                        StartVoice(*i, *voice);
                    }
                    else
                        Ended(*i, true);
                }
            }
        }
    }
    for (int v = 0; v < system.maxChannels; ++v)
    {
        Voice& voice = system.voices[v];
        EventInstance* owner = voice.owner;
        if (!owner)
            continue;
        if (owner->stream)
        {
            // Refilling comes first: ApplyVoice restarts a stream that ran dry only if chunks are
            // queued again, and the check below must see the result of both.
            StreamService(*owner->stream, voice);
            ApplyVoice(*owner); // a stream that had run dry plays on
        }
        if (!VoiceActive(*owner))
        {
            ReleaseVoice(*owner);
            Ended(*owner, true);
        }
    }
}

} // namespace Detail

using namespace Detail;

namespace {

// The handle is the base part of the record, so this cast is unchecked: it holds only for pointers
// that this layer handed out.
EventInstance* Self(Event* e)
{
    return static_cast<EventInstance*>(e);
}

ParameterImpl* Self(EventParameter* p)
{
    return static_cast<ParameterImpl*>(p);
}

using Guard = std::lock_guard<std::recursive_mutex>;

} // namespace

Result EventGroup::getEventByIndex(int index, unsigned int mode, Event** out)
{
    Guard hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    auto& g = static_cast<GroupImpl&>(*this);
    // The index counts within the group, whose events lie together in the project's array: with
    // firstEvent 40, index 3 is def 43.
    if (index < 0 || uint32_t(index) >= g.record->eventCount.get())
        return ERR_INVALID_PARAM;
    return GetInstance(g.project->defs[g.record->firstEvent.get() + uint32_t(index)], mode, out);
}

Result EventGroup::getEvent(const char* name, unsigned int mode, Event** out)
{
    Guard hold(Lock());
    if (!out || !name)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    auto& g = static_cast<GroupImpl&>(*this);
    // Looks only at the group's own events, not those of groups below it, and the first match
    // wins.
    for (uint32_t e = 0; e < g.record->eventCount.get(); ++e)
    {
        EventDef& def = g.project->defs[g.record->firstEvent.get() + e];
        if (std::strcmp(g.project->String(def.record->name.get()), name) == 0)
            return GetInstance(def, mode, out);
    }
    return ERR_EVENT_NOTFOUND;
}

// Begins the instance from the start, whatever it was doing. It ends up playing on a voice, or
// pending until UpdateVoices finds its data ready.
Result Event::start()
{
    Guard hold(Lock());
    EventInstance& i = *Self(this);
    if (i.infoOnly)
        return ERR_EVENT_INFOONLY;
    EventSystemImpl& system = *TheSystem();
    // A restart is silent: the run that is cut off raises no finished callback.
    StopInstance(i, false);
    if (DataFailed(i))
        return ERR_FILE_BAD;
    // Skipped for a stream that no voice has played since GetInstance rewound it, so the chunks
    // read in advance are not thrown away.
    if (i.stream && i.stream->used)
    {
        const Result r = StreamRewind(*i.stream, false);
        if (r != OK)
            return r;
    }
    // Set even when the data is not there yet, so that FreeInstance does not hand the pending
    // instance to someone else.
    i.playing = true;
    if (!DataReady(i))
    {
        i.startPending = true; // it starts once its data has come
        return OK;
    }
    Voice* voice = FreeVoice(system);
    if (!voice)
    {
        // Taken back, as an instance marked playing without a voice or a pending start would not
        // be reused.
        i.playing = false;
        return ERR_EVENT_FAILED;
    }
    StartVoice(i, *voice);
    return OK;
}

// The argument has no effect: the voice is cut at once and the finished callback runs before this
// returns.
Result Event::stop(bool)
{
    Guard hold(Lock());
    if (Self(this)->infoOnly)
        return ERR_EVENT_INFOONLY;
    StopInstance(*Self(this), true);
    return OK;
}

Result Event::setPaused(bool paused)
{
    Guard hold(Lock());
    // Kept even without a voice, so an instance can be paused before start() and then begins held.
    Self(this)->paused = paused;
    ApplyVoice(*Self(this));
    return OK;
}

Result Event::getPaused(bool* paused)
{
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = Self(this)->paused;
    return OK;
}

Result Event::getState(unsigned int* state)
{
    Guard hold(Lock());
    if (!state)
        return ERR_INVALID_PARAM;
    EventInstance& i = *Self(this);
    unsigned int s = 0;
    if (i.infoOnly)
        s |= EVENT_STATE_INFOONLY;
    // At most one of these three bits is set, and a failure takes precedence. The playing bit is
    // independent: an instance started before its data came reports both loading and playing.
    if (DataFailed(i))
        s |= EVENT_STATE_ERROR;
    else if (DataReady(i))
        s |= EVENT_STATE_READY;
    else if (!i.infoOnly)
        s |= EVENT_STATE_LOADING;
    if (i.playing)
        s |= EVENT_STATE_PLAYING;
    if (VoiceActive(i))
        s |= EVENT_STATE_CHANNELSACTIVE;
    if (i.stream && i.stream->starving)
        s |= EVENT_STATE_STARVING;
    *state = s;
    return OK;
}

Result Event::set3DAttributes(const Vector* position, const Vector* velocity, const Vector*)
{
    Guard hold(Lock());
    EventInstance& i = *Self(this);
    // A null pointer leaves that value as it was. Applying the voice also works out the occlusion
    // again for the new position.
    if (position)
        i.position = *position;
    if (velocity)
        i.velocity = *velocity;
    ApplyVoice(i);
    return OK;
}

Result Event::get3DAttributes(Vector* position, Vector* velocity, Vector*)
{
    Guard hold(Lock());
    if (position)
        *position = Self(this)->position;
    if (velocity)
        *velocity = Self(this)->velocity;
    return OK;
}

Result Event::setVolume(float volume)
{
    Guard hold(Lock());
    // Written as a negation so that NaN, for which every comparison is false, is refused together
    // with negative values. Values above 1 are lowered to 1.
    if (!(volume >= 0.0f))
        return ERR_INVALID_PARAM;
    Self(this)->volume = std::min(volume, 1.0f);
    ApplyVoice(*Self(this));
    return OK;
}

Result Event::getVolume(float* volume)
{
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = Self(this)->volume;
    return OK;
}

Result Event::getPropertyByIndex(int index, void* value, bool)
{
    Guard hold(Lock());
    if (!value)
        return ERR_INVALID_PARAM;
    const EventInstance& i = *Self(this);
    const EventRecord& r = *i.def->record;
    // The index decides what the pointer must point to, an int or a float; nothing here can check
    // it. Apart from the speaker, the values come from the event's record, so the info instance
    // can answer too.
    switch (index)
    {
    case EVENTPROPERTY_MAX_PLAYBACKS: *static_cast<int*>(value) = r.maxPlaybacks.get(); return OK;
    case EVENTPROPERTY_MODE: *static_cast<int*>(value) = int(r.mode.get()); return OK;
    case EVENTPROPERTY_3D_MIN_DISTANCE: *static_cast<float*>(value) = r.minDistance.get(); return OK;
    case EVENTPROPERTY_3D_MAX_DISTANCE: *static_cast<float*>(value) = r.maxDistance.get(); return OK;
    case EVENTPROPERTY_VOLUME: *static_cast<float*>(value) = r.volume.get(); return OK;
    case EVENTPROPERTY_PITCH: *static_cast<float*>(value) = r.pitch.get(); return OK;
    case EVENTPROPERTY_REMOTE_SPEAKER: *static_cast<int*>(value) = i.speaker; return OK;
    default: return ERR_INVALID_PARAM;
    }
}

Result Event::setPropertyByIndex(int index, void* value, bool)
{
    Guard hold(Lock());
    if (!value)
        return ERR_INVALID_PARAM;
    EventInstance& i = *Self(this);
    if (index != EVENTPROPERTY_REMOTE_SPEAKER || i.infoOnly)
        return ERR_INVALID_PARAM; // the designer's properties are read-only
    const int speaker = *static_cast<const int*>(value);
    // The range includes -1, the value that ResetInstance puts back.
    if (speaker < -1 || speaker > 3)
        return ERR_INVALID_PARAM;
    i.speaker = speaker;
    return OK;
}

Result Event::getProperty(const char* name, void* value, bool)
{
    Guard hold(Lock());
    if (!name || !value)
        return ERR_INVALID_PARAM;
    const EventDef& def = *Self(this)->def;
    const ProjectImpl& p = *def.project;
    const auto* records = reinterpret_cast<const PropertyRecord*>(p.file + p.header->propertiesOffset.get());
    // Like parameters, an event's properties are a run within the project's one table, starting at
    // firstProperty.
    for (uint32_t k = 0; k < def.record->propertyCount.get(); ++k)
    {
        const PropertyRecord& r = records[def.record->firstProperty.get() + k];
        if (std::strcmp(p.String(r.name.get()), name) != 0)
            continue;
        switch (r.type.get())
        {
        case PROPERTY_TYPE_INT: *static_cast<int*>(value) = int(r.value.get()); break;
        // The record keeps a float as its raw 32 bits, so they are reinterpreted, not converted:
        // 0x3F800000 reads as 1.0.
        case PROPERTY_TYPE_FLOAT: *static_cast<float*>(value) = std::bit_cast<float>(r.value.get()); break;
        // Any other type is taken as a string reference, and the caller's pointer must then be to
        // a const char*.
        default: *static_cast<const char**>(value) = p.String(r.value.get()); break;
        }
        return OK;
    }
    return ERR_EVENT_NOTFOUND;
}

Result Event::getParameterByIndex(int index, EventParameter** out)
{
    Guard hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    EventInstance& i = *Self(this);
    *out = nullptr;
    // An index of -1 stands for the first parameter. It still fails below when the event has none.
    if (index == -1)
        index = 0;
    if (i.infoOnly || index < 0 || index >= i.parameterCount)
        return ERR_INVALID_PARAM;
    *out = &i.parameters[index];
    return OK;
}

Result Event::getNumParameters(int* count)
{
    // The count comes from the record and not from the instance, so the info instance, which has
    // no parameters of its own, reports the event's number too.
    if (!count)
        return ERR_INVALID_PARAM;
    *count = int(Self(this)->def->record->parameterCount.get());
    return OK;
}

Result Event::setCallback(EventCallback callback, void* userData)
{
    Guard hold(Lock());
    if (Self(this)->infoOnly)
        return ERR_EVENT_INFOONLY;
    // Lasts until the instance is handed out again, when ResetInstance clears it.
    Self(this)->callback = callback;
    Self(this)->callbackData = userData;
    return OK;
}

Result Event::getInfo(int* index, const char** name, EventInfo* info)
{
    Guard hold(Lock());
    EventInstance& i = *Self(this);
    const EventDef& def = *i.def;
    if (index)
        *index = def.index;
    if (name)
        *name = def.project->String(def.record->name.get());
    if (info)
    {
        *info = EventInfo{};
        info->name = def.project->String(def.record->name.get());
        const SampleRecord* sample = def.Sample();
        // The event's pitch shortens or stretches the length: 96000 frames at 48000 Hz last 2
        // seconds, and at pitch 2 they last 1, giving 1000 ms. Parameters that change the pitch
        // are not counted.
        const double seconds = sample ? double(sample->frames.get()) / sample->rate.get() / def.record->pitch.get() : 0;
        // A looping event has no length and reports -1; once keyed off, it reports the sample's
        // length.
        info->lengthms = Looping(i) ? -1 : int(std::lround(seconds * 1000.0));
        // Counts the event's instances, pending ones included, whereas channelsPlaying below
        // speaks only of this instance.
        for (const EventInstance* k = def.instances; k; k = k->next)
            info->instancesActive += k->playing ? 1 : 0;
        info->channelsPlaying = VoiceActive(i) ? 1 : 0;
        if (i.voice && sample)
        {
            ALint offset = 0;
            alGetSourcei(i.voice->source, AL_SAMPLE_OFFSET, &offset);
            // Widened before multiplying: 3000000 frames times 1000 would overflow 32 bits, but at
            // 48000 Hz the result is only 62500 ms.
            info->positionms = int(int64_t(offset) * 1000 / sample->rate.get());
        }
    }
    return OK;
}

Result Event::getParentGroup(EventGroup** out)
{
    if (!out)
        return ERR_INVALID_PARAM;
    *out = Self(this)->def->group;
    return OK;
}

Result Event::getCategory(EventCategory** out)
{
    if (!out)
        return ERR_INVALID_PARAM;
    *out = Self(this)->def->category;
    return OK;
}

Result Event::get3DOcclusion(float* direct, float* reverb)
{
    Guard hold(Lock());
    // These are the values ApplyVoice last stored, not a fresh calculation, so they stay at zero
    // until a 3D instance has had a voice.
    if (direct)
        *direct = Self(this)->occlusionDirect;
    if (reverb)
        *reverb = Self(this)->occlusionReverb;
    return OK;
}

Result EventParameter::setValue(float value)
{
    Guard hold(Lock());
    ParameterImpl& p = *Self(this);
    // Clamping would let NaN through, as it compares false with both bounds, and it would then
    // spread into the gain or pitch.
    if (!std::isfinite(value))
        return ERR_INVALID_PARAM;
    p.value = std::clamp(value, p.record->minimum.get(), p.record->maximum.get());
    ApplyVoice(*p.owner);
    return OK;
}

Result EventParameter::getValue(float* value)
{
    if (!value)
        return ERR_INVALID_PARAM;
    *value = Self(this)->value;
    return OK;
}

Result EventParameter::getRange(float* minimum, float* maximum)
{
    if (minimum)
        *minimum = Self(this)->record->minimum.get();
    if (maximum)
        *maximum = Self(this)->record->maximum.get();
    return OK;
}

Result EventParameter::keyOff()
{
    Guard hold(Lock());
    ParameterImpl& p = *Self(this);
    // The flag belongs to the parameter, but the effect is on the whole instance: Looping() turns
    // false for it, and ApplyVoice passes that to a source that plays a loaded sample.
    if (!(p.record->flags.get() & PARAMETER_FLAG_KEYOFF))
        return ERR_INVALID_PARAM;
    p.owner->keyedOff = true;
    ApplyVoice(*p.owner);
    return OK;
}

Result EventParameter::getInfo(int* index, const char** name)
{
    ParameterImpl& p = *Self(this);
    if (index)
        *index = p.index;
    if (name)
        *name = p.owner->def->project->String(p.record->name.get());
    return OK;
}

} // namespace Audio
