// Animation tables: states, transitions filed into their source states by name
// or pattern, variant files, and the scene's pools of temporary copies.
#include "Core/x/xAnim.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xString.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <array>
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

// The tokens of a source list one after another, as xStrTokBuffer with the
// token delimiters and a buffer of kTokenBufferBytes gives them (a token too long
// for the buffer is cut short), each with the length of its literal prefix (the
// characters before the first that makes it a pattern) found on the way.
class SourceTokens
{
public:
    explicit SourceTokens(const char* source) : at(source) {}

    // The next token, or null after the last.
    const char* Next()
    {
        while (Is(*at, kDelimiter))
            ++at;
        const char* end = at;
        literal = kNoPattern;
        for (; *end && !Is(*end, kDelimiter); ++end)
        {
            if (literal == kNoPattern && Is(*end, kPattern))
                literal = static_cast<size_t>(end - at);
        }
        if (end == at)
            return nullptr;
        const size_t length = std::min(static_cast<size_t>(end - at), kRoom);
        std::memcpy(token, at, length);
        token[length] = 0;
        // A pattern character cut off with the token's end does not count.
        if (literal != kNoPattern && literal >= length)
            literal = kNoPattern;
        at = *end ? end + 1 : end;
        return token;
    }
    // Whether the last token is a pattern, and the length of its literal prefix
    // (the whole token when it is none).
    bool IsPattern() const { return literal != kNoPattern; }
    size_t Literal() const { return literal != kNoPattern ? literal : std::strlen(token); }

private:
    enum : uint8_t
    {
        kDelimiter = 1,
        kPattern = 2,
    };
    static constexpr size_t kNoPattern = ~size_t(0);
    static constexpr size_t kRoom = kTokenBufferBytes - xStrTokBufferOverhead;
    static constexpr auto kClasses = [] {
        std::array<uint8_t, 256> classes{};
        for (const char* c = kTokenDelims; *c; ++c)
            classes[static_cast<unsigned char>(*c)] |= kDelimiter;
        for (const char* c = kAnimPatternChars; *c; ++c)
            classes[static_cast<unsigned char>(*c)] |= kPattern;
        return classes;
    }();
    static bool Is(char c, uint8_t what) { return (kClasses[static_cast<unsigned char>(c)] & what) != 0; }

    const char* at;
    size_t literal = kNoPattern;
    char token[kRoom + 1];
};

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

} // namespace

// The states of a table in list order, each id's first state in list order by
// hash, and the names sorted, so that filing a transition finds its source
// states without walking the list for every token. There is one, for the table
// whose transitions were filed last: its arrays lie in one block from the heap,
// kept for the next table, so that a table keeps nothing of it (tables go with
// their memory level, which says nothing to the index). It is made again for
// another table or when states were added since.
struct xAnimStateIndex
{
    struct Named
    {
        const char* name;
        uint32_t rank; // place in list order
    };
    struct Slot
    {
        xAnimState* state; // null: empty
        uint32_t rank;
    };
    uint32_t serial = 0; // the indexed table's Serial (0: none)
    uint32_t count = 0;  // states indexed: the table's StateCount when made
    uint32_t hashMask = 0; // hash slots - 1 (a power of two less one)
    xAnimState** order = nullptr; // [count] in list order
    Slot* slots = nullptr;        // [hashMask + 1] by ID, open addressing
    Named* byName = nullptr;      // [count] by name (byte order), then rank
    // Where the names of each first character begin in byName (257 entries:
    // those of character c lie from firstOf[c] to firstOf[c + 1]).
    uint32_t* firstOf = nullptr;
    uint32_t* scratch = nullptr; // [count] the ranks of one token's candidates
    // [count] the last record filed into each state's List: records are filed
    // by the call that made them, so a List holds the record being filed only
    // when this says so.
    const xAnimTransition** filed = nullptr;
    // List nodes taken from the table's level kNodeChunk at a time, handed out
    // while its transitions are filed (at most a chunk less one is left over a
    // table).
    xAnimTransitionList* spareNodes = nullptr;
    uint32_t spareCount = 0;
    // [count] per state and per list (List, Default): the node after which a
    // transition was last filed; a later one that comes after it in the order
    // is looked for from there on.
    xAnimTransitionList** filedAfter[2] = {};
    void* block = nullptr; // the arrays
    size_t blockBytes = 0;

