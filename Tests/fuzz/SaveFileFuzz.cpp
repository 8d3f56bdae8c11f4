// Fuzzes the save service's reading of slot files: a slot file made from the
// input is enumerated and loaded. Every request must end, and a load that
// reports success must have delivered the file's payload under its CRC. A
// payload that reaches past the save state's first area, the players' 'PLYE',
// is then read as the game reads that area: the costume inventory, whose worn
// costumes must stay costumes (0 to 3), and the hero's maximum hit points, all
// within the area.
//
// Input: byte 0 bit 0 pads the file to the full slot size with zeros; byte 1
// times 64 is the size the game asks to load; the rest is the file.
//
// `fuzz_SaveFile --write-seeds=DIR` writes seed inputs whose payload is a
// players' area as the game writes it into DIR and exits.
#include "Core/x/xMemMgr.h"
#include "Core/x/xSerial.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/TRC/SaveData.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Players/zPlayerInventory.h"
#include "Platform/NAND/NAND.h"
#include "Platform/OS/OS.h"
#include "Tests/fuzz/FuzzSeeds.h"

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

// The save state's areas, made once.
bool SaveState()
{
    static const bool made = [] {
        xMemInit();
        return xSerialStartup(kSaveStateAreas, g_xser_sizeinfo);
    }();
    return made;
}

// The players' area read back from a loaded payload, as the scene's load reads it.
void ReadPlayersArea(const std::vector<char>& payload)
{
    constexpr size_t kPlayersArea = 328; // 'PLYE', the first area
    if (payload.size() < kPlayersArea || !SaveState())
        return;
    std::memcpy(xSerialBuffer(), payload.data(), kPlayersArea);
    xSerial serial;
    serial.setClient(Util::FourCC("PLYE"));
    int marker = 0;
    if (!serial.Read_b1(&marker))
        return;
    zPlayerInventory inventory;
    inventory.Init();
    inventory.Load(&serial);
    float maximum = 0.0f;
    serial.Read(&maximum);
    if (serial.warned)
        __builtin_trap();
    for (int character = 0; character < zPlayerInventory::kCharacters; ++character)
    {
        const int worn = inventory.GetSelectedCostume(character);
        if (worn < 0 || worn >= zPlayerInventory::kCostumes)
            __builtin_trap();
    }
}

// Seeds: slot files whose payload is a players' area as a save writes it (a
// marker, the inventory, the hero's maximum), loaded whole.
void WriteSeeds(FuzzSeedWriter& writer)
{
    if (!SaveState())
        return writer.Fail("the save system does not start");
    const struct
    {
        const char* name;
        int character, costume;
        float maximum;
    } seeds[] = {{"players-area", 0, 0, 4.0f}, {"players-area-costumes", 3, 2, 7.5f}};
    for (const auto& seed : seeds)
    {
        std::memset(xSerialBuffer(), 0, static_cast<size_t>(xSerialBufferSize()));
        xSerial serial;
        serial.setClient(Util::FourCC("PLYE"));
        serial.Write_b1(1);
        zPlayerInventory inventory;
        inventory.Init();
        inventory.SetCostumeBought(seed.character, seed.costume);
        inventory.SetSelectedCostume(seed.character, seed.costume);
        inventory.Save(&serial);
        serial.Write(seed.maximum);

        constexpr int kLoad = 6 * 64; // the area, in the 64-byte steps of the input's byte 1
        TRC::SaveDataHeader header = TRC::EmptySaveDataHeader();
        header.empty = 0;
        header.saveDataCRC = OSCalcCRC32(xSerialBuffer(), kLoad);
        header.headerCRC = header.CalculateHeaderCRC();
        std::vector<uint8_t> input = {0, kLoad / 64};
        const auto* headerBytes = reinterpret_cast<const uint8_t*>(&header);
        input.insert(input.end(), headerBytes, headerBytes + sizeof header);
        const auto* area = reinterpret_cast<const uint8_t*>(xSerialBuffer());
        input.insert(input.end(), area, area + kLoad);
        writer.Write(seed.name, input);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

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
        ReadPlayersArea(buffer);
    }
    return 0;
}
