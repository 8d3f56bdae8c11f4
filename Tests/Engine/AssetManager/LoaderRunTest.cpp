// Boot to first domain, end to end: the boot strapper reads boot.ini and the
// directory, the coordinator turns "FirstDomain" into a load set, the domain
// loads its parcels per language through the media handler's thread, and its
// blobs are registered, fixed and activated.
#include "Engine/AssetManager/BootStrapper.h"
#include "Engine/AssetManager/LoadStream.h"
#include "Engine/AssetManager/MSTQuery.h"
#include "Engine/System/Module.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/DiscError.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using Fixtures::EngineRun;
using Overseer::enLSetStat;

// Records the first load set's status once per frame between the domain
// manager's update and the coordinator's, and at the coordinator's first
// update: the coordinator's own steps and the domains' reports both show.
class LoadSetProbe : public System::Module
{
public:
    // The probe is registered for the whole test program, so it starts switched off. A test that
    // wants it sets `enabled`, and LoaderRun::TearDown clears it again.
    LoadSetProbe()
    {
        events.stage[0] = EB_FIRST_UPDATE | EB_UPDATE;
        enabled = false;
    }

    // The relations fix the moment of each look. At the first update the probe runs after the
    // coordinator and sees the set just made. On later frames it runs between the domain manager
    // and the coordinator, so a status the domains have reported is seen before the coordinator
    // moves on from it.
    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "CoordinatorModule", EB_FIRST_UPDATE},
            {System::PRIORITY_AFTER, "DomainModule", EB_UPDATE},
            {System::PRIORITY_BEFORE, "CoordinatorModule", EB_UPDATE},
        };
        return Relations(kRelations, count);
    }

    void FirstUpdate(int) override { Record(); }
    void Update(int) override { Record(); }

    void Record()
    {
        // There may be no coordinator or no load set yet, and then nothing is recorded. A status
        // is added only when it differs from the last one, so frames showing QUEUED, QUEUED,
        // PENDING leave two entries. The test can thus compare the states without knowing how many
        // frames each lasts.
        Overseer::Coordinator* coordinator = Overseer::GetCoordinator();
        const Overseer::LoadSet* set = coordinator ? coordinator->loadSetList.Front() : nullptr;
        if (set && (seen.empty() || seen.back() != set->status))
            seen.push_back(set->status);
    }

    // Kept from one run of the engine to the next, so a test clears it before it starts.
    std::vector<enLSetStat> seen;
};

// The registrator below takes the probe's address while statics are set up, so the probe is
// defined first and lives as long as the program.
LoadSetProbe s_probe;
System::ModuleRegistrator s_probeRegistrator(&s_probe, "Test::LoadSetProbe");

// Takes the pack file away in the frame in which its stream learns where the
// parcel lies: after the query's answer and before the stream opens the file.
// The engine leaves the order of the two modules' updates open, and the stream
// may open the file in the very frame of the answer.
class PackRemover : public System::Module
{
public:
    // Off by default like the probe. It deletes a file on the host, so it acts only while a test
    // has enabled it and given it a path.
    PackRemover()
    {
        events.stage[0] = EB_UPDATE;
        enabled = false;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "MSTQueryModule", EB_UPDATE},
            {System::PRIORITY_BEFORE, "LSPoolModule", EB_UPDATE},
        };
        return Relations(kRelations, count);
    }

    void Update(int) override
    {
        const Loader::LoadStream* stream = Loader::lsPoolModule->streamList.Front();
        // Looking at the first stream is enough for a root with a single parcel. The stage says
        // that opening the file is the stream's next step. The path doubles as the switch: it is
        // cleared after the removal, so that happens once, and the test reads the empty path as
        // proof that it took place.
        if (!pack.empty() && stream && stream->worker.connectInfo.stage == Loader::ConnectInfo::STAGE_PF_FILEOPEN)
        {
            std::filesystem::remove(pack);
            pack.clear();
        }
    }

    std::filesystem::path pack; // removed when its stream is about to open it; then empty
};

PackRemover s_packRemover;
System::ModuleRegistrator s_packRemoverRegistrator(&s_packRemover, "Test::PackRemover");

