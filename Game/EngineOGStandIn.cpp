// The older engine's module, standing in for the game frame until it exists: at
// start-up the memory levels, the scene packs and the save state; then it reads
// "qx09.ini" from the game root and, when the file names a boot scene ("BOOT",
// cut at its first dot and lower-cased: the scene's path, whose last four
// characters are its id), starts that scene through the scene store (its packs
// over the frames, then its set-up and the scene-start events) and updates it
// every frame with the older engine's frame time (the measured step clamped to
// [0.00001, 0.1] s). There are no front-end screens, no players and no pause yet.
#include "Core/x/xEvent.h"
#include "Core/x/xIni.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/AssetManager/FileLoaders.h"
#include "Engine/AssetManager/INIFile.h"
#include "Engine/System/Globals.h"
#include "Engine/System/Module.h"
#include "Game/zGlobals.h"
#include "Game/zSaveLoad.h"
#include "Game/zScene.h"
#include "Game/zSceneDependency.h"
#include "Game/zSceneSteps.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace EngineOG {

class zMainOGModule : public System::Module
{
public:
    // The stage words of the older engine's module; this stand-in acts on its
    // stage-2 start-up, shut-down and update.
    zMainOGModule()
    {
        events.stage[0] = EB_STARTUP;
        events.stage[2] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_END | EB_FIRST_UPDATE | EB_UPDATE | EB_RENDER_STARTUP |
                          EB_RENDER_SHUTDOWN;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "TRCModule", EB_UPDATE},
            {System::PRIORITY_BEFORE, "CinematicModule", EB_UPDATE},
            {System::PRIORITY_AFTER, "Memory::AllocModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }

    void Startup(int stage) override
    {
        if (stage != 2)
            return;
        xMemInit();
        xSTStartup();
        xSerialStartup(kSaveStateAreas, g_xser_sizeinfo);
        // No front end chooses a save slot yet: the game plays on slot 1.
        globals.autoSaveSlot = 1;
        state_ = READ_INI;
        OSReport("qx: the game frame is not built yet: a stand-in starts the boot scene of qx09.ini and updates it; "
                 "there are no front-end screens (the game saves to slot 1), no players and no pause\n");
        zSceneReportMissingSteps();
    }

    void Shutdown(int stage) override
    {
        if (stage != 2)
            return;
        Loader::SettleMediaFile(&file_);
        if (Domains::MemHandle* data = reader_.GetLoaded(nullptr))
            Domains::DynaMem::Release(data);
        // The program ends without the scene's exit: the objects are gone by now
        // (their domains shut down first).
        zSceneForget();
        xSerialShutdown();
        xSTShutdown();
        state_ = IDLE;
    }

    void Update(int stage) override
    {
        if (stage != 2)
            return;
        switch (state_)
        {
        case READ_INI:
            reader_.Init(Domains::MEMVOL_IDX_WORK, &file_, &Configs::memCB_INIData, &readerError_);
            std::snprintf(reader_.fileName, sizeof reader_.fileName, "%s", "qx09.ini");
            reader_.loadStage = Loader::WholeFile::OPEN;
            state_ = READING_INI;
            break;
        case READING_INI:
            if (reader_.Update())
                ReadBootScene();
            break;
        case INIT_SCENE:
        {
            const int ready = zSceneInit(bootID_, 0, bootPath_.c_str());
            if (ready > 0)
            {
                BeginScene();
                state_ = RUN_SCENE;
            }
            else if (ready < 0)
                state_ = IDLE;
            break;
        }
        case RUN_SCENE:
            zSceneUpdate(std::clamp(Globals::dt, 0.00001f, 0.1f));
            break;
        case IDLE:
            break;
        }
    }

private:
    enum State
    {
        IDLE,
        READ_INI,
        READING_INI,
        INIT_SCENE,
        RUN_SCENE,
    };

    // The scene's set-up and, as the game frame does after it, the scene-start
    // events to every object and a whole pass of update culling.
    static void BeginScene()
    {
        zSceneSetup();
        for (const uint32_t event : {eEventSceneBegin, eEventSceneBeginLate, eEventSceneEnter})
            zEntEventAll(nullptr, 0, event, nullptr);
        if (gLevelChanged)
            zEntEventAll(nullptr, 0, eEventLevelBegin, nullptr);
        xUpdateCull_Update(xglobals->updateMgr, 100);
    }

    // The boot scene and the scene dependencies of "qx09.ini".
    void ReadBootScene()
    {
        int size = 0;
        Domains::MemHandle* data = reader_.GetLoaded(&size);
        state_ = IDLE;
        if (!data)
            return;
        std::string text(static_cast<const char*>(data->Data()), static_cast<size_t>(size));
        Domains::DynaMem::Release(data);
        xIniFile* ini = xIniParse(text.data(), static_cast<int>(text.size()));
        if (!ini)
            return;
        zSceneDependency::ParseSceneDependencies(ini);
        // The boot scene's path: the value cut at its first dot, lower-cased.
        const std::string boot = xIniGetString(ini, "BOOT", "");
        xIniFree(ini);
        bootPath_.clear();
        for (const char c : boot.substr(0, boot.find('.')))
            bootPath_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bootID_ = zScenePathToID(bootPath_.c_str());
        if (bootID_)
            state_ = INIT_SCENE;
    }

    State state_ = IDLE;
    IO::MediaFile file_;
    Loader::WholeFile reader_;
    Loader::DrudgeLoadErrorCB readerError_;
    std::string bootPath_;
    uint32_t bootID_ = 0;
};

zMainOGModule s_zMainOGModule;
System::ModuleRegistrator s_zMainOGRegistrator(&s_zMainOGModule, "EngineOGModule");

} // namespace EngineOG
