// The destructibles' calls, through the installed world objects.
#include "Game/Entities/zDestructible.h"

#include "Game/Services/zGameServices.h"

void zDestructible_Init(uint64_t uid, zDestructible*& destructible, xEnt* entity, uint32_t modelKey)
{
    g_game.destructibles->Init(uid, destructible, entity, modelKey);
}

void zDestructible_Reset(zDestructible*& destructible, xEnt* entity)
{
    g_game.destructibles->Reset(destructible, entity);
}

void zDestructible_SceneExit(zDestructible*& destructible, xEnt* entity)
{
    g_game.destructibles->SceneExit(destructible, entity);
}

void zDestructible_RegisterFX(zDestructible* destructible)
{
    g_game.destructibles->RegisterFX(destructible);
}

void zDestructible_EventCB(xBase* object, xBase* from, zDestructible* destructible, uint32_t event,
                           Sext::EventAny* params)
{
    g_game.destructibles->EventCB(object, from, destructible, event, params);
}
