// The achievements manager's defeat counters and award.
#include "Game/UI/zAchievementsMgr.h"

#include "Game/Services/zGameServices.h"

zAchievementsMgr gAchievementsMgr;

void zAchievementsMgr::_Award(int type, xBase*)
{
    g_game.ui->AwardAchievement(type);
}
