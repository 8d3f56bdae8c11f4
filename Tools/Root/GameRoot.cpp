// Game root files and writing them to a folder.
#include "Tools/Root/GameRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace Tools {

namespace fs = std::filesystem;

namespace {

// Collects a game root's files in memory under checked relative paths, then writes them to disk as
// one folder. WriteTo fills a temporary folder beside the target from the file map, has CarryOver
// bring in what only the old root holds, and lets Swap exchange the two names. That order matters:
// until the exchange the target is only read, so a failed write costs just the temporary folder.
// Errors leave as std::runtime_error, with the system's reason where an error code is at hand.
[[noreturn]] void RootFail(const std::string& what, const std::error_code& error)
{
    throw std::runtime_error(what + ": " + error.message());
}

// Links into `fresh` what `old` holds that `fresh` does not: the old root's
// files that the description does not write stay in the new one. Symbolic
// links are carried as links; nothing is followed.
void CarryOver(const fs::path& old, const fs::path& fresh)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(old, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
    {
        // The same place under the new root: "old/a/b.ini" gives "a/b.ini" and then
        // "fresh/a/b.ini".
        const fs::path relative = it->path().lexically_relative(old);
        const fs::path to = fresh / relative;
        std::error_code probe;
        const fs::file_status there = fs::symlink_status(to, probe);
        // False when a parent in the new root is a file, so nothing is created beneath it. The
        // link's own status is taken, so a link to a folder does not count as one.
        const bool parentIsFolder = fs::is_directory(fs::symlink_status(to.parent_path(), probe));
        const fs::file_status status = it->symlink_status(probe);
        if (fs::is_directory(status))
        {
            // A folder where the new root has a file: the new file wins.
            if (!parentIsFolder || (fs::exists(there) && !fs::is_directory(there)))
                it.disable_recursion_pending();
            else if (!fs::exists(there))
                fs::create_directory(to, error);
            continue;
        }
        if (!parentIsFolder || fs::exists(there) || fs::is_symlink(there))
            continue;
        // Other entries get a hard link, which copies no bytes and outlives the removal of the old
        // root's name for the file. Where linking fails, the file is copied instead.
        if (fs::is_symlink(status))
            fs::copy_symlink(it->path(), to, error);
        else if (link(it->path().c_str(), to.c_str()) != 0)
            fs::copy_file(it->path(), to, error);
    }
    if (error)
        RootFail("cannot keep the files of " + old.string(), error);
}

// Puts folder `fresh` in the place of `target` at once; the old folder ends
// at `fresh`'s name. A file system that cannot swap two names takes two renames.
void Swap(const fs::path& fresh, const fs::path& target)
{
    // RENAME_EXCHANGE needs both names to exist, which is why WriteTo renames directly when there
    // is no old root.
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return;
    const fs::path aside = fresh.string() + "-old";
    std::error_code error;
    fs::rename(target, aside, error);
    if (!error)
    {
        // If this fails, the old folder goes back to its name. That rename uses the throwing
        // overload and leaves `error` alone, so the first failure is the one reported below.
        fs::rename(fresh, target, error);
        if (error)
            fs::rename(aside, target);
        else
            fs::rename(aside, fresh, error);
    }
    if (error)
        RootFail("cannot put the new root in the place of " + target.string(), error);
}

} // namespace

void CheckRelativePath(const std::string& path, const std::string& what)
{
    const auto fail = [&](const char* why) {
        throw std::runtime_error(what + ": path \"" + path + "\" " + why);
    };
    if (path.empty())
        fail("is empty");
    if (path.front() == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        fail("must be relative, with '/' between its parts");
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" the second round starts
    // at 2, the size, and finds an empty part.
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            fail("has an empty, \".\" or \"..\" part");
        start = end + 1;
    }
}

void GameRoot::Add(const std::string& path, Bytes bytes)
{
    CheckRelativePath(path, "game root file");
    // A second file of the same path is refused, and the first one's bytes stay as they were.
    if (!files.emplace(path, std::move(bytes)).second)
        throw std::runtime_error("game root file \"" + path + "\" is written twice");
}

const Bytes* GameRoot::Find(const std::string& path) const
{
    // The path is not checked here; a malformed one is simply not found. The pointer stays good
    // while more files are added, since a std::map does not move its entries.
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

void CheckRegularFile(const fs::path& file, const std::string& what)
{
    // stat opens nothing, so even a FIFO can be examined without blocking.
    struct stat info;
    // A file that cannot be looked at is left to its reader to report.
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw std::runtime_error(what + ": " + file.string() + " is not a regular file" +
                                 (S_ISFIFO(info.st_mode)  ? " (a FIFO)"
                                  : S_ISDIR(info.st_mode) ? " (a folder)"
                                                          : ""));
}

void GameRoot::WriteTo(const fs::path& directory) const
{
    fs::path target = directory.lexically_normal();
    // "out/" has an empty last part and becomes "out". Left as it is, its parent would be "out"
    // itself and the temporary folder would land inside the target.
    if (target.has_filename() == false)
        target = target.parent_path();
    std::error_code error;
    // Taken without following a link, so a link at the target is seen as such. The same status
    // later decides between swapping and a plain rename.
    const fs::file_status old = fs::symlink_status(target, error);
    if (fs::is_symlink(old))
        throw std::runtime_error("cannot write the root to " + target.string() + ": it is a symbolic link");
    if (fs::exists(old) && !fs::is_directory(old))
        throw std::runtime_error("cannot write the root to " + target.string() + ": it is not a folder");
    // A bare name such as "game" has no parent part, so the current folder stands in.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(parent, error);
    if (error)
        RootFail("cannot make folder " + parent.string(), error);
    // The temporary folder shares the target's parent, because renames and hard links do not cross
    // file systems. mkdtemp overwrites the X's in place, so `name` must be a writable string and
    // holds the real path afterwards.
    std::string name = (parent / ("." + target.filename().string() + ".qxpack-XXXXXX")).string();
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a folder beside " + target.string() + ": " + std::strerror(errno));
    const fs::path fresh = name;
    try
    {
        for (const auto& [path, bytes] : files)
        {
            const fs::path file = fresh / path;
            fs::create_directories(file.parent_path(), error);
            if (error)
                RootFail("cannot make folder " + (target / path).parent_path().string(), error);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // Closing before the test flushes the buffer, so a write that fails only then, as on a
            // full disk, is noticed too.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + (target / path).string());
        }
        if (fs::exists(old))
        {
            // mkdtemp makes a folder only its owner can enter; the new root takes over the old
            // one's permissions instead.
            fs::permissions(fresh, fs::status(target).permissions(), error);
            // Must come before the swap, after which `fresh` names the old root.
            CarryOver(target, fresh);
            Swap(fresh, target);
        }
        else
        {
            // With no old root to copy from, the mode becomes 0755: 0777 without write access for
            // group and others.
            fs::permissions(fresh, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write, error);
            fs::rename(fresh, target, error);
            if (error)
                RootFail("cannot put the new root at " + target.string(), error);
        }
    }
    catch (...)
    {
        // The error code overload does not throw, so the original exception is the one passed on.
        // Carried files lose only their extra hard link here.
        fs::remove_all(fresh, error);
        throw;
    }
    // Holds the old root now.
    fs::remove_all(fresh, error);
}

} // namespace Tools
