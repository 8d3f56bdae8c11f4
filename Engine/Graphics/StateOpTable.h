// Graphics::StateOpTable: the state ops of the generic shaders and the shared
// fixed-function pipe state they set up (texture bindings, coordinate
// generators, combiner stages, colour channels, lights and matrices).
#pragma once

namespace Graphics {

class StateOpTable
{
public:
    // The pipe state shared by every generic shader's draw.
    struct WiiPipeState
    {
        // Puts the pipe state and the graphics processor's fixed-function set-up
        // to their defaults; the display module does it at render start-up.
        void Init();
    };

    static WiiPipeState wiiPipeState;
};

} // namespace Graphics
