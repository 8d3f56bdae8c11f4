// Writing a game root over an old one, and the source files a description may name.
#include "Tools/Mesh/MeshImport.h"
#include "Tools/Pack/ByteWriter.h"
#include "Tools/Root/Description.h"
#include "Tools/Root/GameRoot.h"

#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every file under a folder with its bytes (links read as their target's path).
std::map<std::string, std::string> Contents(const fs::path& dir)
{
    // Keyed by path relative to the folder, so two snapshots compare equal whatever order the
    // directory iterator gives. Folders get no entry of their own: an empty one goes unseen.
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    {
        const std::string name = entry.path().lexically_relative(dir).string();
        // Asked before is_regular_file, which follows links: a link to a file would otherwise be
        // recorded with its target's bytes and pass for a real file.
        if (entry.is_symlink())
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            out[name] = bytes.str();
        }
    }
    return out;
}

// Each file repeats one byte, so roots of different fills differ even where the sizes agree, as
// boot.ini does at 10 bytes in both roots of the failed write.
Tools::GameRoot RootOf(const std::map<std::string, size_t>& sizes, uint8_t fill)
{
    Tools::GameRoot root;
    for (const auto& [path, size] : sizes)
        root.Add(path, Tools::Bytes(size, fill));
    return root;
}

// Nothing but the root's own folder beside it: no temporary folder stays.
void ExpectNothingBeside(const fs::path& root)
{
    // Looks one level deep in the parent folder, so a test must first remove what it put there
    // itself.
    for (const fs::directory_entry& entry : fs::directory_iterator(root.parent_path()))
        EXPECT_EQ(entry.path(), root) << "left beside the root";
}

