// Animation tables: states, transitions filed into their source states by name
// or pattern, variant files, and the scene's pools of temporary copies.
#include "Core/x/xAnim.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xString.h"
#include "Platform/OS/OS.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTokenDelims = " ,\t\n\r";
constexpr int kTokenBufferBytes = 1024;
constexpr int kMaxCollected = 3840;          // states collected for one transition
constexpr int kMaxDestName = 1024 + kAnimCaptureBytes;

template <typename T>
T* AnimAlloc(unsigned int count = 1)
{
    return static_cast<T*>(xMemAlloc(Memory::GlobalHeap, count * static_cast<unsigned int>(sizeof(T)), 0,
                                     eMemMgrTag_Anim));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// --- Name patterns ---------------------------------------------------------------

// What ends the run of a '*': the pattern element that follows it.
struct StopSet
{
    bool atOnce = false; // '*', '+' or '?' follows
    bool digits = false; // '#' follows
    char chars[64] = {};
    int count = 0;       // literals
    bool Stops(char c) const
    {
        if (atOnce || (digits && IsDigit(c)))
            return true;
        for (int i = 0; i < count; ++i)
        {
            if (chars[i] == c)
                return true;
        }
        return false;
    }
    void Add(char c)
    {
        if (c == '#')
            digits = true;
        else if (c == '*' || c == '+' || c == '?')
            atOnce = true;
        else if (count < static_cast<int>(sizeof(chars)))
            chars[count++] = c;
    }
};

bool Opens(char c)
{
    return c == '(' || c == '<';
}
bool Closes(char c)
{
    return c == ')' || c == '>';
}

// The ')' or '>' that closes the construct opened at `open`, nested groups and
// choices skipped as units; null when it is not closed before `end`.
const char* FindClose(const char* open, const char* end)
{
    const char want = *open == '(' ? ')' : '>';
    int depth = 0;
    for (const char* q = open + 1; q < end; ++q)
    {
        if (Opens(*q))
            ++depth;
        else if (Closes(*q))
        {
            if (depth == 0 && *q == want)
                return q;
            if (depth > 0)
                --depth;
        }
    }
    return nullptr;
}

// The next `sep` at this nesting level in [from, end), or end.
const char* FindSeparator(const char* from, const char* end, char sep)
{
    int depth = 0;
    for (const char* q = from; q < end; ++q)
    {
        if (Opens(*q))
            ++depth;
        else if (Closes(*q) && depth > 0)
            --depth;
        else if (*q == sep && depth == 0)
            return q;
    }
    return end;
}

class NameMatcher
{
public:
    explicit NameMatcher(char* captures) : caps(captures) { caps[0] = 1; }

    // Where pattern [p, end) leaves the name when it matches from s; null when it
    // does not.
    const char* Seq(const char* p, const char* end, const char* s)
    {
        while (p < end)
        {
            switch (*p)
            {
            case '#':
                if (!IsDigit(*s))
                    return nullptr;
                while (IsDigit(*s))
                    ++s;
                ++p;
                break;
            case '?':
                if (!*s)
                    return nullptr;
                ++s;
                ++p;
                break;
            case '+':
            case '*':
            {
                if (*p == '+')
                {
                    if (!*s)
                        return nullptr;
                    ++s;
                }
                const StopSet stop = NextStop(p + 1, end);
                while (*s && !stop.Stops(*s))
                    ++s;
                ++p;
                break;
            }
            case '{':
                if (openCount == kMaxOpen)
                    return nullptr;
                open[openCount++] = s;
                ++p;
                break;
            case '}':
                if (openCount > 0 && !WriteCapture(open[--openCount], s))
                    return nullptr;
                ++p;
                break;
            case '(':
            {
                const char* close = FindClose(p, end);
                if (!close)
                    return Literal(p, s) ? Seq(p + 1, end, s + 1) : nullptr;
                s = Alternatives(p + 1, close, s);
                if (!s)
                    return nullptr;
                p = close + 1;
                break;
            }
            case '<':
            {
                const char* close = FindClose(p, end);
                if (!close)
                    return Literal(p, s) ? Seq(p + 1, end, s + 1) : nullptr;
                s = Choice(p + 1, close, s);
                if (!s)
                    return nullptr;
                p = close + 1;
                break;
            }
            default:
                if (!Literal(p, s))
                    return nullptr;
                ++p;
                ++s;
                break;
            }
        }
        return s;
    }

    bool Overflowed() const { return overflow; }

private:
    static constexpr int kMaxOpen = 16;

    static bool Literal(const char* p, const char* s) { return *s && *s == *p; }

    // The stop set of a run: the element at `q`, passing over braces and choice
    // marks; a group gives the first character of each alternative.
    static StopSet NextStop(const char* q, const char* end)
    {
        StopSet stop;
        while (q < end && std::strchr("{}<>", *q))
            ++q;
        if (q == end)
            return stop;
        const char* close = *q == '(' ? FindClose(q, end) : nullptr;
        if (!close)
        {
            stop.Add(*q);
            return stop;
        }
        for (const char* alt = q + 1; alt <= close;)
        {
            const char* altEnd = FindSeparator(alt, close, '|');
            const char* first = alt;
            while (first < altEnd && std::strchr("{}()<>", *first))
                ++first;
            if (first < altEnd)
                stop.Add(*first);
            alt = altEnd + 1;
        }
        return stop;
    }

    const char* Alternatives(const char* from, const char* close, const char* s)
    {
        for (const char* alt = from; alt <= close;)
        {
            const char* altEnd = FindSeparator(alt, close, '|');
            if (altEnd > alt)
            {
                const Saved saved = Save();
                if (const char* r = Seq(alt, altEnd, s))
                    return r;
                Restore(saved);
            }
            alt = altEnd + 1;
        }
        return nullptr;
    }

    // '<' a ';' b '>': a matches here and b (from the same place, not
    // necessarily to the name's end) does not; b leaves no captures.
    const char* Choice(const char* from, const char* close, const char* s)
    {
        const char* split = FindSeparator(from, close, ';');
        const char* r = Seq(from, split, s);
        if (!r || split == close)
            return r;
        const Saved saved = Save();
        const char* excluded = Seq(split + 1, close, s);
        Restore(saved);
        return excluded ? nullptr : r;
    }

    // A capture and its zero byte, then the end mark, within the buffer.
    bool WriteCapture(const char* from, const char* to)
    {
        const ptrdiff_t length = to - from;
        if (length < 0 || at + length + 2 > kAnimCaptureBytes)
        {
            overflow = true;
            return false;
        }
        std::memcpy(caps + at, from, static_cast<size_t>(length));
        at += static_cast<int>(length);
        caps[at++] = 0;
        caps[at] = 1;
        return true;
    }

    struct Saved
    {
        int at, openCount;
        char mark;
    };
    Saved Save() const { return {at, openCount, caps[at]}; }
    void Restore(const Saved& saved)
    {
        at = saved.at;
        openCount = saved.openCount;
        caps[at] = saved.mark;
    }

    char* caps;
    int at = 0;
    const char* open[kMaxOpen] = {};
    int openCount = 0;
    bool overflow = false;
};

bool IsPattern(const char* token)
{
    return std::strpbrk(token, kAnimPatternChars) != nullptr;
}

// The destination name with each placeholder replaced by the next capture;
// `lastTilde` tells whether the last placeholder written was a tilde. False when
// the name does not fit `out`.
bool BuildDestName(const char* dest, const char* captures, char* out, size_t room, bool* lastTilde)
{
    size_t n = 0;
    int read = 0;
    *lastTilde = false;
    for (const char* d = dest; *d; ++d)
    {
        if (*d == '@' || *d == '~')
        {
            *lastTilde = *d == '~';
            if (captures[read] == 1)
                continue; // no capture left: the placeholder stands for nothing
            const size_t length = std::strlen(captures + read);
            if (n + length >= room)
                return false;
            std::memcpy(out + n, captures + read, length);
            n += length;
            read += static_cast<int>(length) + 1;
            continue;
        }
        if (n + 1 >= room)
            return false;
        out[n++] = *d;
    }
    out[n] = 0;
    return true;
}

// Higher priority first; among equals, transitions with conditionals first; of
// the same kind the first filed stays first and later ones follow it newest first.
void InsertOrdered(xAnimTransitionList** list, xAnimTransitionList* node)
{
    const xAnimTransition* t = node->T;
    xAnimTransitionList* head = *list;
    if (!head || head->T->Priority < t->Priority ||
        (head->T->Priority == t->Priority && xAnimHasConditional(t) && !xAnimHasConditional(head->T)))
    {
        node->Next = head;
        *list = node;
        return;
    }
    xAnimTransitionList* prev = head;
    for (xAnimTransitionList* cur = head->Next; cur; prev = cur, cur = cur->Next)
    {
        if (cur->T->Priority < t->Priority ||
            (cur->T->Priority == t->Priority && (xAnimHasConditional(t) || !xAnimHasConditional(cur->T))))
            break;
    }
    node->Next = prev->Next;
    prev->Next = node;
}

bool ListHolds(const xAnimTransitionList* list, const xAnimTransition* tran)
{
    for (; list; list = list->Next)
    {
        if (list->T == tran)
            return true;
    }
    return false;
}

// Files `tran` into `state` (rules: never into its own destination unless
// that state transitions to itself; defaults every time, others once).
void FileTransition(xAnimState* state, xAnimTransition* tran)
{
    if (tran->Dest == state && (state->Flags & AnimState_EndMask) != AnimState_EndTranToSelf)
        return;
    const bool isDefault = tran->Flags & AnimTran_Default;
    xAnimTransitionList** list = isDefault ? &state->Default : &state->List;
    if (!isDefault && ListHolds(*list, tran))
        return;
    auto* node = AnimAlloc<xAnimTransitionList>();
    if (!node)
    {
        OSReport("xAnimTableNewTransition: no memory to file a transition into '%s'\n", state->Name);
        return;
    }
    node->T = tran;
    InsertOrdered(list, node);
}

// The states the tokens of `source` name, in token order (patterns: every
// matching state in list order); with placeholders each is filed with its own
// destination.
void FileSources(xAnimTable* table, xAnimTransition* tran, const char* source, const char* dest)
{
    const bool placeholders = dest && std::strpbrk(dest, "@~");
    char tokenBuffer[kTokenBufferBytes];
    char captures[kAnimCaptureBytes];
    char destName[kMaxDestName];
    xAnimTransition* record = nullptr; // the last record filed with a placeholder destination
    int collected = 0;
    bool reportedLimit = false;
    for (const char* token = xStrTokBuffer(source, kTokenDelims, tokenBuffer, sizeof(tokenBuffer)); token;
         token = xStrTokBuffer(nullptr, kTokenDelims, tokenBuffer, sizeof(tokenBuffer)))
    {
        const bool pattern = placeholders || IsPattern(token);
        const uint32_t id = pattern ? 0 : xStrHash(token);
        for (xAnimState* state = table->StateList; state; state = state->Next)
        {
            if (pattern ? !xAnimMatchName(token, state->Name, captures) : state->ID != id)
                continue;
            if (collected == kMaxCollected)
            {
                if (!reportedLimit)
                    OSReport("xAnimTableNewTransition: '%s' names more than %d states; the rest are not filed\n",
                             source, kMaxCollected);
                reportedLimit = true;
                break;
            }
            ++collected;
            if (!placeholders)
            {
                FileTransition(state, tran);
                if (!pattern)
                    break; // a plain name names the first state found
                continue;
            }
            bool lastTilde = false;
            if (!BuildDestName(dest, captures, destName, sizeof(destName), &lastTilde))
            {
                OSReport("xAnimTableNewTransition: the destination '%s' of '%s' is too long\n", dest, state->Name);
                continue;
            }
            xAnimState* found = xAnimTableGetStateID(table, xStrHash(destName));
            if (!found && lastTilde)
                continue;
            if (!record)
                record = tran;
            else
            {
                auto* copy = AnimAlloc<xAnimTransition>();
                if (!copy)
                {
                    OSReport("xAnimTableNewTransition: no memory for the transition of '%s'\n", state->Name);
                    continue;
                }
                *copy = *record;
                copy->Next = nullptr;
                record = copy;
            }
            record->Dest = found;
            FileTransition(state, record);
        }
    }
}

// The temporary pools of the scene and how many of each are held.
xMemPool s_tempTransitionPool;
xMemPool s_tempStatePool;
uint32_t s_tempTransitionsInUse = 0;
uint32_t s_tempStatesInUse = 0;

void TempPoolInit(xMemPool* pool, uint32_t* inUse, uint16_t size, uint32_t count)
{
    *pool = {};
    *inUse = 0;
    void* buffer = count ? xMemAlloc(Memory::GlobalHeap, count * size, 0, eMemMgrTag_Anim) : nullptr;
    if (count && !buffer)
    {
        OSReport("xAnimTempInit: no memory for %u temporary animation records\n", count);
        count = 0;
    }
    // The link is each record's Next, its first field; the pools never grow.
    xMemPoolSetup(pool, buffer, 0, 0, nullptr, size, count, 0);
}

} // namespace