// One pack, one domain with a plain parcel of three blobs.
Tools::Json OneDomain(bool firstDomain = true)
{
    Tools::Json root = Tools::Json::parse(R"({
      "packs": [ { "path": "packs/l1.pak", "domains": [ { "name": "level01", "parcels": [
        { "kind": "P", "blobs": [
          { "uid": 1, "text": "one", "flags": 1 },
          { "uid": 2, "text": "two" },
          { "uid": 3, "zeros": 5000 } ] } ] } ] } ]
    })");
    // The name is given as "Level01" while the pack has "level01", so each test that boots from
    // this root also needs names to match whatever their case. Without a first domain the boot
    // settings are an empty object.
    root["bootIni"] = firstDomain ? Tools::Json{{"FirstDomain", "Level01"}} : Tools::Json::object();
    return root;
}

class LoaderRun : public EngineRun
{
protected:
    // Runs even when an ASSERT has ended the test early, so neither module stays active, nor the
    // path set, when the next test starts its engine.
    void TearDown() override
    {
        s_probe.enabled = false;
        s_packRemover.enabled = false;
        s_packRemover.pack.clear();
        EngineRun::TearDown();
    }
};

TEST_F(LoaderRun, FirstDomainBecomesALoadSetThatRunsThroughItsStates)
{
    Install(Build(OneDomain()));
    s_probe.seen.clear();
    // Enabled before Start() so that the coordinator's first update, where the set is still
    // queued, is not missed.
    s_probe.enabled = true;
    Start();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    EXPECT_FALSE(Loader::bootStrapModule->bootStrapper->bootStrapFailure);
    EXPECT_EQ(s_probe.seen, (std::vector<enLSetStat>{Overseer::LSTAT_QUEUED, Overseer::LSTAT_PENDING,
                                                      Overseer::LSTAT_GREENLIGHT, Overseer::LSTAT_PREPARING,
                                                      Overseer::LSTAT_STANDBY}));
    EXPECT_TRUE(Overseer::allowTestWorldToRun);

    Domains::Domain* domain = FindDomain("level01");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->domStatus, Domains::Domain::ACTIVE);
    EXPECT_EQ(FirstLoadSet()->GetDomain(0), domain);
    EXPECT_EQ(domain->GetAssetCount(), 3);
    EXPECT_EQ(BlobText(1), "one");
    EXPECT_EQ(BlobText(2), "two");
    EXPECT_EQ(Handle(3)->blobSize, 5000);
    // The mask has one bit for each domain that holds the blob. The single domain here has bit
    // 0x4, and a second one loaded beside it gets 0x8.
    EXPECT_EQ(Handle(1)->domRefMaskList, 0x0004);
    EXPECT_TRUE(Reports().find("skipped") == std::string::npos) << Reports();
}

TEST_F(LoaderRun, WithoutFirstDomainNoLoadSetIsMade)
{
    Install(Build(OneDomain(false)));
    Start();
    // There is no event to wait for, so a fixed number of frames gives a load the time to show
    // itself.
    Steps(300);
    EXPECT_EQ(FirstLoadSet(), nullptr);
    EXPECT_TRUE(Domains::GetDomainMgr()->domainList.Empty());
}

