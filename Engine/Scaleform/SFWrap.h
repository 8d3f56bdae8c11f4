// What the game asks of the Flash player's movies as a whole. The Flash player
// comes with its subsystem; until then these do nothing (SFWrapStandIn.cpp).
#pragma once

namespace Scaleform {

// Makes every Flash movie take the current viewports (after a split-screen change).
void SFWrap_RefreshViewports();

} // namespace Scaleform