bool xAnimMatchName(const char* pattern, const char* name, char captures[kAnimCaptureBytes])
{
    NameMatcher matcher(captures);
    const char* end = matcher.Seq(pattern, pattern + std::strlen(pattern), name);
    return end && !*end && !matcher.Overflowed();
}

float xAnimBlendTableRecip(const uint16_t* table)
{
    float longest = 0.0f;
    for (const uint16_t* pair = table; pair[0] != 0xFFFF; pair += 2)
    {
        const float span = pair[0] / 1024.0f + (pair[1] ? 1024.0f / pair[1] : 0.0f);
        if (span > longest)
            longest = span;
    }
    return longest > 0.0f ? 1.0f / longest : 0.0f;
}

xAnimTable* xAnimTableNew(const char* name, uint32_t userFlags, void* userContext, xAnimTable** list)
{
    auto* table = AnimAlloc<xAnimTable>();
    if (!table)
    {
        OSReport("xAnimTableNew: no memory for the table '%s'\n", name ? name : "");
        return nullptr;
    }
    table->Name = name;
    table->UserFlags = userFlags;
    table->UserContext = userContext;
    if (list)
    {
        table->Next = *list;
        *list = table;
    }
    return table;
}

xAnimState* xAnimTableNewState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags, float speed,
                               const float* boneBlend, const float* timeSnap, float fadeRecip,
                               const uint16_t* fadeOffset, void* callbackData, xAnimStateCB beforeEnter,
                               xAnimStateCB beforeEnd, xAnimStateUpdateCB stateCallback,
                               xAnimBeforeMatricesCB beforeAnimMatrices, uint64_t UID, uint32_t userData)
{
    auto* state = AnimAlloc<xAnimState>();
    if (!state)
    {
        OSReport("xAnimTableNewState: no memory for the state '%s'\n", name);
        return nullptr;
    }
    state->Name = name;
    state->UID = UID;
    state->ID = xStrHash(name);
    state->Flags = flags;
    state->UserFlags = userFlags;
    state->Speed = speed;
    state->BoneBlend = boneBlend;
    state->TimeSnap = timeSnap;
    state->FadeRecip = fadeOffset ? xAnimBlendTableRecip(fadeOffset) : fadeRecip;
    state->FadeOffset = fadeOffset;
    state->CallbackData = callbackData;
    state->UserData = userData;
    state->LastFrameAnimPhysQuat = Math::Quaternion(0, 0, 0, 1);
    state->BeforeEnterCB = beforeEnter;
    state->BeforeEndCB = beforeEnd;
    state->StateCallback = stateCallback;
    state->BeforeAnimMatrices = beforeAnimMatrices;
    // The first state stays at the head (every player starts there); the
    // others follow it newest first.
    if (!table->StateList)
        table->StateList = state;
    else
    {
        state->Next = table->StateList->Next;
        table->StateList->Next = state;
    }
    return state;
}

