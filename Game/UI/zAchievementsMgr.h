// The achievements manager's defeat counters, which combat advances when a
// player defeats an enemy, its count of enemies shaken for collectibles, which
// the NPCs' shake advances, its count of nuggets turned unhappy, which the
// collectibles advance, and its award, which goes to the user interface's
// achievements (zGameUI::AwardAchievement).
#pragma once

#include <cstdint>

class xBase;

struct zAchievementsMgr
{
    uint16_t heroDefeats = 0;    // enemies defeated by the hero
    uint16_t villainDefeats = 0; // enemies defeated by the villain player
    uint16_t shakeProgress = 0;  // enemies the villain player shook for their collectibles
    uint16_t nuggetsTurnedUnhappy = 0; // happy nuggets the villain players turned unhappy

    // Awards one achievement (1 to 50); the object is not used.
    void _Award(int type, xBase* object);
};

extern zAchievementsMgr gAchievementsMgr;
