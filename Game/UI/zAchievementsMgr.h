// The achievements manager's defeat counters, which combat advances when a
// player defeats an enemy, and its award, which goes to the user interface's
// achievements (zGameUI::AwardAchievement).
#pragma once

#include <cstdint>

class xBase;

struct zAchievementsMgr
{
    uint16_t heroDefeats = 0;    // enemies defeated by the hero
    uint16_t villainDefeats = 0; // enemies defeated by the villain player

    // Awards one achievement (1 to 50); the object is not used.
    void _Award(int type, xBase* object);
};

extern zAchievementsMgr gAchievementsMgr;
