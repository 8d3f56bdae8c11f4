// Fuzzes the whole start of the program on a game root: boot strapper, INI
// parser, domain directory, section-table queries, load streams, parcels, blob
// registration and activation. The root is a sound one that the content tools
// write (two packs, three domains, a record, textures and language parcels),
// changed by the input; the engine reads it through the fake drive and runs
// with the deterministic clock, each frame's file work settled before the next,
// until its first load set stands by or a frame limit passes.
//
// Input: a list of changes, each of 4 bytes and then its data: byte 0 picks the
// file (modulo the root's files) and, in bits 6-7, what is done: 0 overwrite
// with the data, 1 cut the file there, 2 insert the data, 3 overwrite with the
// data's first byte repeated (a count or offset made huge or zero); bytes 1-2
// give the offset (big-endian, modulo the file's size + 1); byte 3 the data's
// length.
#include "Engine/AssetManager/Overseer.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Game.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/Disc/FakeDrive.h"
#include "Platform/OS/OS.h"
#include "Tools/Root/Description.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFrames = 240; // the sound root stands by after about 70

const char kSoundRoot[] = R"({
  "bootIni": { "FirstDomain": "Level01", "Options": { "LockFramerate": 0 } },
  "packs": [
    { "path": "packs/level01.pak", "domains": [ { "name": "level01", "parcels": [
      { "kind": "PFST", "blobs": [ { "uid": 3, "hex": "51 58 00 01", "align": 64 } ] },
      { "kind": "P", "blobs": [
        { "uid": 1, "text": "qx fuzz root" },
        { "uid": 16, "type": "Timer", "flags": 1, "record": { "Value": 2.5 } },
        { "uid": 8589934593, "text": "shared" } ] },
      { "kind": "P", "lang": "FR", "blobs": [ { "uid": 1, "text": "racine" } ] },
      { "kind": "PTEX", "userKey": 0, "blobs": [ { "uid": 32, "zeros": 512 } ] },
      { "kind": "PTEX", "userKey": 1, "blobs": [ { "uid": 33, "zeros": 256 } ] } ] } ] },
    { "path": "packs/common.pak", "sectorSize": 512, "domains": [
      { "name": "common", "parcels": [ { "kind": "P", "blobs": [
        { "uid": 8589934593, "text": "shared" }, { "uid": 8589934594, "text": "common" } ] } ] },
      { "name": "hub", "parcels": [ { "kind": "P", "blobs": [ { "uid": 12884901889, "text": "hub" } ] } ] } ] }
  ]
})";

constexpr char kRoot[] = "/fuzz";

// The sound root's files, in path order.
const std::vector<std::pair<std::string, Tools::Bytes>>& SoundRoot()
{
    static const std::vector<std::pair<std::string, Tools::Bytes>> files = [] {
        const Tools::GameRoot root = Tools::BuildGameRoot(Tools::Json::parse(kSoundRoot), Tools::BuildContext{});
        return std::vector<std::pair<std::string, Tools::Bytes>>(root.Files().begin(), root.Files().end());
    }();
    return files;
}

void Change(const uint8_t*& data, const uint8_t* end, std::vector<Tools::Bytes>& files)
{
    Tools::Bytes& file = files[data[0] % files.size()];
    const int kind = data[0] >> 6;
    const size_t offset = ((size_t(data[1]) << 8) | data[2]) % (file.size() + 1);
    const size_t length = std::min<size_t>(data[3], size_t(end - data - 4));
    const uint8_t* bytes = data + 4;
    data += 4 + length;
    switch (kind)
    {
    case 0:
        std::copy(bytes, bytes + std::min(length, file.size() - offset), file.begin() + long(offset));
        break;
    case 1:
        file.resize(offset);
        break;
    case 2:
        file.insert(file.begin() + long(offset), bytes, bytes + length);
        break;
    default:
        std::fill_n(file.begin() + long(offset), std::min(length, file.size() - offset), length ? bytes[0] : 0xFF);
        break;
    }
}

bool LoadSetStandsBy()
{
    Overseer::Coordinator* coordinator = Overseer::GetCoordinator();
    const Overseer::LoadSet* set = coordinator ? coordinator->loadSetList.Front() : nullptr;
    return set && set->status == Overseer::LSTAT_STANDBY;
}

struct Once
{
    Once()
    {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        System::DeterministicRun::Begin();
        SoundRoot();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Once once;
    std::vector<Tools::Bytes> files;
    for (const auto& [path, bytes] : SoundRoot())
        files.push_back(bytes);
    for (const uint8_t* end = data + size; end - data >= 4;)
        Change(data, end, files);

    Disc::FakeDrive drive;
    for (size_t i = 0; i < files.size(); ++i)
        drive.AddFile(std::string(kRoot) + "/" + SoundRoot()[i].first, files[i]);
    Disc::SetDrive(&drive);
    TRC::ClearShutdown();
    TRC::SetDiscErrorScreen(nullptr);

    StartupConfig* config = System::Game::LoadDefaultStartupConfig();
    config->io.mediaIO.contentRoot = kRoot;
    {
        System::Game game;
        game.Startup();
        for (int frame = 0; frame < kMaxFrames && !LoadSetStandsBy(); ++frame)
        {
            System::DeterministicRun::FrameBoundary();
            game.Step();
        }
        game.Shutdown();
    }
    Disc::SetDrive(nullptr);
    return 0;
}
