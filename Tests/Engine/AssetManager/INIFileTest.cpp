#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Graphics/Display.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Game.h"
#include "Platform/VI/VI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A parsed text registered as "boot.ini", read through the cursor.
class INIFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_NE(Configs::Startup(), nullptr);
    }
    void TearDown() override
    {
        Configs::Shutdown();
        Domains::DynaMemMgr::Destroy();
    }

    // Loads the text as the boot strapper does: into a work-volume block,
    // parsed, then the block released.
    void Load(const std::string& text, const char* name = "boot.ini")
    {
        Domains::MemHandle* block =
            Domains::DynaMem::Acquire(int(text.size()) + 1, -1, &Configs::memCB_INIData, Domains::MEMVOL_IDX_WORK);
        ASSERT_NE(block, nullptr);
        std::memcpy(block->Data(), text.data(), text.size());
        ASSERT_NE(Configs::Manager()->AddINIFile(name, block, int(text.size())), nullptr);
        block->Unlock();
        Domains::DynaMem::Release(block);
    }

    // The value of key in section (null: "Default"), or "<none>".
    std::string Value(const char* section, const char* key)
    {
        Configs::INIAccess access;
        if (!access.FindINI("boot.ini") || (section && !access.GotoSection(section)))
            return "<no section>";
        return access.GetValue(key, "<none>");
    }
};

TEST_F(INIFileTest, LinesAreReadByTheSystemsRules)
{
    const struct
    {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"k = \"a;b\"\n", nullptr, "k", "a"},                       // cut at ';' before the quotes are seen
        {"site = http://example.com/x\n", nullptr, "site", "http:"}, // cut at the two slashes
        {"k = 1 # note\n", nullptr, "k", "1"},
        {"# k = 1\n", nullptr, "k", "<none>"},
        {"k = \" padded \"\n", nullptr, "k", " padded "},
        {"k = \"open\n", nullptr, "k", "open"},
        {"  spaced   =   out  \n", nullptr, "spaced", "out"},
        {"[  Options  ]\nLockFramerate = 2\n", "Options", "LockFramerate", "2"},
        {"[Options\nx = 1\n", "Options", "x", "1"},                     // a header runs to ']' or the line's end
        {"Key = 1\nkey = 2\n", nullptr, "key", "2"},                    // keys differing in case differ
        {"Key = 1\nkey = 2\n", nullptr, "Key", "1"},
        {"k = 1\nk = 2\n", nullptr, "k", "1"},                          // the first entry wins
        {"[A]\nx = 1\n[B]\ny = 2\n[A]\nz = 3\n", "A", "z", "3"},        // repeated headers feed one section
        {"[A]\nx = 1\n[B]\ny = 2\n[A]\nz = 3\n", "A", "x", "1"},
        {"first = 1\n[S]\nsecond = 2\n", nullptr, "first", "1"},       // lines before any header: "Default"
        {"first = 1\n[S]\nsecond = 2\n", nullptr, "second", "<none>"},
        {"[Default]\nlate = 3\n", nullptr, "late", "3"},
        {"a = 1\r\nb = 2\fc = 3\rd = 4", nullptr, "d", "4"},            // every kind of line end; the last has none
        {"= 5\nk =\nnone\nk = \"\"\n", nullptr, "k", "<none>"},          // empty key or value, no '='
        {"\n\n\nk = v", nullptr, "k", "v"},
        {"[]\nk = v\n", "", "k", "v"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Load(c.text);
        EXPECT_EQ(Value(c.section, c.key), c.value);
        Configs::Shutdown();
        Configs::Startup();
    }
}

TEST_F(INIFileTest, DefaultsHoldWhereNothingIsFound)
{
    Load("Depth = 12\n[Options]\nLockFramerate = 1\n");
    Configs::INIAccess access;
    EXPECT_FALSE(access.FindINI("missing.ini"));
    EXPECT_STREQ(access.GetValue("Depth", "dflt"), "dflt");
    EXPECT_EQ(access.GetValueInt("Depth", 7), 7);

    ASSERT_TRUE(access.FindINI("boot.ini"));
    EXPECT_EQ(access.GetValueInt("Depth", 7), 12);
    EXPECT_EQ(access.GetValueInt("Width", 7), 7);
    EXPECT_FALSE(access.GotoSection("options")) << "section names are case-sensitive";
    EXPECT_EQ(access.GetValueInt("LockFramerate", 0), 0);
    EXPECT_TRUE(access.GotoSection("Options"));
    EXPECT_EQ(access.GetValueInt("LockFramerate", 0), 1);
}

TEST_F(INIFileTest, TheFrameRateLockSetsTheRetracesOfAFrame)
{
    System::Game::LoadDefaultStartupConfig();
    const struct
    {
        const char* text; // boot.ini, or null for none
        int retraces;     // extra retraces the flip waits for
        double ntscPeriod, palPeriod; // seconds of a frame of a deterministic run
    } cases[] = {
        {nullptr, 0, 1 / 60.0, 1 / 50.0},
        {"[Options]\n", 0, 1 / 60.0, 1 / 50.0},
        {"[Options]\nLockFramerate = 60\n", 0, 1 / 60.0, 1 / 50.0},
        {"[Options]\nLockFramerate = 30\n", 1, 2 / 60.0, 2 / 50.0},
        {"[Options]\nLockFramerate = 25\n", 0, 1 / 60.0, 1 / 50.0},
        {"[Options]\nLockFramerate = 20\n", 2, 3 / 60.0, 3 / 50.0},
        {"[Options]\nLockFramerate = 15\n", 3, 4 / 60.0, 4 / 50.0},
        {"LockFramerate = 30\n", 0, 1 / 60.0, 1 / 50.0}, // not in its section
    };
    for (const auto& c : cases)
    {
        if (c.text)
            Load(c.text);
        Graphics::ReadFramerateLock();
        EXPECT_EQ(Graphics::numVSyncWaitWii, c.retraces) << (c.text ? c.text : "no file");
        VIHostSetTvFormat(VI_NTSC);
        EXPECT_DOUBLE_EQ(System::DeterministicRun::FramePeriod(), c.ntscPeriod);
        VIHostSetTvFormat(VI_PAL);
        EXPECT_DOUBLE_EQ(System::DeterministicRun::FramePeriod(), c.palPeriod);
        VIHostSetTvFormat(-1);
        Configs::Shutdown();
        Configs::Startup();
    }
    Graphics::numVSyncWaitWii = 0;
}

TEST_F(INIFileTest, TheTreeKeepsCopiesAndFilesKeepTheirNames)
{
    Load("k = first\n", "a.ini");
    Load("k = second\n", "b.ini");
    Configs::INIAccess access;
    ASSERT_TRUE(access.FindINI("a.ini"));
    EXPECT_STREQ(access.GetValue("k", nullptr), "first") << "the buffer was released after parsing";
    ASSERT_TRUE(access.FindINI("b.ini"));
    EXPECT_STREQ(access.GetValue("k", nullptr), "second");
    EXPECT_EQ(Configs::Manager()->AddINIFile("c.ini", nullptr, 4), nullptr);
}

TEST(INIFileParse, ReadsNoByteBeyondTheBuffer)
{
    // An exact-size heap buffer whose last line has no line end: reading past it
    // would be caught by AddressSanitizer.
    for (const char* text : {"k = v", "[S]", "k = \"v", "k = v //", "x"})
    {
        std::vector<char> buffer(text, text + std::strlen(text));
        Configs::INIFile file{};
        ASSERT_TRUE(file.Parse(buffer.data(), int(buffer.size())));
        file.FreeTree();
    }
}

} // namespace