    xAnimStateIndex() = default;
    xAnimStateIndex(const xAnimStateIndex&) = delete;
    xAnimStateIndex& operator=(const xAnimStateIndex&) = delete;
    ~xAnimStateIndex() { Memory::FreeGlobalHeap(block, Memory::GlobalHeap); }
};

namespace {

xAnimStateIndex s_index;
uint32_t s_lastTableSerial = 0;

// More states than this are looked up by walking the list.
constexpr uint32_t kMaxIndexedStates = 1u << 20;
constexpr uint32_t kNoRank = ~0u;
constexpr uint32_t kNodeChunk = 32;

uint32_t IdSlot(uint32_t id, uint32_t mask)
{
    uint32_t h = id * 0x9E3779B1u;
    h ^= h >> 16;
    return h & mask;
}

const char* NameOf(const xAnimState* state)
{
    return state->Name ? state->Name : "";
}

// The index of the table, made now when it indexes another table or is stale;
// null (look-ups then walk the list) when the table was not made by
// xAnimTableNew, when a deeper memory level than the table's is open (the spare
// list nodes would go before the table) or when the heap has no room.
xAnimStateIndex* IndexOf(xAnimTable* table)
{
    xAnimStateIndex& index = s_index;
    if (table->Serial == 0 || table->MemLevel != gxMemWatermark.numWatermarks)
        return nullptr;
    if (index.serial == table->Serial && index.count == table->StateCount)
        return &index;
    const uint32_t count = table->StateCount;
    if (count == 0 || count > kMaxIndexedStates)
        return nullptr;
    uint32_t slots = 1;
    while (slots < 2 * count)
        slots <<= 1;
    const size_t bytes = sizeof(xAnimState*) * count + sizeof(xAnimStateIndex::Slot) * slots +
                         sizeof(xAnimStateIndex::Named) * count + sizeof(xAnimTransition*) * count +
                         2 * sizeof(xAnimTransitionList*) * count + sizeof(uint32_t) * (count + 257);
    if (bytes > index.blockBytes)
    {
        Memory::FreeGlobalHeap(index.block, Memory::GlobalHeap);
        index.serial = 0;
        index.blockBytes = 0;
        index.block = Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, eMemMgrTag_Anim);
        if (!index.block)
            return nullptr;
        index.blockBytes = bytes;
    }
    // Spare nodes lie at the level of the table they were taken for.
    if (index.serial != table->Serial)
    {
        index.spareNodes = nullptr;
        index.spareCount = 0;
    }
    index.serial = table->Serial;
    auto* at = static_cast<uint8_t*>(index.block);
    std::memset(at, 0, bytes);
    index.order = reinterpret_cast<xAnimState**>(at);
    at += sizeof(xAnimState*) * count;
    index.hashMask = slots - 1;
    index.slots = reinterpret_cast<xAnimStateIndex::Slot*>(at);
    at += sizeof(xAnimStateIndex::Slot) * slots;
    index.byName = reinterpret_cast<xAnimStateIndex::Named*>(at);
    at += sizeof(xAnimStateIndex::Named) * count;
    index.filed = reinterpret_cast<const xAnimTransition**>(at);
    at += sizeof(xAnimTransition*) * count;
    for (xAnimTransitionList**& after : index.filedAfter)
    {
        after = reinterpret_cast<xAnimTransitionList**>(at);
        at += sizeof(xAnimTransitionList*) * count;
    }
    index.scratch = reinterpret_cast<uint32_t*>(at);
    at += sizeof(uint32_t) * count;
    index.firstOf = reinterpret_cast<uint32_t*>(at);