TEST_F(LoaderRun, ABootIniWithoutAUsableFirstDomainSaysWhyNothingLoads)
{
    // boot.ini as careless hands write it; the writer makes none of these.
    const struct
    {
        const char* name;
        // The text goes into the file byte for byte. In the byte-order mark case the literal is
        // split before "FirstDomain" because a hex escape takes in all the hex digits after it,
        // and the F would become part of \xBF.
        std::string text;
        std::vector<std::string> reports;
    } cases[] = {
        {"an empty value", "FirstDomain=\n", {"boot.ini: the key \"FirstDomain\" has no value"}},
        {"an empty quoted value", "FirstDomain = \"\"\n", {"boot.ini: the key \"FirstDomain\" has no value"}},
        {"no '='", "FirstDomain level01\n", {"boot.ini: the line \"FirstDomain level01\" has no '='"}},
        {"no key", "= level01\n", {"boot.ini: a line has no key before its '='"}},
        {"a header without ']' above it",
         "[Options\nFirstDomain=level01\n",
         {"boot.ini: the section header \"[Options\" has no ']'",
          "boot.ini gives FirstDomain in section [Options], not before the first section header"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" "FirstDomain=level01\n",
         {"boot.ini: the file begins with a UTF-8 byte-order mark"}},
        {"no FirstDomain at all", "[Options]\nLockFramerate=1\n", {}},
    };
    // Built once, because the cases differ only in boot.ini. Each case then puts its own text over
    // that file.
    const Tools::GameRoot files = Build(OneDomain(false));
    int rootNumber = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reports.clear();
        root = "/ini" + std::to_string(++rootNumber); // a drive of its own for each case
        Install(files);
        // Has to come after Install, so that this text replaces the built boot.ini, and before
        // Start(), which reads it.
        drive.AddFile(root + "/boot.ini", Tools::Bytes(c.text.begin(), c.text.end()));
        Start();
        Steps(100);
        EXPECT_EQ(FirstLoadSet(), nullptr);
        for (const std::string& report : c.reports)
            EXPECT_NE(Reports().find(report), std::string::npos) << Reports();
        // Either the first section has no FirstDomain, or it stands in another one.
        const bool named = Reports().find("boot.ini names no FirstDomain; nothing is loaded") != std::string::npos;
        // Exactly one of the two closing messages may appear. The header without its ']' still
        // opens the section, so FirstDomain is found inside [Options] and the second message is
        // given. The other cases leave no usable FirstDomain ahead of the sections and get the
        // first message.
        const bool elsewhere = Reports().find("not before the first section header; nothing is loaded") !=
                               std::string::npos;
        EXPECT_TRUE(named != elsewhere) << Reports();
        Stop();
    }
}

TEST_F(LoaderRun, MissingBootFilesAreReportedAndTheRunGoesOnWithNothingLoaded)
{
    Start(); // the drive holds no file at all
    Steps(100);
    EXPECT_NE(Reports().find("'boot.ini' could not be read from the game root '/game': file not found"),
              std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("'domainUID.dir' could not be read"), std::string::npos) << Reports();
    EXPECT_TRUE(Loader::bootStrapModule->bootStrapper->bootStrapFailure);
    EXPECT_EQ(FirstLoadSet(), nullptr);
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
}

TEST_F(LoaderRun, RequestingALoadedDomainAgainGivesItBackWithoutLoadingIt)
{
    Install(Build(OneDomain()));
    Start();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    Domains::Domain* domain = FindDomain("level01");
    // The drive's count of reads before the second request. If it is unchanged 200 frames later,
    // no file was read again.
    const int reads = drive.ReadCount();

    // Asked for in capitals to show that the name still finds the loaded domain. The same pointer
    // must come back, not a second domain.
    EXPECT_EQ(Domains::GetDomainMgr()->DomainRequest("LEVEL01", nullptr, 0), domain);
    Steps(200);
    EXPECT_EQ(drive.ReadCount(), reads);
    EXPECT_EQ(domain->domStatus, Domains::Domain::ACTIVE);
    EXPECT_EQ(domain->GetAssetCount(), 3);
    // An empty queue shows that the request left no work behind for the domain to do later.
    EXPECT_TRUE(domain->domainPriv->activityQueue.Empty());
}

