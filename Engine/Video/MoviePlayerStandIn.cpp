// The movie player until the cinematics subsystem is built: a movie ends as
// soon as it starts, and says so.
#include "Engine/Video/MoviePlayer.h"

#include "Platform/OS/OS.h"

Graphics::movieEndCode PlayMovieTemp(Graphics::MovieData* movie)
{
    OSReport("Movie \"%.12s\": there is no movie player yet; the movie ends at once\n", movie->movie);
    return Graphics::eMovieEnd;
}
