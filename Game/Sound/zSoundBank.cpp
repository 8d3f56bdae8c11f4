// Sound-bank assets: each names a sound project; creating the asset loads the
// project from the media folder of the current language (or of "EN_US" when
// the language has none), and deactivating it releases the project and every
// sound reference of the bank.
#include "Core/x/xGlobals.h"
#include "Core/x/xST.h"
#include "Engine/Entities/EntityRef.h"
#include "Engine/System/Game.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/Entity.h"
#include "Game/Sound/zSoundBank.h"
#include "Game/Sound/zSoundModule.h"
#include "Platform/Disc/Disc.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The banks whose projects are loaded: the asset's id and its file name.
struct BankEntry
{
    uint64_t assetID;
    const char* name;
    char folder[8]; // the language code of the folder
};
BankEntry soundBanks[zSoundBanks::kMaxBanks];
int soundBanksCount = 0;

// ".fdp": the end of a bank's name; its project file ends in ".fev" instead.
constexpr char kBankSuffix[] = ".fdp";
constexpr size_t kSuffixLength = sizeof kBankSuffix - 1;

bool FileExists(const char* path)
{
    DVDFileInfo file;
    if (!DVDOpen(path, &file))
        return false;
    DVDClose(&file);
    return true;
}

// The bank's name after its 4-byte header, when it ends inside the blob.
const char* BankName(const World::EntityHandleBase* handle, const void* data)
{
    const long size = handle ? long(handle->blobSize) : 0;
    if (!data || size <= 4)
        return nullptr;
    const char* name = static_cast<const char*>(data) + 4;
    return std::memchr(name, 0, size_t(size - 4)) ? name : nullptr;
}

void Release(int i)
{
    const BankEntry entry = soundBanks[i];
    char project[64];
    const size_t length = std::strlen(entry.name) - kSuffixLength;
    std::snprintf(project, sizeof project, "%.*s", int(length), entry.name);
    zSoundAsset_UnregisterBank(entry.name);
    soundBanks[i] = soundBanks[--soundBanksCount];
    GlobalGetSoundModule()->FreeGroupData(project);
}

} // namespace

namespace World {

// The wrap is no older-engine object (no xBase), though its stored type sits
// below xOGEntity's: the entity keeps no type of its own, so that the walks
// over older-engine objects (the state dump's) pass it by.
xOGEntitySoundBankWrap::xOGEntitySoundBankWrap(EntityHandleBase* handle) : Entity(handle)
{
    assetID = UidOf(handle);
}

Entity* xOGEntitySoundBankWrap::Create(EntityHandleBase* handle, void* data)
{
    auto* entity = NewEntityInBlock<xOGEntitySoundBankWrap>(sizeof(xOGEntitySoundBankWrap), 16,
                                                            eMemMgrTag_Audio, handle);
    if (!entity || xglobals->NoSoundFX || System::gSysForceExit)
        return entity;
    zSoundModule& mod = *GlobalGetSoundModule();
    const char* name = BankName(handle, data);
    const size_t length = name ? std::strlen(name) : 0;
    if (!name || length <= kSuffixLength || std::strcmp(name + length - kSuffixLength, kBankSuffix) != 0)
    {
        OSReportOncePerCause("SoundBankWrap 0x%016llX: the bank's name %s does not end in \".fdp\"; no project "
                             "is loaded\n",
                             UidOf(handle), name ? OSQuoted(name).c_str() : "(none)");
        return entity;
    }
    if (soundBanksCount == zSoundBanks::kMaxBanks)
    {
        OSReportOncePerCause("SoundBankWrap: more than %d sound banks; \"%s\" and those after it are not loaded\n",
                             zSoundBanks::kMaxBanks, OSQuoted(name).c_str());
        return entity;
    }
    BankEntry& entry = soundBanks[soundBanksCount++];
    entry = {entity->assetID, name, {}};
    entity->loaded = true;
    char project[64];
    std::snprintf(project, sizeof project, "%.*s.fev", int(length - kSuffixLength), name);
    // The language's folder, else English's.
    const std::string media = mod.mediaPath;
    const char* code = xSTGetLocalizationCode();
    std::string folder = media + "/" + code + "/";
    if (!FileExists((folder + project).c_str()))
    {
        code = "EN_US";
        folder = media + "/EN_US/";
    }
    std::snprintf(entry.folder, sizeof entry.folder, "%s", code);
    if (!mod.eventSystem)
        return entity;
    mod.eventSystem->setMediaPath(folder.c_str());
    const Audio::Result r = mod.eventSystem->load(project, nullptr, nullptr);
    if (r == Audio::ERR_FILE_BAD || r == Audio::ERR_FILE_COULDNOTSEEK || r == Audio::ERR_FILE_EOF ||
        r == Audio::ERR_FILE_NOTFOUND || r == Audio::ERR_FILE_UNWANTED)
        TRC::ShowDiscError(TRC::DISC_ACCESS_OPEN, project);
    if (r != Audio::OK)
        OSReportOncePerCause("SoundBankWrap: the project %s of the bank %s cannot be loaded (%d); its sounds are "
                             "silent\n",
                             OSQuoted(project).c_str(), OSQuoted(name).c_str(), int(r));
    return entity;
}

void xOGEntitySoundBankWrap::Deactivate()
{
    if (loaded && !xglobals->NoSoundFX && !System::gSysForceExit)
    {
        for (int i = 0; i < soundBanksCount; ++i)
        {
            if (soundBanks[i].assetID == assetID)
            {
                Release(i);
                break;
            }
        }
    }
    DestroyEntityBlock(this);
}

namespace {

Util::RTTID_CreateRegistration s_soundBankCreate("SoundBankWrap", &xOGEntitySoundBankWrap::Create);

} // namespace

} // namespace World

int zSoundBanks::Count()
{
    return soundBanksCount;
}

const char* zSoundBanks::Name(int i)
{
    return i >= 0 && i < soundBanksCount ? soundBanks[i].name : nullptr;
}

const char* zSoundBanks::Folder(int i)
{
    return i >= 0 && i < soundBanksCount ? soundBanks[i].folder : nullptr;
}