void xAnimTableNewStateMany(xAnimTable* table, const char* name, int howMany, uint32_t flags, uint32_t userFlags,
                            float speed, const float* boneBlend, const float* timeSnap, float fadeRecip,
                            const uint16_t* fadeOffset, void* callbackData, xAnimStateCB beforeEnter,
                            xAnimStateCB beforeEnd, xAnimStateUpdateCB stateCallback,
                            xAnimBeforeMatricesCB beforeAnimMatrices, uint32_t userData)
{
    const char* current = name;
    const size_t length = std::strlen(name);
    for (int i = 0; i < howMany; ++i)
    {
        if (i > 0)
        {
            const auto room = static_cast<unsigned int>((length + 1 + 3) & ~size_t(3));
            auto* next = static_cast<char*>(xMemAlloc(Memory::GlobalHeap, room, 0, eMemMgrTag_Anim));
            if (!next)
            {
                OSReport("xAnimTableNewStateMany: no memory for the name of state %d of '%s'\n", i, name);
                return;
            }
            std::memcpy(next, current, length + 1);
            // Count the trailing digits up with carry; the carry stops at the
            // first character that is not a digit.
            for (size_t c = length; c > 0 && IsDigit(next[c - 1]); --c)
            {
                if (next[c - 1] != '9')
                {
                    ++next[c - 1];
                    break;
                }
                next[c - 1] = '0';
            }
            current = next;
        }
        xAnimTableNewState(table, current, flags, userFlags, speed, boneBlend, timeSnap, fadeRecip, fadeOffset,
                           callbackData, beforeEnter, beforeEnd, stateCallback, beforeAnimMatrices, 0, userData);
    }
}

