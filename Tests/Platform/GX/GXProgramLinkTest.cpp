// Programs linked on the pipe's own threads and kept across runs: what they
// draw agrees with the reference, a draw waits for a program still being
// linked, a kept program links from its file in the next run, and a file that
// is damaged or not a file is refused and replaced.
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace GXTest {
namespace {

namespace fs = std::filesystem;

// The pipe links on two threads of its own and keeps its programs in a folder
// of the suite's, as a run of the program does.
class LinkedProgramTest : public PipeTest
{
protected:
    static void SetUpTestSuite()
    {
        cache_ = new Fixtures::TempDir;
        GX::HostSetProgramLinking(2, Folder());
        PipeTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        PipeTest::TearDownTestSuite();
        GX::HostSetProgramLinking(0, {});
        delete cache_;
    }

    static std::string Folder() { return (cache_->path / "programs").string(); }

    // The files kept so far.
    static std::set<std::string> KeptFiles()
    {
        std::set<std::string> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Folder(), ignored))
            files.insert(entry.path().filename().string());
        return files;
    }

    // Closes the host and opens it again: the next run of the program.
    static void NextRun()
    {
        GX::HostClose();
        ASSERT_TRUE(GX::HostOpen(nullptr, true));
        GX::ResetState();
        GX::HostReference()->ClearEdgeTies();
        ClearFrame(GXColor{0, 0, 0, 255});
    }

    // Scene `variant` of a few whose combiners differ in their code: the
    // vertex colours through a scaled, biased or subtracted stage.
    static void SetVariant(int variant)
    {
        OrthoScene();
        PassColor();
        static const struct
        {
            GXTevOp op;
            GXTevBias bias;
            GXTevScale scale;
        } kVariants[] = {
            {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1},   {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2},
            {GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2}, {GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1},
            {GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_DIVIDE_2},
        };
        const auto& v = kVariants[variant];
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevColorOp(GX_TEVSTAGE0, v.op, v.bias, v.scale, true, GX_TEVPREV);
    }
    static constexpr int kVariants = 5;

    // Draws every variant over the scene and compares each with the reference.
    static void DrawVariants(const std::string& what)
    {
        for (int v = 0; v < kVariants; ++v)
        {
            ClearFrame(GXColor{0, 0, 0, 255});
            SetVariant(v);
            DrawGrid();
            ExpectFramesAgree(what + ", variant " + std::to_string(v), 1, false);
        }
    }

    // Asks for every variant's program ahead of its draw, as a material's
    // set-up does when the material loads.
    static void PrepareVariants()
    {
        for (int v = 0; v < kVariants; ++v)
        {
            SetVariant(v);
            DescribeGridVertices();
            GX::PrepareDraw(GX_VTXFMT0);
        }
    }

    // The vertex description DrawGrid draws with.
    static void DescribeGridVertices()
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
    }

    static inline Fixtures::TempDir* cache_ = nullptr;
};

TEST_F(LinkedProgramTest, ProgramsAskedForAheadAreLinkedOnTheirThreadsAndDrawAsTheReference)
{
    const int made = GX::HostGL()->ProgramsMade();
    PrepareVariants();
    EXPECT_EQ(GX::HostGL()->ProgramsMade(), made + kVariants) << "each asked for once, linked or not yet";
    // The draws take each program as its thread finished it, waiting for it
    // where it had not.
    DrawVariants("linked on a thread");
    EXPECT_EQ(GX::HostGL()->ProgramsPending(), 0);
    EXPECT_EQ(GX::HostGL()->ProgramsMade(), made + kVariants) << "a draw makes no second program";
    if (GX::HostGL()->ProgramsFromCache() < kVariants)
    {
        EXPECT_GT(GX::HostGL()->LinkingThreads(), 0) << "a program to compile starts the threads";
    }
}

TEST_F(LinkedProgramTest, AKeptProgramLinksFromItsFileInTheNextRun)
{
    PrepareVariants();
    DrawVariants("first run");
    const std::set<std::string> kept = KeptFiles();
    ASSERT_GE(kept.size(), size_t(kVariants)) << "every program linked is kept";
    for (const std::string& name : kept)
        EXPECT_EQ(fs::path(name).extension(), ".bin") << "no temporary file is left: " << name;

    NextRun();
    PrepareVariants();
    DrawVariants("next run");
    EXPECT_GE(GX::HostGL()->ProgramsFromCache(), kVariants) << "the next run links them from their files";
    EXPECT_EQ(GX::HostGL()->LinkingThreads(), 0) << "a run whose programs are all kept starts no thread";
    EXPECT_EQ(KeptFiles(), kept) << "and keeps no other";
}

TEST_F(LinkedProgramTest, ADamagedOrStrangeFileIsRefusedAndReplacedByTheLinkedProgram)
{
    // Variant 0's program kept by a first run.
    SetVariant(0);
    DrawGrid();
    ASSERT_FALSE(KeptFiles().empty());

    struct Damage
    {
        const char* what;
        std::function<void(const std::string& file)> apply;
    };
    const auto rewrite = [](const std::string& file, const std::function<void(std::string&)>& change) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        change(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const Damage damages[] = {
        {"a byte of the binary changed", [&](const std::string& f) { rewrite(f, [](std::string& b) { b.back() ^= 0x5a; }); }},
        {"cut short", [&](const std::string& f) { rewrite(f, [](std::string& b) { b.resize(b.size() / 2); }); }},
        {"grown", [&](const std::string& f) { rewrite(f, [](std::string& b) { b += "tail"; }); }},
        {"another layout's header", [&](const std::string& f) { rewrite(f, [](std::string& b) { b[7] ^= 0x7f; }); }},
        {"empty", [&](const std::string& f) { rewrite(f, [](std::string& b) { b.clear(); }); }},
        {"a FIFO",
         [](const std::string& f) {
             fs::remove(f);
             ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
         }},
        {"a directory",
         [](const std::string& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
    };
    for (const Damage& damage : damages)
    {
        // Every kept file is damaged, variant 0's among them.
        for (const std::string& name : KeptFiles())
            damage.apply((fs::path(Folder()) / name).string());
        NextRun();
        const int fromCache = GX::HostGL()->ProgramsFromCache();
        ClearFrame(GXColor{0, 0, 0, 255});
        SetVariant(0);
        DrawGrid();
        ExpectFramesAgree(std::string(damage.what) + ": linked from its sources", 1, false);
        EXPECT_EQ(GX::HostGL()->ProgramsFromCache(), fromCache) << damage.what << ": the file is refused";
        // Replaced where it could be (a directory stays); the rest is cleared
        // for the next damage.
        for (const std::string& name : KeptFiles())
        {
            const fs::path path = fs::path(Folder()) / name;
            if (fs::is_directory(path))
                fs::remove_all(path);
            else if (!fs::is_regular_file(path))
                fs::remove(path);
        }
        NextRun();
        SetVariant(0);
        DrawGrid();
        ExpectFramesAgree(std::string(damage.what) + ": then from its new file", 1, false);
        if (!std::string(damage.what).starts_with("a directory"))
        {
            EXPECT_GT(GX::HostGL()->ProgramsFromCache(), 0) << damage.what << ": the file was written anew";
        }
    }
}

} // namespace
} // namespace GXTest
