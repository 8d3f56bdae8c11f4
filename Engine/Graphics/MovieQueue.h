// The movie queue: up to eight movies the render loop plays. A full-screen movie
// takes the user-interface viewport's place in the frame once its start
// countdown has run; windowed movies are drawn over the screen view when it
// finishes. Each movie's callback does the playing or drawing.
#pragma once

#include <cstdint>

namespace Graphics {

enum movieEndCode
{
    eMovieEnd = 0,
    eMovieAborted = 1,
    eMovieAbortAll = 2,
};

enum movieSkippable
{
    eNotSkippable = 0,
    eSkippableAfterFirstViewing = 1,
    eAlwaysSkippable = 2,
};

struct D3DRECT
{
    int x, y, w, h;
};

struct MovieData;
using MovieCallback = movieEndCode (*)(MovieData* movie);
// While it returns true the full-screen start keeps waiting.
using MovieDelayCallback = bool (*)();

struct MovieData
{
    char movie[12]; // not terminated when 12 long
    void* hBink;
    MovieCallback cbFn;
    D3DRECT rect;
    D3DRECT dstRect;
    int surfaceIndex; // place in a windowed draw pass, -1 while queued
    int startFrameSmall;
    int startCountdown; // frames to wait before playing
    uint64_t subtitlesID;
    bool fullscreen;
    bool skippable;
    bool last; // the last movie of a windowed draw pass
    MovieDelayCallback delaycbFn;
};

constexpr int kMovieQueueSize = 8;

// Queues a movie; a full queue refuses it (with a report). A movie skippable
// after its first viewing is skippable once the number in its name's
// characters 2-4 has been queued before.
void RenderMovie(MovieCallback cbFn, const char* name, uint64_t subtitlesID, bool fullscreen,
                 movieSkippable skippable, const D3DRECT* rect, const D3DRECT* dstRect, int startFrameSmall,
                 void* hBink, MovieDelayCallback delaycbFn);
bool HasMovie();
MovieData* GetMovie();      // the head movie
MovieData* GetMovie(int i); // i places after the head
bool IsMovieFullScreen();
// Removes and returns the head movie; null when the queue is empty.
MovieData* PopMovie();
void ClearMovieQueue();
int GetMovieStartCountdown(const MovieData* movie);
// One frame less to wait, never below 0.
void DoMovieStartCountdown(MovieData* movie);
void ResetFirstTimeMovieStatus();

} // namespace Graphics
