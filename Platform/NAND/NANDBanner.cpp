// The save banner record.
#include "Platform/NAND/NAND.h"

#include <cstring>

// Fills a save banner from scratch and later sets its per-icon speeds; NANDInitBanner clears the
// whole record, so it comes before NANDSetIconSpeed.
void NANDInitBanner(NANDBanner* banner, uint32_t flags, const uint16_t* title, const uint16_t* subtitle)
{
    std::memset(banner, 0, sizeof *banner);
    banner->signature = NAND_BANNER_SIGNATURE;
    banner->flags = flags;
    const uint16_t* texts[2] = {title, subtitle};
    for (int t = 0; t < 2; ++t)
    {
        for (int i = 0; texts[t] && i < NAND_BANNER_COMMENT_MAX && texts[t][i]; ++i)
            banner->comment[t][i] = texts[t][i];
    }
}

void NANDSetIconSpeed(NANDBanner* banner, int icon, int speed)
{
    if (icon < 0 || icon >= NAND_BANNER_ICON_MAX)
        return;
    const int shift = icon * 2;
    const uint16_t speeds = banner->iconSpeed;
    // Two bits an icon: icon 3, speed 2 clears bits 6 and 7, then sets bit 7.
    banner->iconSpeed = static_cast<uint16_t>((speeds & ~(3u << shift)) | ((static_cast<unsigned>(speed) & 3u) << shift));
}
