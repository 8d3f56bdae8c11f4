// What the game asks of the Flash movies of a scene (its ScaleformPlayer
// objects): play a movie, ask whether it has stopped, drive it through its
// script's variables and functions, and pause the pause-type movies for a
// console message. The Flash player comes with its subsystem; until then the
// host stands in (zScaleformStandIn.cpp): the dialogue movie is a box drawn with
// the console's ROM font and answered from the pads, and no other movie exists.
#pragma once

#include <cstdint>

class zScaleform
{
public:
    virtual ~zScaleform() = default;

    // The pads and pointers that drive the movie (TRCMsgBox::InputType bits).
    virtual void SetCurrentPads(int inputType) = 0;
    // Starts the movie (counted: only the first call starts it).
    virtual void Play() = 0;
    // The movie is gone.
    virtual bool IsStopped() const = 0;
    // Sets a variable of the movie's script, as a number.
    virtual void SetASVariable(const char* name, int value) = 0;
    // Calls a function of the movie's script with string arguments.
    virtual void InvokeASFunc(const char* name, unsigned argc, const char* const* argv) = 0;

    // Pauses or resumes every pause-type movie for a console message.
    static void PauseMoviesForTRC(bool pause);
};

// The movie of the asset whose name hashes (xStrHash) to `nameHash`; null when
// the scenes hold none.
zScaleform* zScaleformFindMovie(uint32_t nameHash);