    uint32_t rank = 0;
    for (xAnimState* state = table->StateList; state && rank < count; state = state->Next, ++rank)
    {
        index.order[rank] = state;
        index.byName[rank] = {NameOf(state), rank};
        // The first state in list order keeps its id's slot.
        for (uint32_t slot = IdSlot(state->ID, index.hashMask);; slot = (slot + 1) & index.hashMask)
        {
            if (!index.slots[slot].state)
            {
                index.slots[slot] = {state, rank};
                break;
            }
            if (index.slots[slot].state->ID == state->ID)
                break;
        }
    }
    index.count = rank;
    std::sort(index.byName, index.byName + rank, [](const xAnimStateIndex::Named& a, const xAnimStateIndex::Named& b) {
        const int order = std::strcmp(a.name, b.name);
        return order != 0 ? order < 0 : a.rank < b.rank;
    });
    uint32_t named = 0;
    for (unsigned c = 0; c < 256; ++c)
    {
        index.firstOf[c] = named;
        while (named < rank && static_cast<unsigned char>(index.byName[named].name[0]) == c)
            ++named;
    }
    index.firstOf[256] = named;
    return rank == table->StateCount ? &index : nullptr;
}

// The table's index when it is current; null otherwise.
const xAnimStateIndex* CurrentIndex(const xAnimTable* table)
{
    const xAnimStateIndex& index = s_index;
    return table->Serial != 0 && index.serial == table->Serial && index.count == table->StateCount ? &index : nullptr;
}

// The slot of the first state in list order with the id (its state null when none).
const xAnimStateIndex::Slot& FindID(const xAnimStateIndex* index, uint32_t id)
{
    for (uint32_t slot = IdSlot(id, index->hashMask);; slot = (slot + 1) & index->hashMask)
    {
        const xAnimStateIndex::Slot& found = index->slots[slot];
        if (!found.state || found.state->ID == id)
            return found;
    }
}

