// The POW manager (the game module 'POWM', gPOWManager): the per-scene memory
// that the POW groups' loose physics objects and their render parts come
// from, a factory of 128 KB from the scene's memory level laid out at the
// scene's prepare and forgotten at its exit, after every POW group of the
// scene has given its objects back.
#pragma once

#include "Engine/Memory/Factory.h"
#include "Game/Frame/zModule.h"

class zPOWManager : public zModule
{
public:
    static constexpr unsigned kFactoryBytes = 0x20000;
    static constexpr unsigned kFactoryPageSize = 8192;

    // The factory over 128 KB of the current memory level (tag Physics).
    void ScenePrepare() override;
    // Every POW group of the current scene gives its objects back, then the
    // factory forgets its pages (the memory goes with the scene's level).
    void SceneExit() override;

    // A zero-filled block of the factory, or null when it is full (reported
    // once a scene) or not laid out.
    static void* Alloc(unsigned size, Memory::eFactoryMemType type);
    static void Free(void* block);

    static Memory::Factory factory;

private:
    static bool s_reportedFull;
};

extern zPOWManager gPOWManager;

// The POW manager joins the game modules; the removal takes it out again.
void zPOWManager_Startup();
void zPOWManager_Remove();
