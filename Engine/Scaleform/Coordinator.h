// The Flash coordinator's render-side steps, as the renderer's Flash facade
// (Graphics::ScaleformInternalEntity) forwards them. The Flash player's
// coordinator implements them and installs itself; until the player is built
// the host stands in with a coordinator that has no movies and does nothing.
#pragma once

namespace Scaleform {

struct ViewNode;

class Coordinator
{
public:
    virtual ~Coordinator() = default;

    // Makes the movie definition of `name` (render side).
    virtual void InstantiateMovie(const char* name) = 0;
    // Forgets the movie `name` (render side).
    virtual void UnloadMovie(const char* name) = 0;
    // The render side of playing the movie `name` in `view`.
    virtual void GraphicsPlayMovie(ViewNode* view, const char* name) = 0;
    // Releases the movie instance of `view`.
    virtual void GraphicsStopMovie(ViewNode* view) = 0;
    // Releases the movie instances of every view that does not persist.
    virtual void GraphicsStopAllMovies() = 0;

    // The installed coordinator (the stand-in until one is installed); never null.
    static Coordinator* GetCoord();
    // Installs `coordinator`; null puts the stand-in back.
    static void SetCoord(Coordinator* coordinator);
};

} // namespace Scaleform
