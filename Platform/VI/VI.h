// The console's video interface on the host: the television format.
#pragma once

enum VITVFormat
{
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

// NTSC where the user's locale names a 60 Hz television country (the United
// States, Canada, Mexico, Japan, Korea, Taiwan) or no country; PAL elsewhere.
VITVFormat VIGetTvFormat();
// Tests: answer `format` from now on (a negative value: the locale's again).
void VIHostSetTvFormat(int format);
