// Game root files and writing them to a folder.
#include "Tools/Root/GameRoot.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace Tools {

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
    if (!files.emplace(path, std::move(bytes)).second)
        throw std::runtime_error("game root file \"" + path + "\" is written twice");
}

const Bytes* GameRoot::Find(const std::string& path) const
{
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

void GameRoot::WriteTo(const std::filesystem::path& directory) const
{
    for (const auto& [path, bytes] : files)
    {
        const std::filesystem::path target = directory / path;
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
            throw std::runtime_error("cannot make folder " + target.parent_path().string() + ": " + error.message());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + target.string());
    }
}

} // namespace Tools
