// Sound-bank assets (entity type 36): a 4-byte header the loader does not
// read, then the bank's file name ("OBJTs.fdp"), which is also the bank name
// the sound references carry. The asset's entity loads the project named by
// it and releases it again.
#pragma once

#include "Engine/World/Entity.h"

#include <cstdint>

namespace World {

class xOGEntitySoundBankWrap final : public Entity
{
public:
    explicit xOGEntitySoundBankWrap(EntityHandleBase* handle);

    static Entity* Create(EntityHandleBase* handle, void* data);
    void Deactivate() override;

    uint64_t assetID = 0;
    bool loaded = false; // it holds an entry of the bank table
};

} // namespace World

// The table of banks whose projects are loaded.
struct zSoundBanks
{
    static constexpr int kMaxBanks = 64;
    static int Count();
    static const char* Name(int i);
    // The language folder its project was looked for in ("EN_US" when the
    // language has none).
    static const char* Folder(int i);
};
