// Fuzzes movie blobs: the input, in heap memory of exactly its size, is
// registered with the movie coordinator (which checks its bounds), its movie
// file opened and read through the file opener, its textures bound and
// released again through the unload and the clean-up. A damaged blob must be
// refused; nothing may be read outside it.
#include "Engine/Scaleform/Coordinator.h"
#include "Platform/OS/OS.h"
#include "Schema/World/ScaleformAsset.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scaleform::Coordinator* coordinator = [] {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        return Scaleform::Coordinator::GetCoord();
    }();
    if (size > (1u << 20))
        return 0;
    // Exactly the blob's bytes, so that a read past its end is caught.
    std::unique_ptr<uint8_t[]> blob(new uint8_t[size ? size : 1]);
    std::memcpy(blob.get(), data, size);
    const auto* asset = reinterpret_cast<const World::ScaleformAsset*>(blob.get());
    if (!coordinator->LoadMovie(nullptr, asset, int(size)))
        return 0;
    const char* name = asset->Name();
    if (GFile* file = coordinator->pFileOpener->OpenFile(name, 0, 0))
    {
        std::vector<uint8_t> bytes(4096);
        while (file->Read(bytes.data(), int(bytes.size())) > 0)
        {
        }
        file->Release();
    }
    coordinator->LoadTextures();
    coordinator->UnloadMovie(name);
    blob.reset(); // the clean-up reads the uids copied at the unload
    coordinator->SwitchMovies();
    coordinator->CleanupMovies();
    coordinator->SwitchMovies();
    return 0;
}