TEST_F(LoaderRun, LanguagesLoadFromNeutralToFullAndTheMostSpecificCopyWins)
{
    // The low 10 bits of a language ID are its primary language, so 0x409 gives 9. The run set to
    // 0x409 therefore takes parcels of language 0, then 9, then 0x409. 0x809 has the primary
    // language 9 as well but is another full ID, so its parcel stays out. Blob 1 is in all three
    // loaded languages, which shows which copy wins.
    Install(Build(Tools::Json::parse(R"({
      "bootIni": { "FirstDomain": "level01" },
      "packs": [ { "path": "l1.pak", "domains": [ { "name": "level01", "parcels": [
        { "kind": "P", "lang": 0, "blobs": [ { "uid": 1, "text": "neutral" }, { "uid": 2, "text": "only neutral" } ] },
        { "kind": "P", "lang": 9, "blobs": [ { "uid": 1, "text": "primary" }, { "uid": 3, "text": "only primary" } ] },
        { "kind": "P", "lang": "0x409", "blobs": [ { "uid": 1, "text": "full" } ] },
        { "kind": "P", "lang": "0x809", "blobs": [ { "uid": 4, "text": "another language" } ] },
        { "kind": "PFST", "lang": 9, "blobs": [ { "uid": 5, "text": "fast" } ] },
        { "kind": "PTEX", "lang": "0x409", "userKey": 1, "blobs": [ { "uid": 6, "text": "texture" } ] },
        { "kind": "PTEX", "lang": 0, "userKey": 2, "blobs": [ { "uid": 7, "text": "no such key" } ] } ] } ] } ]
    })")));
    Start();
    Overseer::GetCoordinator()->langID = 0x0409; // before the first update makes the set
    ASSERT_TRUE(StepUntil(Standby)) << Reports();

    struct Case
    {
        uint64_t uid;
        const char* text;
        uint16_t lang;
    };
    const Case cases[] = {
        {1, "full", 0x0409}, {2, "only neutral", 0}, {3, "only primary", 9}, {5, "fast", 9}, {6, "texture", 0x0409},
    };
    for (const Case& c : cases)
    {
        // Ends the test on a missing handle, since the lines below read through it.
        ASSERT_NE(Handle(c.uid), nullptr) << c.uid;
        EXPECT_EQ(BlobText(c.uid), c.text);
        EXPECT_EQ(Handle(c.uid)->langID, c.lang) << c.uid;
    }
    EXPECT_EQ(Handle(4), nullptr) << "another language is not loaded";
    EXPECT_EQ(Handle(7), nullptr) << "only user keys 0 and 1 of textures are asked for";
    // Blobs 1, 2, 3, 5 and 6. Blob 1 counts once although three of the loaded parcels hold a copy.
    EXPECT_EQ(FindDomain("level01")->GetAssetCount(), 5);
    EXPECT_EQ(FindDomain("level01")->domainPriv->currLangID, 0x0409);

    // The fast-memory blob lives outside the main volume.
    const World::EntityHandleBase* fast = Handle(5);
    EXPECT_TRUE(fast->blobFlags & Domains::Blobloid::BLOB_FLAG_CUSTOM_ALLOC);
    const Domains::MemVolume* main = Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_MAIN);
    const auto* data = static_cast<const char*>(fast->BlobData());
    // The pool covers the addresses from memPoolRaw up to, but not including, memPoolRaw +
    // rawSize, so the data must lie below its start or at or past its end.
    EXPECT_TRUE(data < main->memPoolRaw || data >= main->memPoolRaw + main->rawSize);
    EXPECT_FALSE(Handle(1)->blobFlags & Domains::Blobloid::BLOB_FLAG_CUSTOM_ALLOC);
}

TEST_F(LoaderRun, ElementsAreCutInOrderAndEachTableOfContentsDescribesTheDataOfItsRank)
{
    // The empty "hex" values hold the places of blobs 1 and 3 until their texts are filled in
    // below. Blob 2 has no content at all, and the discarded slice stands between the two slices
    // of blobs.
    Tools::Json description = Tools::Json::parse(R"({
      "bootIni": { "FirstDomain": "level01" },
      "packs": [ { "path": "l1.pak", "domains": [ { "name": "level01", "parcels": [
        { "kind": "P", "slices": [
          { "blobs": [ { "uid": 1, "hex": "" }, { "uid": 2 }, { "uid": 3, "hex": "" } ] },
          { "discard": 100 },
          { "blobs": [ { "uid": 4, "text": "second data" }, { "uid": 5, "text": "slice" } ] } ] } ] } ] } ]
    })");
    const std::string first(96, 'a');
    const std::string third(32, 'c');
    auto& blobs = description["packs"][0]["domains"][0]["parcels"][0]["slices"][0]["blobs"];
    // The text replaces the placeholder, and "hex" is then erased so that the description gives
    // the blob a single source of content.
    blobs[0]["text"] = first;
    blobs[0].erase("hex");
    blobs[2]["text"] = third;
    blobs[2].erase("hex");
    Install(Build(description));
    Start();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();

    EXPECT_EQ(BlobText(1), first);
    EXPECT_EQ(Handle(2)->blobSize, 0);
    EXPECT_EQ(Handle(2)->BlobData(), nullptr) << "an element of 0 bytes gives a blob without data";
    EXPECT_EQ(BlobText(3), third);
    // The empty second element takes no room, so the third begins where the first ends: 96 + 0 =
    // 96.
    EXPECT_EQ(static_cast<const char*>(Handle(3)->BlobData()) - static_cast<const char*>(Handle(1)->BlobData()), 96)
        << "the third element starts 96 bytes into the slice";
    // These two come from the second slice of blobs. The right texts show that its table of
    // contents was matched with the second data slice and that the discarded slice between them
    // was not counted.
    EXPECT_EQ(BlobText(4), "second data");
    EXPECT_EQ(BlobText(5), "slice");
    EXPECT_EQ(FindDomain("level01")->GetAssetCount(), 5);
}

