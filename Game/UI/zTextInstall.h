// The text system at start-up: the overlay texts and the font prototype
// behind the game's interface seam, the scene's text duties (the layout and
// font caches emptied, the text-box tags and list, the text boxes' update)
// and the state dump's "text".
#pragma once

void zTextInstall();
