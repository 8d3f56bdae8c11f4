// Full-screen movies of the level data, named by number.
#pragma once

// The name of movie `index`: "V" and the index in decimal (at most 11
// characters and the terminator).
void zFMVFileGetName(char* name, unsigned int index);