TEST_F(LoaderRun, AFailedOrShortParcelReadSkipsTheParcelAndReleasesItsMemory)
{
    // Reads: boot.ini, the directory, the pack's header, its master table, the
    // domain's table, then the parcel.
    constexpr int kParcelRead = 5;
    // The first result is an error code, the second a read that ends early. 2048 bytes cannot be
    // the whole parcel, since blob 3 alone has 5000.
    for (const int32_t result : {int32_t(DVD_RESULT_FATAL_ERROR), int32_t(2048)})
    {
        reports.clear();
        Install(Build(OneDomain()));
        // The index is relative to the reads already counted, so it still hits the parcel in the
        // second round, when the drive has served the first one.
        drive.FailRead(drive.ReadCount() + kParcelRead, result);
        Start();
        ASSERT_TRUE(StepUntil(Standby)) << Reports();
        EXPECT_NE(Reports().find("parcel P   /0x0/0 of domain 'level01' skipped: reading the file"),
                  std::string::npos)
            << Reports();
        EXPECT_EQ(FindDomain("level01")->GetAssetCount(), 0);
        EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
        EXPECT_EQ(MainVolumeBytes(), 0) << "nothing was sliced from the partly read parcel";
        Stop();
    }
}

TEST_F(LoaderRun, AFailedSeekOfThePackFileSkipsTheParcel)
{
    Install(Build(OneDomain()));
    Start();
    // The host's seek fails only during a shut-down: begin one exactly when the
    // stream seeks to its parcel, and end it once the seek has failed.
    const auto seeking = [] {
        for (Loader::LoadStream& stream : Loader::lsPoolModule->streamList)
        {
            if (stream.worker.connectInfo.stage == Loader::ConnectInfo::STAGE_PF_FILESEEK)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(StepUntil(seeking)) << Reports();
    TRC::shutdown = true;
    const auto failed = [] {
        const Loader::LoadStream* stream = Loader::lsPoolModule->streamList.Front();
        // The list may be empty, so the stream is checked before its error flag is read.
        return stream && stream->worker.isError;
    };
    ASSERT_TRUE(StepUntil(failed));
    // Lowered before the engine steps on, so that the rest of the load runs as usual and the
    // failed seek remains the one thing that went wrong.
    TRC::shutdown = false;
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    EXPECT_NE(Reports().find("skipped: reading the file"), std::string::npos) << Reports();
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
    EXPECT_EQ(MainVolumeBytes(), 0);
}

TEST_F(LoaderRun, APackFileThatCannotBeOpenedByItsStreamSkipsTheParcel)
{
    // Host files: the pack goes away once its tables are in, just before the
    // stream opens it for the parcel.
    Disc::SetDrive(nullptr);
    Fixtures::TempDir dir;
    Build(OneDomain()).WriteTo(dir.path);
    root = dir.path.string();
    // Has to name the file under the root the engine was given, or the removal would not touch the
    // pack that the stream opens.
    s_packRemover.pack = dir.path / "packs/l1.pak";
    s_packRemover.enabled = true;
    Start();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    // Without this check a run in which the pack was never removed would be harder to tell from
    // one in which its stream opened it too early.
    EXPECT_TRUE(s_packRemover.pack.empty()) << "the pack was taken away before its stream opened it";
    EXPECT_NE(Reports().find("parcel P   /0x0/0 of domain 'level01' skipped: the file cannot be opened"),
              std::string::npos)
        << Reports();
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
    EXPECT_EQ(MainVolumeBytes(), 0);
}

TEST_F(LoaderRun, UnloadingDuringTheLoadAbortsItAndEndsTheDomain)
{
    Install(Build(OneDomain()));
    Start();
    // Stop the load while a parcel is being read or sliced.
    const auto reading = [] {
        const Loader::LoadStream* stream = Loader::lsPoolModule->streamList.Front();
        return stream && stream->worker.workState == Loader::LSWorker::WORK_STATE_TRANSFER;
    };
    ASSERT_TRUE(StepUntil(reading)) << Reports();
    FirstLoadSet()->Unload();
    // The unload is spread over several frames, so the test waits until both the domain and its
    // load set are gone before it counts what is left.
    ASSERT_TRUE(StepUntil([] { return !FindDomain("level01") && !FirstLoadSet(); }));
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
    EXPECT_EQ(MainVolumeBytes(), 0);
    EXPECT_TRUE(Loader::lsPoolModule->streamList.Empty());
    EXPECT_TRUE(Loader::mstQueryModule->tableManager.tableList.Empty()) << "the pack's tables went with it";
}

TEST_F(LoaderRun, TheSameUidInTwoPacksIsOneBlobUntilBothDomainsUnload)
{
    Install(Build(Tools::Json::parse(R"({
      "packs": [
        { "path": "a.pak", "domains": [ { "name": "a", "parcels": [
          { "blobs": [ { "uid": 1, "text": "shared from a" }, { "uid": 2, "text": "a" } ] } ] } ] },
        { "path": "b.pak", "domains": [ { "name": "b", "parcels": [
          { "blobs": [ { "uid": 1, "text": "shared from b" }, { "uid": 3, "text": "b" } ] } ] } ] } ]
    })")));
    Start();
    // This root names no first domain, so the coordinator makes no set of its own and the test
    // fills one by hand. Both domains are added before StartLoad, so the set stands by when the
    // two have loaded.
    Overseer::LoadSet* set = Overseer::GetCoordinator()->GetNewLoadSet();
    ASSERT_TRUE(set->AddDomain("A", 0) && set->AddDomain("B", 0));
    set->StartLoad();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    // The packs hold four blobs, but uid 1 is in both and has one handle.
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 3);
    // 0x0004 for one domain and 0x0008 for the other, together 0x000C: the blob is held by both.
    EXPECT_EQ(Handle(1)->domRefMaskList, 0x000C);
    const std::string kept = BlobText(1); // whichever domain loaded it first

    Domains::UnloadDomain("a");
    ASSERT_TRUE(StepUntil([] { return !FindDomain("a"); }));
    ASSERT_NE(Handle(1), nullptr);
    EXPECT_EQ(BlobText(1), kept);
    // Unloading "a" takes its bit away, 0x000C without 0x0004, and the blob stays because "b"
    // still holds it. Blob 2 had "a" as its only holder and is gone.
    EXPECT_EQ(Handle(1)->domRefMaskList, 0x0008);
    EXPECT_EQ(Handle(2), nullptr);

    // With the last holder gone the mask has no bits left, so the shared blob is freed too and the
    // main volume is empty again.
    Domains::UnloadDomain("b");
    ASSERT_TRUE(StepUntil([] { return !FindDomain("b"); }));
    EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
    EXPECT_EQ(MainVolumeBytes(), 0);
}

TEST_F(LoaderRun, TheStateDumpListsTheDomainsAndTheirHandles)
{
    Install(Build(OneDomain()));
    Start();
    ASSERT_TRUE(StepUntil(Standby)) << Reports();
    const std::string dump = System::BuildStateDump();
    // Compared up to the key "since" and no further, so the text does not depend on the value that
    // follows. The mask 0x4 is the one the blobs of a single domain carry.
    EXPECT_NE(dump.find(R"("domains":[{"name":"level01","status":"ACTIVE","refMask":"0x4","lang":"0x0","assets":3,"since":)"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find(R"({"uid":"0x3","type":1,"typeName":"Unknown","size":5000,)"), std::string::npos) << dump;
}

} // namespace
