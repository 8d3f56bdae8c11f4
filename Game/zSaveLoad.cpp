// The save state's clients.
#include "Game/zSaveLoad.h"

#include "Engine/Util/FourCC.h"
#include "Game/zSceneIDs.h"


// The 18 sizes add up to 24004 bytes; with 62 free areas of 1024 (63488) that makes the 87492 of
// kSaveStateBufferSize. Changing a size or adding a row therefore means changing that constant
// too.
const st_SERIAL_PERCID_SIZE g_xser_sizeinfo[19] = {
    {Util::FourCC("PLYE"), 328},
    {Util::FourCC("NSID"), 124},
    {kSceneIDHub, 1024},
    {Util::FourCC("SL01"), 1024},
    {Util::FourCC("SL02"), 1024},
    {Util::FourCC("SL04"), 1024},
    {Util::FourCC("SL05"), 1024},
    {Util::FourCC("SL06"), 1024},
    {Util::FourCC("SL07"), 1024},
    {Util::FourCC("SL08"), 1024},
    {kSceneIDBoss1, 1024},
    {kSceneIDBoss2, 1024},
    {kSceneIDBoss3, 1024},
    {kSceneIDMenuStart, 2048},
    {Util::FourCC("CNTR"), 4096},
    {Util::FourCC("GLBL"), 4096},
    {Util::FourCC("ACHI"), 1024},
    {Util::FourCC("JUNK"), 1024},
    {0, 0},
};
