// The movie queue: a circular queue of eight slots.
#include "Engine/Graphics/MovieQueue.h"

#include "Platform/OS/OS.h"

#include <cstring>

namespace Graphics {

namespace {

// A ring: the waiting movies occupy s_movieCount slots from s_movieHead on, wrapping at the end.
MovieData s_movieArray[kMovieQueueSize];
int s_movieHead = 0;
int s_movieCount = 0;
// Masking wraps an index only because the size is a power of two: head 7 plus 2 is 9, and 9 & 7 is
// slot 1.
constexpr int kMovieMask = kMovieQueueSize - 1;
// Movies queued at least once, by the number in their names.
uint32_t s_hasPlayedMovie[32];

// The decimal number in characters 2-4 of a name, or -1 when they are not
// three digits.
int MovieNumber(const char* name)
{
    if (!name[0])
        return -1;
    int n = 0;
    for (int i = 1; i <= 3; ++i)
    {
        // The terminator is not a digit either, so a short name ends the loop before anything past
        // it is read.
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Marks the movie as queued and returns whether it was marked before. Number 42 is bit 10 of word
// 1; the highest, 999, fits the table's 1024 bits. A name without a number is never marked.
bool FirstViewingSkippable(const char* name)
{
    const int n = MovieNumber(name);
    if (n < 0)
        return false;
    uint32_t& word = s_hasPlayedMovie[n / 32];
    const uint32_t bit = 1u << (n % 32);
    const bool seen = (word & bit) != 0;
    word |= bit;
    return seen;
}

} // namespace

void RenderMovie(MovieCallback cbFn, const char* name, uint64_t subtitlesID, bool fullscreen,
                 movieSkippable skippable, const D3DRECT* rect, const D3DRECT* dstRect, int startFrameSmall,
                 void* hBink, MovieDelayCallback delaycbFn)
{
    if (s_movieCount == kMovieQueueSize)
    {
        OSReport("Graphics: the movie queue is full; movie \"%.12s\" is not played\n", name);
        return;
    }
    // The slot after the waiting movies: never one of theirs.
    MovieData& m = s_movieArray[(s_movieHead + s_movieCount) & kMovieMask];
    m.cbFn = cbFn;
    std::strncpy(m.movie, name, sizeof m.movie);
    m.fullscreen = fullscreen;
    m.subtitlesID = subtitlesID;
    m.rect = rect ? *rect : D3DRECT{};
    m.dstRect = dstRect ? *dstRect : D3DRECT{};
    m.startFrameSmall = startFrameSmall;
    m.hBink = hBink;
    m.last = false;
    m.surfaceIndex = -1;
    m.startCountdown = 1;
    m.delaycbFn = delaycbFn;
    // The short circuit matters: only a movie queued as eSkippableAfterFirstViewing is marked.
    m.skippable = skippable == eAlwaysSkippable ||
                  (skippable == eSkippableAfterFirstViewing && FirstViewingSkippable(name));
    ++s_movieCount;
}

bool HasMovie()
{
    return s_movieCount > 0;
}

MovieData* GetMovie()
{
    return GetMovie(0);
}

MovieData* GetMovie(int i)
{
    return i >= 0 && i < s_movieCount ? &s_movieArray[(s_movieHead + i) & kMovieMask] : nullptr;
}

bool IsMovieFullScreen()
{
    return HasMovie() && GetMovie()->fullscreen;
}

// The returned slot is not cleared, but it is free for reuse: after popping from a full queue, the
// very next RenderMovie overwrites it.
MovieData* PopMovie()
{
    if (!HasMovie())
        return nullptr;
    MovieData* head = GetMovie();
    s_movieHead = (s_movieHead + 1) & kMovieMask;
    --s_movieCount;
    return head;
}

void ClearMovieQueue()
{
    while (PopMovie())
    {
    }
}

int GetMovieStartCountdown(const MovieData* movie)
{
    return movie->startCountdown;
}

void DoMovieStartCountdown(MovieData* movie)
{
    movie->startCountdown = movie->startCountdown > 0 ? movie->startCountdown - 1 : 0;
}

void ResetFirstTimeMovieStatus()
{
    std::memset(s_hasPlayedMovie, 0, sizeof s_hasPlayedMovie);
}

} // namespace Graphics