xAnimTransition* xAnimTableNewTransition(xAnimTable* table, const char* source, const char* dest,
                                         xAnimConditional entryCond, xAnimConditional exitCond,
                                         xAnimConditional callback, uint32_t flags, uint32_t userFlags, float srcTime,
                                         float destTime, uint16_t priority, uint16_t queuePriority, float fBlendTime,
                                         const uint16_t* blendOffset)
{
    auto* tran = AnimAlloc<xAnimTransition>();
    if (!tran)
    {
        OSReport("xAnimTableNewTransition: no memory for the transition from '%s'\n", source ? source : "");
        return nullptr;
    }
    tran->EntryConditional = entryCond;
    tran->ExitConditional = exitCond;
    tran->Callback = callback;
    tran->Flags = flags;
    tran->UserFlags = userFlags;
    tran->SrcTime = srcTime;
    tran->DestTime = destTime;
    tran->Priority = priority;
    tran->QueuePriority = queuePriority;
    tran->BlendOffset = blendOffset;
    tran->BlendRecip = blendOffset ? xAnimBlendTableRecip(blendOffset) : (fBlendTime != 0.0f ? 1.0f / fBlendTime : 0.0f);
    const bool placeholders = dest && std::strpbrk(dest, "@~");
    if (dest && *dest && !placeholders)
        tran->Dest = xAnimTableGetState(table, dest);
    tran->Next = table->TransitionList;
    table->TransitionList = tran;
    if (source)
        FileSources(table, tran, source, dest);
    return tran;
}

