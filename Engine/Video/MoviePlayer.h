// The movie player's entry for the render loop's movie queue: plays a queued
// full-screen movie with the game's sound paused. The cinematics subsystem
// builds it; until then the host's stand-in ends each movie at once.
#pragma once

#include "Engine/Graphics/MovieQueue.h"

// Plays `movie` to its end: eMovieEnd when it was played to the end,
// eMovieAborted when it was not played or was stopped.
Graphics::movieEndCode PlayMovieTemp(Graphics::MovieData* movie);
