// The widgets installed: the user-interface manager and the button mashers in
// the scene's steps, the groups' set-up and update, and the state dump's "ui".
#pragma once

void zUIInstall();
void zUIRemove();
