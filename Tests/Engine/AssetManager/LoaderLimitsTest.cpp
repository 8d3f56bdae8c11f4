// The loader's volumes bound what it can read: the boot files share the work
// volume, a pack's header and tables the track volume. The content tools refuse
// what goes past those bounds, with the limit in the message, and the engine
// reads the largest root they accept.
#include "Engine/AssetManager/FileLoaders.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"
#include "Tools/Pack/DirectoryWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The largest n in [low, high) for which `accepted` holds, it holding for low
// and not for high.
int LargestAccepted(int low, int high, const std::function<bool(int)>& accepted)
{
    while (high - low > 1)
    {
        const int middle = low + (high - low) / 2;
        (accepted(middle) ? low : high) = middle;
    }
    return low;
}

std::string DomainName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "d%07d", i);
    return name;
}

// A root of one pack of `domains` domains, each with one blob, the first
// domain to load being the last of them.
Tools::Json RootOfOnePack(int domains, int sectorSize)
{
    using Tools::Json;
    Json list = Json::array();
    for (int i = 0; i < domains; ++i)
    {
        const Json blob = {{"uid", i + 1}, {"hex", "01"}};
        const Json parcel = {{"blobs", Json::array({blob})}};
        list.push_back(Json{{"name", DomainName(i)}, {"parcels", Json::array({parcel})}});
    }
    const Json pack = {{"path", "p.pak"}, {"sectorSize", sectorSize}, {"domains", list}};
    Json root = Json::object();
    root["bootIni"] = Json{{"FirstDomain", DomainName(domains - 1)}};
    root["packs"] = Json::array({pack});
    return root;
}

// A root whose directory lists `extra` more domains (in no pack) before the one
// that loads.
Tools::Json RootListing(int extra)
{
    Tools::Json root = RootOfOnePack(1, 2048);
    Tools::Json entries = Tools::Json::array();
    for (int i = 0; i < extra; ++i)
        entries.push_back(Tools::Json{{"domain", "x" + DomainName(i)}, {"pack", "p.pak"}});
    entries.push_back(Tools::Json{{"domain", DomainName(0)}, {"pack", "p.pak"}});
    root["directory"] = entries;
    return root;
}

// A root of one pack whose first domain's one parcel holds `blobs` one-byte blobs.
Tools::Json RootOfOneParcel(int blobs)
{
    using Tools::Json;
    Json list = Json::array();
    for (int i = 0; i < blobs; ++i)
        list.push_back(Json{{"uid", i + 1}, {"hex", "01"}});
    const Json domain = {{"name", DomainName(0)}, {"parcels", Json::array({Json{{"blobs", list}}})}};
    Json root = Json::object();
    root["bootIni"] = Json{{"FirstDomain", DomainName(0)}};
    root["packs"] = Json::array({Json{{"path", "p.pak"}, {"domains", Json::array({domain})}}});
    return root;
}

// The message of the build's refusal; empty when it builds.
std::string Refusal(const Tools::Json& description)
{
    try
    {
        Tools::BuildGameRoot(description, Tools::BuildContext{});
        return {};
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

class LoaderLimits : public Fixtures::EngineRun
{
protected:
    // The engine on the root loads its first domain, the last one listed.
    void ExpectTheFirstDomainLoads(const Tools::Json& description, const std::string& name)
    {
        Install(Build(description));
        Start();
        ASSERT_TRUE(StepUntil(Standby)) << Reports();
        Domains::Domain* domain = FindDomain(name.c_str());
        ASSERT_NE(domain, nullptr);
        EXPECT_FALSE(domain->LoadFailed()) << Reports();
        EXPECT_EQ(domain->GetAssetCount(), 1) << Reports();
        EXPECT_EQ(Reports().find("DynaMem"), std::string::npos) << Reports();
        Stop();
    }
};

TEST_F(LoaderLimits, TheLargestSectorSizeTheWriterTakesIsRead)
{
    const int largest =
        LargestAccepted(2048, 1 << 20, [](int size) { return Refusal(RootOfOnePack(3, size)).empty(); });
    const std::string refusal = Refusal(RootOfOnePack(3, 32768));
    EXPECT_NE(refusal.find("sector size 32768 is too large"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("sectors of at most " + std::to_string(largest) + " bytes"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(std::to_string(Loader::VolumeCapacity(Domains::MEMVOL_IDX_TRACK)) + "-byte track volume"),
              std::string::npos)
        << refusal;
    ExpectTheFirstDomainLoads(RootOfOnePack(3, largest), DomainName(2));
}

TEST_F(LoaderLimits, TheMostDomainsInOnePackTheWriterTakesAreRead)
{
    const int most =
        LargestAccepted(1, 2000, [](int domains) { return Refusal(RootOfOnePack(domains, 2048)).empty(); });
    EXPECT_GT(most, 100);
    const std::string refusal = Refusal(RootOfOnePack(most + 1, 2048));
    EXPECT_NE(refusal.find(std::to_string(most + 1) + " domains need"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("put fewer domains in one pack"), std::string::npos) << refusal;
    ExpectTheFirstDomainLoads(RootOfOnePack(most, 2048), DomainName(most - 1));
}

TEST_F(LoaderLimits, TheLargestDirectoryTheWriterTakesIsRead)
{
    const int most = LargestAccepted(0, 4000, [](int extra) { return Refusal(RootListing(extra)).empty(); });
    EXPECT_GT(most, 100);
    const std::string refusal = Refusal(RootListing(most + 1));
    EXPECT_NE(refusal.find("the loader cannot read the domain directory"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(std::to_string(Loader::VolumeCapacity(Domains::MEMVOL_IDX_WORK)) + "-byte work volume"),
              std::string::npos)
        << refusal;
    ExpectTheFirstDomainLoads(RootListing(most), DomainName(0));
    // The directory writer alone (no boot.ini) refuses what the volume cannot hold at all.
    std::vector<Tools::DirectoryEntry> entries(20000, Tools::DirectoryEntry{"x", "p.pak", 0});
    EXPECT_THROW(Tools::WriteDomainDirectory(entries), std::runtime_error);
}

TEST_F(LoaderLimits, AParcelOfMoreBlobsThanTheMainVolumesTablesIsRefusedWithItsCounts)
{
    // Each blob takes an entry of the main volume's allocation table; the boot
    // files and the parcel itself take a few more.
    const int entries = Domains::g_volumeProps[Domains::MEMVOL_IDX_MAIN].maxAllocs;
    const struct
    {
        int blobs;
        bool loads;
    } cases[] = {{entries / 2, true}, {entries + 100, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blobs);
        Install(Build(RootOfOneParcel(c.blobs)));
        Start();
        ASSERT_TRUE(StepUntil(Standby)) << Reports();
        const Domains::Domain* domain = FindDomain(DomainName(0).c_str());
        ASSERT_NE(domain, nullptr);
        EXPECT_EQ(domain->GetAssetCount(), c.loads ? c.blobs : 0);
        const std::string counts = "holds " + std::to_string(c.blobs) + " blobs; the main volume's tables have room for";
        EXPECT_EQ(Reports().find(counts) != std::string::npos, !c.loads) << Reports();
        EXPECT_EQ(Reports().find("are dropped"), std::string::npos) << Reports();
        Stop();
    }
}


} // namespace
