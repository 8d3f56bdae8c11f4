// The Flash player's movie-wide operations until the player is built: there
// are no movies to refresh.
#include "Engine/Scaleform/SFWrap.h"

namespace Scaleform {

void SFWrap_RefreshViewports() {}

} // namespace Scaleform
