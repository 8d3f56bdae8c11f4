// Fuzzes the save service's reading of slot files: a slot file made from the
// input is enumerated and loaded. Every request must end, and a load that
// reports success must have delivered the file's payload under its CRC.
//
// Input: byte 0 bit 0 pads the file to the full slot size with zeros; byte 1
// times 64 is the size the game asks to load; the rest is the file.
#include "Engine/TRC/MsgBox.h"
#include "Engine/TRC/SaveData.h"
#include "Engine/TRC/TRCModule.h"
#include "Platform/NAND/NAND.h"
#include "Platform/OS/OS.h"

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int g_result = -1;

// Steps the service until it is idle; a request that does not end is a fault.
void RunToEnd()
{
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    for (int step = 0; step < 200 && service.IsSaveSystemBusy(); ++step)
    {
        NANDHostWaitIdle();
        service.Update();
    }
    if (service.IsSaveSystemBusy())
        __builtin_trap();
}

// The save directory of the run, removed with its files at exit.
struct FuzzSaveDir
{
    FuzzSaveDir()
    {
        path = (std::filesystem::temp_directory_path() / "qx-savefuzz-XXXXXX").string();
        if (!mkdtemp(path.data()))
            __builtin_trap();
        OSSetReportSink([](const char*, void*) {}, nullptr);
        NANDHostSetSaveDir(path.c_str());
        TRC::trcModule.saveLoad.Startup();
    }
    ~FuzzSaveDir()
    {
        NANDHostWaitIdle();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& SaveDir()
{
    static const FuzzSaveDir dir;
    return dir.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string& dir = SaveDir();
    const bool pad = data[0] & 1;
    const int loadSize = data[1] * 64;
    std::vector<unsigned char> file(data + 2, data + size);
    if (pad && file.size() < static_cast<size_t>(TRC::SaveData::kFileSize))
        file.resize(TRC::SaveData::kFileSize, 0);
    std::ofstream(dir + "/default1.sav", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    TRC::MsgBoxManager::Instance() = TRC::MsgBoxManager();
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    service.EnumerateFiles(nullptr);
    RunToEnd();

    g_result = -1;
    std::vector<char> buffer(static_cast<size_t>(loadSize));
    service.LoadData(1, buffer.data(), loadSize, [](int result) { g_result = result; });
    RunToEnd();
    if (g_result == TRC::SAVELOAD_DONE)
    {
        TRC::SaveDataHeader header;
        if (file.size() < sizeof header + static_cast<size_t>(loadSize))
            __builtin_trap();
        std::memcpy(&header, file.data(), sizeof header);
        if ((loadSize > 0 && std::memcmp(buffer.data(), file.data() + sizeof header, static_cast<size_t>(loadSize)) != 0) ||
            OSCalcCRC32(buffer.data(), static_cast<uint32_t>(loadSize)) != header.saveDataCRC)
            __builtin_trap();
    }
    return 0;
}