// strncmp(name, prefix, length) for a prefix without a terminator in its first
// `length` characters, inline: the binary searches below call it a few times
// for every pattern of every transition, with prefixes of a few characters.
int ComparePrefix(const char* name, const char* prefix, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const auto a = static_cast<unsigned char>(name[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// Calls visit(state, rank) for each state whose name begins with the first
// `length` characters of `prefix`, in list order, until visit returns false:
// through the index, the states of that name range only (without one, every
// state, rank kNoRank).
template <class Visit>
void ForEachNamed(xAnimTable* table, xAnimStateIndex* index, const char* prefix, size_t length, Visit&& visit)
{
    if (!index)
    {
        for (xAnimState* state = table->StateList; state; state = state->Next)
        {
            if (std::strncmp(NameOf(state), prefix, length) == 0 && !visit(state, kNoRank))
                return;
        }
        return;
    }
    if (length == 0)
    {
        for (uint32_t rank = 0; rank < index->count; ++rank)
        {
            if (!visit(index->order[rank], rank))
                return;
        }
        return;
    }
    // The names that begin with the prefix lie together in name order, among
    // those of its first character; the rest of the prefix bounds them there.
    const auto first = static_cast<unsigned char>(prefix[0]);
    const xAnimStateIndex::Named* const bucket = index->byName + index->firstOf[first];
    const xAnimStateIndex::Named* const bucketEnd = index->byName + index->firstOf[first + 1];
    const char* const rest = prefix + 1;
    const size_t restLength = length - 1;
    const xAnimStateIndex::Named* from = bucket;
    const xAnimStateIndex::Named* to = bucketEnd;
    if (restLength > 0)
    {
        from = std::lower_bound(bucket, bucketEnd, rest, [restLength](const xAnimStateIndex::Named& n, const char* p) {
            return ComparePrefix(n.name + 1, p, restLength) < 0;
        });
        to = std::upper_bound(from, bucketEnd, rest, [restLength](const char* p, const xAnimStateIndex::Named& n) {
            return ComparePrefix(n.name + 1, p, restLength) > 0;
        });
    }
    uint32_t found = 0;
    for (const xAnimStateIndex::Named* n = from; n != to; ++n)
        index->scratch[found++] = n->rank;
    std::sort(index->scratch, index->scratch + found);
    for (uint32_t i = 0; i < found; ++i)
    {
        if (!visit(index->order[index->scratch[i]], index->scratch[i]))
            return;
    }
}

// Higher priority first; among equals, transitions with conditionals first; of
// the same kind the first filed stays first and later ones follow it newest first.
// Every list is so ordered, its head included; a new node goes before the first
// node after the head that is not ahead of it. `after` (may be null) is a node
// of the list, or null, noted by the last call: when it is ahead of the new
// node, so is every node before it, and the look starts there; it is set to
// the node the new one follows.
void InsertOrdered(xAnimTransitionList** list, xAnimTransitionList* node, xAnimTransitionList** after)
{
    const xAnimTransition* t = node->T;
    // Whether n comes before the new node however they were filed.
    const auto ahead = [t](const xAnimTransitionList* n) {
        return n->T->Priority > t->Priority ||
               (n->T->Priority == t->Priority && !xAnimHasConditional(t) && xAnimHasConditional(n->T));
    };
    xAnimTransitionList* head = *list;
    if (!head || head->T->Priority < t->Priority ||
        (head->T->Priority == t->Priority && xAnimHasConditional(t) && !xAnimHasConditional(head->T)))
    {
        node->Next = head;
        *list = node;
        return;
    }
    xAnimTransitionList* prev = after && *after && ahead(*after) ? *after : head;
    for (xAnimTransitionList* cur = prev->Next; cur && ahead(cur); cur = cur->Next)
        prev = cur;
    node->Next = prev->Next;
    prev->Next = node;
    if (after)
        *after = prev;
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

// A list node from the index's chunk (null without an index: one from the level).
xAnimTransitionList* NewListNode(xAnimStateIndex* index)
{
    if (!index)
        return AnimAlloc<xAnimTransitionList>();
    if (index->spareCount == 0)
    {
        index->spareNodes = AnimAlloc<xAnimTransitionList>(kNodeChunk);
        if (!index->spareNodes)
            return nullptr;
        index->spareCount = kNodeChunk;
    }
    --index->spareCount;
    return index->spareNodes++;
}

// Files `tran` into `state` (rules: never into its own destination unless
// that state transitions to itself; defaults every time, others once). With
// the table's index, the state's rank there tells whether its List holds the
// record; without one (rank kNoRank or no index) the List is searched.
void FileTransition(xAnimState* state, xAnimTransition* tran, xAnimStateIndex* index, uint32_t rank)
{
    if (tran->Dest == state && (state->Flags & AnimState_EndMask) != AnimState_EndTranToSelf)
        return;
    const bool isDefault = tran->Flags & AnimTran_Default;
    xAnimTransitionList** list = isDefault ? &state->Default : &state->List;
    const bool indexed = index && rank != kNoRank;
    const xAnimTransition** filed = indexed ? &index->filed[rank] : nullptr;
    if (!isDefault && (filed ? *filed == tran : ListHolds(*list, tran)))
        return;
    xAnimTransitionList* node = NewListNode(index);
    if (!node)
    {
        OSReport("xAnimTableNewTransition: no memory to file a transition into '%s'\n", state->Name);
        return;
    }
    node->T = tran;
    InsertOrdered(list, node, indexed ? &index->filedAfter[isDefault ? 1 : 0][rank] : nullptr);
    if (!isDefault && filed)
        *filed = tran;
}

// The states the tokens of `source` name, in token order (patterns: every
// matching state in list order); with placeholders (`dest` holds one) each is
// filed with its own destination. `index` is the table's (IndexOf). Plain names are found by hash, patterns are
// matched only against the states whose names begin with their literal prefix.
void FileSources(xAnimTable* table, xAnimStateIndex* index, xAnimTransition* tran, const char* source,
                 const char* dest, bool placeholders)
{
    char captures[kAnimCaptureBytes];
    char destName[kMaxDestName];
    xAnimTransition* record = nullptr; // the last record filed with a placeholder destination
    int collected = 0;
    bool reportedLimit = false;
    // Counts a state in; false once the limit is reached.
    const auto collect = [&]() {
        if (collected == kMaxCollected)
        {
            if (!reportedLimit)
                OSReport("xAnimTableNewTransition: '%s' names more than %d states; the rest are not filed\n", source,
                         kMaxCollected);
            reportedLimit = true;
            return false;
        }
        ++collected;
        return true;
    };
    // Files the record of a source state matched with placeholders.
    const auto fileWithDest = [&](xAnimState* state, uint32_t rank) {
        bool lastTilde = false;
        if (!BuildDestName(dest, captures, destName, sizeof(destName), &lastTilde))
        {
            OSReport("xAnimTableNewTransition: the destination '%s' of '%s' is too long\n", dest, state->Name);
            return;
        }
        xAnimState* found = xAnimTableGetStateID(table, xStrHash(destName));
        if (!found && lastTilde)
            return;
        if (!record)
            record = tran;
        else
        {
            auto* copy = AnimAlloc<xAnimTransition>();
            if (!copy)
            {
                OSReport("xAnimTableNewTransition: no memory for the transition of '%s'\n", state->Name);
                return;
            }
            *copy = *record;
            copy->Next = nullptr;
            record = copy;
        }
        record->Dest = found;
        FileTransition(state, record, index, rank);
    };
    SourceTokens tokens(source);
    while (const char* token = tokens.Next())
    {
        if (!placeholders && !tokens.IsPattern())
        {
            // A plain name names the first state of its hash in list order.
            const uint32_t id = xStrHash(token);
            if (index)
            {
                const xAnimStateIndex::Slot& found = FindID(index, id);
                if (found.state && collect())
                    FileTransition(found.state, tran, index, found.rank);
            }
            else if (xAnimState* state = xAnimTableGetStateID(table, id); state && collect())
                FileTransition(state, tran, nullptr, kNoRank);
            continue;
        }
        // A literal prefix and a '*' ending the token match every state whose
        // name begins with the prefix, capturing nothing: those are the states
        // visited.
        const size_t literal = tokens.Literal();
        const bool prefixOnly = token[literal] == '*' && token[literal + 1] == 0;
        ForEachNamed(table, index, token, literal, [&](xAnimState* state, uint32_t rank) {
            if (prefixOnly)
                captures[0] = 1;
            else if (!xAnimMatchName(token, state->Name, captures))
                return true;
            if (!collect())
                return false;
            if (placeholders)
                fileWithDest(state, rank);
            else
                FileTransition(state, tran, index, rank);
            return true;
        });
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
    // The shapes builders write nearly always, a literal prefix and then one
    // '*' or one '#' ending the pattern, match as the matcher would match them,
    // without captures.
    const size_t literal = std::strcspn(pattern, kAnimPatternChars);
    if ((pattern[literal] == '*' || pattern[literal] == '#') && pattern[literal + 1] == 0)
    {
        captures[0] = 1;
        if (std::strncmp(pattern, name, literal) != 0)
            return false;
        if (pattern[literal] == '*')
            return true;
        const char* digits = name + literal;
        if (!IsDigit(*digits))
            return false;
        while (IsDigit(*digits))
            ++digits;
        return *digits == 0;
    }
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
    table->MemLevel = gxMemWatermark.numWatermarks;
    table->Serial = ++s_lastTableSerial;
    if (s_lastTableSerial == 0) // wrapped: 0 names no table
        table->Serial = ++s_lastTableSerial;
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
    ++table->StateCount;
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
    // Made (or found) once for the destination and the sources.
    xAnimStateIndex* index = IndexOf(table);
    if (dest && *dest && !placeholders)
        tran->Dest = xAnimTableGetState(table, dest);
    tran->Next = table->TransitionList;
    table->TransitionList = tran;
    if (source)
        FileSources(table, index, tran, source, dest, placeholders);
    return tran;
}

bool xAnimTableIndexed(const xAnimTable* table)
{
    return table && CurrentIndex(table) != nullptr;
}

xAnimState* xAnimTableGetStateID(xAnimTable* table, uint32_t id)
{
    if (!table)
        return nullptr;
    if (const xAnimStateIndex* index = CurrentIndex(table))
        return FindID(index, id).state;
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
