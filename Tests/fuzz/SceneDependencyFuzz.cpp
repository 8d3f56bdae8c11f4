// The "Scene Dependencies" section of the game's ini over arbitrary bytes: the
// rows are parsed, and every scene they name is entered and left for every
// other; the load lists never hold more than a scene and one dependency.
#include "Core/x/xIni.h"
#include "Game/Frame/zSceneDependency.h"
#include "Platform/OS/OS.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    std::vector<char> text(data, data + size);
    xIniFile* ini = xIniParse(text.data(), static_cast<int>(text.size()));
    if (!ini)
        return 0;
    zSceneDependency::ParseSceneDependencies(ini);
    xIniFree(ini);
    const int count = zSceneDependency::sceneDependencyCount;
    if (count < 0 || count > zSceneDependency::kMaxDependencies)
        __builtin_trap();
    for (int from = 0; from < count; ++from)
    {
        for (int to = 0; to < count; ++to)
        {
            zSceneDependency::nextSceneLoadListCount = 0;
            zSceneDependency::BuildSceneList(zSceneDependency::sceneDependencies[from].sceneID, nullptr);
            char path[128];
            while (zSceneDependency::NextSceneToLoad(path))
            {
            }
            zSceneDependency::PrepareForUnload(zSceneDependency::sceneDependencies[to].sceneID);
            while (zSceneDependency::NextSceneToUnload())
            {
            }
            if (zSceneDependency::thisSceneLoadListCount > zSceneDependency::kMaxLoadList ||
                zSceneDependency::nextSceneLoadListCount > zSceneDependency::kMaxLoadList)
                __builtin_trap();
        }
    }
    return 0;
}