xAnimState* xAnimTableGetStateID(xAnimTable* table, uint32_t id)
{
    if (!table)
        return nullptr;
    for (xAnimState* state = table->StateList; state; state = state->Next)
    {
        if (state->ID == id)
            return state;
    }
    return nullptr;
}

xAnimState* xAnimTableGetState(xAnimTable* table, const char* name)
{
    return xAnimTableGetStateID(table, xStrHash(name));
}

void xAnimTableAddFile(xAnimTable* table, xAnimFile* file, const char* states)
{
    char tokenBuffer[kTokenBufferBytes];
    for (const char* token = xStrTokBuffer(states, kTokenDelims, tokenBuffer, sizeof(tokenBuffer)); token;
         token = xStrTokBuffer(nullptr, kTokenDelims, tokenBuffer, sizeof(tokenBuffer)))
        xAnimTableAddFileID(table, file, xStrHash(token), 0, 0);
}

xAnimState* xAnimTableAddFileID(xAnimTable* table, xAnimFile* file, uint32_t id, uint32_t subStateID,
                                uint32_t subStateCount)
{
    xAnimState* state = xAnimTableGetStateID(table, id);
    if (!state)
        return nullptr;
    if (subStateID)
    {
        if (!state->MultiFile)
        {
            // Room beyond three entries would never be used.
            state->MultiFile = AnimAlloc<xAnimMultiFile>();
            if (state->MultiFile)
                state->MultiFile->Capacity = subStateCount < 3 ? subStateCount : 3;
        }
        xAnimMultiFile* multi = state->MultiFile;
        if (multi && multi->Count < multi->Capacity)
            multi->Files[multi->Count++] = {subStateID, file};
    }
    state->Data = file;
    const uint32_t layerBit = 1u << (state->Flags & AnimState_IndexMask);
    if (file && (file->FileFlags & xAnimFile_MorphOnly))
        table->MorphIndex |= layerBit;
    else
        table->AnimIndex |= layerBit;
    return state;
}

