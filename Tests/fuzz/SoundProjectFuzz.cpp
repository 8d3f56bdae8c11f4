// Fuzzes the audio layer's readers and the sound references' index paths,
// over the sound module with files in memory. The first byte says what the
// rest is: 0 a project file, which is checked, loaded when accepted and walked
// (every group and event asked for, every event started and stopped); 1 a
// bank file, standing for the small test project's bank, whose events then
// load and play; 2 a physics data record, whose three sounds (bank names and
// index paths) are set up as references and played against the small project.
#include "Core/x/zSoundAsset.h"
#include "Game/Sound/zSoundModule.h"
#include "Platform/Audio/EventFile.h"
#include "Platform/Audio/HostOutput.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/Physics.h"
#include "Tests/fixtures/SoundFixture.h"
#include "Tests/fuzz/FuzzBlob.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/RecordJson.h"

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <vector>

namespace {

Fixtures::MemoryFiles s_files;

zSoundModule& Module()
{
    static zSoundModule& mod = [] () -> zSoundModule& {
        zSoundModule& m = *GlobalGetSoundModule();
        m.Startup(0);
        if (m.eventSystem)
        {
            const Audio::FileCallbacks callbacks = s_files.Callbacks();
            m.eventSystem->setFileSystem(&callbacks, -1);
        }
        Fixtures::AddProject(s_files, Fixtures::SmallProject());
        return m;
    }();
    return mod;
}

// Every event of the group and the groups below it asked for and played.
void Walk(Audio::EventGroup* group, int depth)
{
    if (!group || depth > Audio::kMaxGroupDepth + 1)
        __builtin_trap(); // a checked tree is no deeper than the layer goes
    int events = 0, groups = 0;
    group->getNumEvents(&events);
    group->getNumGroups(&groups);
    for (int e = 0; e < events; ++e)
    {
        Audio::Event* event = nullptr;
        if (group->getEventByIndex(e, Audio::EVENT_INFOONLY, &event) == Audio::OK)
        {
            int playbacks = 0;
            const char* anim = nullptr;
            event->getPropertyByIndex(Audio::EVENTPROPERTY_MAX_PLAYBACKS, &playbacks, true);
            event->getProperty("ANIM", &anim, true);
        }
        if (group->getEventByIndex(e, Audio::EVENT_DEFAULT, &event) == Audio::OK && event->start() == Audio::OK)
            event->stop(true);
    }
    for (int g = 0; g < groups; ++g)
    {
        Audio::EventGroup* sub = nullptr;
        if (group->getGroupByIndex(g, true, &sub) == Audio::OK)
            Walk(sub, depth + 1);
    }
}

void WalkProject(Audio::EventProject* project)
{
    int groups = 0;
    project->getNumGroups(&groups);
    for (int g = 0; g < groups; ++g)
    {
        Audio::EventGroup* group = nullptr;
        if (project->getGroupByIndex(g, true, &group) == Audio::OK)
            Walk(group, 1);
    }
    int16_t mix[2 * 256];
    Audio::HostRender(mix, 256);
    project->release();
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const Tools::SoundProjectSpec project = Fixtures::SmallProject();
    const auto seed = [&](const char* name, uint8_t mode, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> input{mode};
        input.insert(input.end(), bytes.begin(), bytes.end());
        writer.Write(name, input);
    };
    seed("project", 0, Tools::WriteSoundProject(project, project.name));
    seed("bank", 1, Tools::WriteSoundBank(project.banks[0], project.banks[0].name));
    const auto source = [](std::vector<int> path) {
        return nlohmann::json{{"sourceString", "OBJTs.fdp"}, {"indices", {{"entries", path}}}};
    };
    seed("physics", 2,
         Tools::WriteRecord(*Schema::FindRecordType("PhysicsDataStruct"),
                            {{"SoundsPhysics",
                              {{"SoundHit", source({0, 0})},
                               {"SoundScrape", source({0, 0x8001, 2})},
                               {"SoundRoll", source({0, 0x8002, 1})}}}}));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    // The layer's objects live in the module's own memory, outside the heap
    // the leak check scans: what only they point to is not leaked. Started
    // here, before the first input, so no input is charged with the start.
    zSoundModule& mod = Module();
    if (mod.soundMemory)
        __lsan_register_root_region(mod.soundMemory, zSoundModule::kMemorySize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zSoundModule& mod = Module();
    if (!mod.eventSystem || size < 1 || size > (1u << 20))
        return 0;
    const std::vector<uint8_t> body(data + 1, data + size);
    switch (data[0] % 3)
    {
    case 0:
    {
        FuzzBlob copy(body.data(), body.size());
        const bool accepted = Audio::CheckProjectFile(reinterpret_cast<const uint8_t*>(copy.data), copy.size) == nullptr;
        s_files.files["FUZZs.fev"] = body;
        Audio::EventProject* project = nullptr;
        const Audio::Result r = mod.eventSystem->load("FUZZs.fev", nullptr, &project);
        if (r == Audio::OK && project)
            WalkProject(project);
        else if (r == Audio::OK || (accepted && r == Audio::ERR_FORMAT))
            __builtin_trap(); // the load and the check agree
        break;
    }
    case 1:
    {
        const std::vector<uint8_t> good = s_files.files["OBJTs.bnk"];
        s_files.files["OBJTs.bnk"] = body;
        Audio::EventProject* project = nullptr;
        if (mod.eventSystem->load("OBJTs.fev", nullptr, &project) == Audio::OK && project)
            WalkProject(project);
        s_files.files["OBJTs.bnk"] = good;
        break;
    }
    default:
    {
        FuzzBlob stored(body.data(), body.size());
        const Schema::RecordType* type = Schema::FindRecordType("PhysicsDataStruct");
        char* blob = stored.data;
        if (!type || !Schema::CheckAndFix(*type, blob, stored.end(), blob, nullptr))
            break;
        Audio::EventProject* project = nullptr;
        mod.eventSystem->load("OBJTs.fev", nullptr, &project);
        const auto& record = *reinterpret_cast<Sext::PhysicsDataStruct*>(blob);
        for (const Sext::SoundBankSource* source :
             {&record.SoundsPhysics.SoundHit, &record.SoundsPhysics.SoundScrape, &record.SoundsPhysics.SoundRoll})
        {
            zSoundAssetMultiple sound;
            if (sound.Init(*source))
            {
                sound.Play(1, nullptr, 0xFFFFFFFFu);
                sound.KeyOff(1);
                sound.StopAll();
            }
            zSoundAsset_Unregister(&sound);
        }
        // Freed through the module, as the game frees a project, so that its
        // streams waiting for data leave the module's list with it.
        if (project)
            mod.FreeGroupData("OBJTs");
        break;
    }
    }
    return 0;
}