TEST(GameRoot, AFailedWriteLeavesTheOldRootAsItWas)
{
    Fixtures::TempDir dir;
    const fs::path out = dir.path / "root";
    RootOf({{"boot.ini", 10}, {"packs/a.pak", 1000}, {"packs/b.pak", 1000}}, 1).WriteTo(out);
    const auto before = Contents(out);

    // The second pack is larger than the process may write (a full disk alike).
    const pid_t child = fork();
    // The size limit holds for a whole process, and a lowered hard limit can't normally be raised
    // again, so a child takes it and the test runner keeps its own.
    if (child == 0)
    {
        // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write fail with
        // an error, which WriteTo can turn into an exception.
        signal(SIGXFSZ, SIG_IGN);
        // The limit counts for each file, not for their sum: a.pak with 30000 bytes fits under
        // 40000, b.pak with 50000 does not.
        const rlimit limit{40000, 40000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try
        {
            RootOf({{"boot.ini", 10}, {"packs/a.pak", 30000}, {"packs/b.pak", 50000}}, 2).WriteTo(out);
        }
        catch (const std::runtime_error&)
        {
            // _exit ends the child without running destructors or exit handlers, so its copy of
            // the TempDir and of the test runner do nothing. Status 3 tells the expected exception
            // from a write that went through, which gives 0.
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only for a child that exited by itself; one killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write fails";
    EXPECT_EQ(Contents(out), before);
    ExpectNothingBeside(out);
}

TEST(GameRoot, ANewRootReplacesItsFilesKeepsTheOthersAndWritesThroughNoLink)
{
    Fixtures::TempDir dir;
    const fs::path out = dir.path / "root";
    const fs::path outside = dir.path / "outside.bin";
    std::ofstream(outside) << "not the root's";
    fs::create_directories(out / "sound");
    std::ofstream(out / "sound" / "music.bin") << "kept";
    std::ofstream(out / "boot.ini") << "old";
    // The link stands at a path the new root also writes, so a plain open for writing would follow
    // it and overwrite outside.bin.
    fs::create_symlink(outside, out / "domainUID.dir");

    Tools::GameRoot root;
    root.Add("boot.ini", Tools::Bytes{'n', 'e', 'w'});
    root.Add("domainUID.dir", Tools::Bytes{'d', 'i', 'r'});
    root.WriteTo(out);

    // A link still in place would read as "-> " and a path, so "dir" also shows that a regular
    // file has taken its place.
    const std::map<std::string, std::string> expected = {
        {"boot.ini", "new"}, {"domainUID.dir", "dir"}, {"sound/music.bin", "kept"}};
    EXPECT_EQ(Contents(out), expected);
    std::ifstream in(outside);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not the root's") << "the link's target is untouched";
    // outside.bin lies in the root's parent folder and would fail the next check; the link below
    // is made after that check for the same reason.
    fs::remove(outside);
    ExpectNothingBeside(out);

    // A root named by a symbolic link is not written through it.
    fs::create_symlink(out, dir.path / "link");
    EXPECT_THROW(root.WriteTo(dir.path / "link"), std::runtime_error);
}

TEST(GameRoot, SourcesThatAreNotRegularFilesAreRefusedAtOnce)
{
    Fixtures::TempDir dir;
    // Opening a FIFO to read waits for a writer, and none comes here. The kind of file has to be
    // found out before the open, or the test hangs instead of failing.
    ASSERT_EQ(mkfifo((dir.path / "fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path / "data.bin").c_str(), 0600), 0);
    try
    {
        Tools::BuildGameRootFromFile(dir.path / "fifo.json");
        ADD_FAILURE() << "a FIFO description is read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("is not a regular file (a FIFO)"), std::string::npos)
            << error.what();
    }
    // Parsed from memory, so the build gets past the description and the blob's file is the first
    // FIFO it meets.
    const Tools::Json description = Tools::Json::parse(R"({ "bootIni": { "FirstDomain": "a" }, "packs": [
        { "path": "a.pak", "domains": [ { "name": "a", "parcels": [ { "kind": "P",
          "blobs": [ { "uid": 1, "type": 1, "file": "data.bin" } ] } ] } ] } ] })");
    try
    {
        Tools::BuildGameRoot(description, {dir.path});
        ADD_FAILURE() << "a FIFO blob file is read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("data.bin is not a regular file (a FIFO)"), std::string::npos)
            << error.what();
    }
}

TEST(GameRoot, ABinaryGltfWhoseLengthsPassItsEndIsRefusedBeforeImport)
{
    Fixtures::TempDir dir;
    // Header (magic, version 2, length) and a JSON chunk that claims 4 GB.
    const auto glb = [&](uint32_t length, uint32_t chunkLength) {
        Tools::ByteWriter w;
        w.bytes = {'g', 'l', 'T', 'F'};
        // Lowest byte first, as binary glTF stores its words. With the four magic bytes they make
        // 20 bytes: a 12-byte header and the chunk's 8-byte head.
        for (uint32_t word : {2u, length, chunkLength, 0x4E4F534Au})
            for (int b = 0; b < 4; ++b)
                w.bytes.push_back(uint8_t(word >> (8 * b)));
        // Padding to 40 leaves 20 bytes for the chunk's data, so a chunk length of 20 fits exactly
        // and 21 is one too many.
        w.AppendZeros(40 - w.bytes.size());
        return dir.Write("mesh.glb", w.bytes);
    };
    // Each case breaks one length and keeps the other right. The first also catches 32-bit sums:
    // 20 + 0xFFFFFFF0 wraps round to 4, which would seem to lie inside the file.
    struct Case
    {
        uint32_t length, chunkLength;
        const char* report;
    } const cases[] = {
        {40, 0xFFFFFFF0u, "claims 4294967280 bytes past the file's end"},
        {4000, 20, "gives a length of 4000 bytes; the file has 40"},
        {40, 21, "claims 21 bytes past the file's end"},
    };
    for (const Case& c : cases)
    {
        try
        {
            Tools::ImportMeshFile(glb(c.length, c.chunkLength));
            ADD_FAILURE() << c.report;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.report), std::string::npos) << error.what();
        }
    }
}

} // namespace