void xAnimDefaultBeforeEnter(xAnimPlay*, xAnimState* state, void*)
{
    if (state->MultiFile && state->MultiFile->Count)
        state->Data = state->MultiFile->Files[std::rand() % static_cast<int>(state->MultiFile->Count)].File;
}

void xAnimSetSound(xAnimState* state, xAnimSoundEffect* list)
{
    if (state)
        state->SoundEffects = list;
}

void xAnimSetVFX(xAnimState* state, xAnimVFX_Effect* array, uint32_t count)
{
    if (!state)
        return;
    state->VFXEffects = array;
    state->mNumVFXEffects = count;
}

void xAnimTempTransitionInit(uint32_t count)
{
    TempPoolInit(&s_tempTransitionPool, &s_tempTransitionsInUse, sizeof(xAnimTransition), count);
}

void xAnimTempStateInit(uint32_t count)
{
    TempPoolInit(&s_tempStatePool, &s_tempStatesInUse, sizeof(xAnimState), count);
}

xAnimTransition* xAnimTempTransitionAlloc(const xAnimTransition* source)
{
    auto* tran = static_cast<xAnimTransition*>(xMemPoolAlloc(&s_tempTransitionPool, eMemMgrTag_Anim));
    if (!tran)
        return nullptr;
    if (source)
        *tran = *source;
    else
        *tran = {};
    tran->Next = nullptr;
    tran->Flags |= AnimTran_Temp;
    ++s_tempTransitionsInUse;
    return tran;
}

void xAnimTempTransitionFree(xAnimTransition* tran)
{
    if (!tran)
        return;
    xMemPoolFree(&s_tempTransitionPool, tran);
    --s_tempTransitionsInUse;
}

xAnimState* xAnimTempStateAlloc(const xAnimState* source)
{
    auto* state = static_cast<xAnimState*>(xMemPoolAlloc(&s_tempStatePool, eMemMgrTag_Anim));
    if (!state)
        return nullptr;
    *state = *source;
    state->Next = nullptr;
    state->Flags |= AnimState_Temp;
    ++s_tempStatesInUse;
    return state;
}

void xAnimTempStateFree(xAnimState* state)
{
    if (!state)
        return;
    xMemPoolFree(&s_tempStatePool, state);
    --s_tempStatesInUse;
}

uint32_t xAnimTempTransitionsInUse()
{
    return s_tempTransitionsInUse;
}

uint32_t xAnimTempStatesInUse()
{
    return s_tempStatesInUse;
}
