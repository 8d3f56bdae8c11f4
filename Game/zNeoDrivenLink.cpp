// The driver/passenger tree of driven links, through the installed world
// objects (zGameDrivenLinks); their stand-in keeps no tree.
#include "Core/x/xDrivenLink.h"

#include "Game/zGameServices.h"

// Each driven-link request is passed to the object in g_game.drivenLinks, so no link state is kept
// here. That pointer is used without a check and must be set before the first call.
zNeoDrivenLink* zNeoDrivenLinkAddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3* relMat,
                                       uint32_t flags, float givenYaw, int newBone)
{
    return g_game.drivenLinks->AddChild(parent, child, relMat, flags, givenYaw, newBone);
}

World::xOGEntity* zNeoDrivenLinkDriver(const zNeoDrivenLink* link)
{
    // A null link answers null before the installed object is asked, so only a real link is ever
    // passed on.
    return link ? g_game.drivenLinks->Driver(link) : nullptr;
}

void zNeoDrivenLinkRemoveChild(World::xOGEntity* object)
{
    g_game.drivenLinks->RemoveChild(object);
}

void zNeoDrivenLinkDriveStatus(World::xOGEntity* object, bool on)
{
    g_game.drivenLinks->DriveStatus(object, on);
}

void zNeoDrivenLinkDriveReset(World::xOGEntity* object)
{
    g_game.drivenLinks->DriveReset(object);
}

void zNeoDrivenLinkMoved(World::xOGEntity* object, bool passOn)
{
    g_game.drivenLinks->Moved(object, passOn);
}
