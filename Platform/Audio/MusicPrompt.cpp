// Prompts of the music system: the game's hold on one cue, which begins,
// ends and is asked whether it plays. A prompt keeps its cue's id and finds
// the cue's event again at every call, so a project released under it leaves
// the prompt silent rather than dangling.
#include "Platform/Audio/AudioInternal.h"

namespace Audio {

namespace Detail {

namespace {

MusicPromptImpl* PromptOf(MusicPrompt* p)
{
    return static_cast<MusicPromptImpl*>(p);
}

// The event a loaded project's cue of this id plays; null when none has it.
EventDef* FindCueEvent(EventSystemImpl& system, uint32_t id)
{
    for (ProjectImpl* p : system.projects)
    {
        if (!p)
            continue;
        const auto* cues = reinterpret_cast<const CueRecord*>(p->file + p->header->cuesOffset.get());
        for (uint32_t c = 0; c < p->header->cueCount.get(); ++c)
        {
            if (cues[c].id.get() == id)
                return &p->defs[cues[c].event.get()];
        }
    }
    return nullptr;
}

// The prompt's instance, when it still is one of its cue's event and has not
// been handed out since (another prompt, or a plain play of the same event,
// may have taken it once it stopped).
EventInstance* LiveInstance(MusicPromptImpl& prompt, EventDef* def)
{
    for (EventInstance* i = def ? def->instances : nullptr; i; i = i->next)
    {
        if (i == prompt.instance && i->prompt == &prompt)
            return i;
    }
    prompt.instance = nullptr;
    return nullptr;
}

// The prompt's mark taken off its instance (the prompt goes).
void Forget(EventSystemImpl& system, MusicPromptImpl& prompt)
{
    if (EventInstance* i = LiveInstance(prompt, FindCueEvent(system, prompt.cueId)))
        i->prompt = nullptr;
}

// The prompt is one of the running system's (a prompt of a system released
// since is not looked into).
bool Known(const EventSystemImpl* system, const MusicPrompt* prompt)
{
    for (const MusicPromptImpl* p = system ? system->prompts : nullptr; p; p = p->next)
    {
        if (p == prompt)
            return true;
    }
    return false;
}

} // namespace

void ReleasePrompts(EventSystemImpl& system)
{
    while (MusicPromptImpl* p = system.prompts)
    {
        system.prompts = p->next;
        Forget(system, *p);
        Delete(p);
    }
}

} // namespace Detail

using namespace Detail;

Result MusicSystem::prepareCue(unsigned int id, MusicPrompt** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    EventSystemImpl* system = TheSystem();
    if (!system)
        return ERR_UNINITIALIZED;
    if (!FindCueEvent(*system, id))
        return ERR_EVENT_NOTFOUND;
    MusicPromptImpl* prompt = New<MusicPromptImpl>();
    if (!prompt)
        return ERR_MEMORY;
    prompt->cueId = id;
    prompt->next = system->prompts;
    system->prompts = prompt;
    *out = prompt;
    return prompt->begin();
}

Result MusicPrompt::begin()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* system = TheSystem();
    if (!Known(system, this))
        return ERR_INVALID_HANDLE;
    MusicPromptImpl& prompt = *PromptOf(this);
    EventDef* def = FindCueEvent(*system, prompt.cueId);
    if (!def)
        return ERR_EVENT_NOTFOUND;
    if (EventInstance* playing = LiveInstance(prompt, def); playing && playing->playing)
        return OK;
    Event* event = nullptr;
    const Result r = GetPlayableInstance(*def, EVENT_DEFAULT, &event);
    if (r != OK)
        return r;
    prompt.instance = static_cast<EventInstance*>(event);
    prompt.instance->prompt = &prompt;
    return event->start();
}

Result MusicPrompt::end()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* system = TheSystem();
    if (!Known(system, this))
        return ERR_INVALID_HANDLE;
    MusicPromptImpl& prompt = *PromptOf(this);
    EventDef* def = FindCueEvent(*system, prompt.cueId);
    if (EventInstance* i = LiveInstance(prompt, def))
        StopInstance(*i, true);
    return OK;
}

Result MusicPrompt::isActive(bool* active)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!active)
        return ERR_INVALID_PARAM;
    *active = false;
    EventSystemImpl* system = TheSystem();
    if (!Known(system, this))
        return ERR_INVALID_HANDLE;
    MusicPromptImpl& prompt = *PromptOf(this);
    EventDef* def = FindCueEvent(*system, prompt.cueId);
    const EventInstance* i = LiveInstance(prompt, def);
    *active = i && i->playing;
    return OK;
}

Result MusicPrompt::release()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    MusicPromptImpl* prompt = PromptOf(this);
    EventSystemImpl* system = TheSystem();
    for (MusicPromptImpl** at = system ? &system->prompts : nullptr; at && *at; at = &(*at)->next)
    {
        if (*at == prompt)
        {
            *at = prompt->next;
            Forget(*system, *prompt);
            Delete(prompt);
            return OK;
        }
    }
    return ERR_INVALID_HANDLE; // not the running system's: gone with its system
}

} // namespace Audio
