// Linked graphics programs kept across runs, where the GL driver hands out
// their binaries (GL_ARB_get_program_binary): one file a program in a folder of
// the user's cache ($XDG_CACHE_HOME/qx/programs, else ~/.cache/qx/programs),
// named by a hash of the program's sources and of the driver that linked it.
//
// A file is checked before GL sees it: its header must name this cache's
// layout, the sources it was linked from (their hash, CRC-32 and lengths) and
// the driver's binary format, and its payload must have the length and CRC-32
// the header gives. A file that fails, or that the driver refuses, is ignored
// and replaced by the program linked from its sources. Files are written under
// a temporary name and renamed, so runs that share the folder never read a
// torn one. The files are the host's own, in its byte order.
//
// Thread-safe: Load and Store may run on several threads at once, each with a
// GL context current that shares objects with the program's.
#pragma once

#include <cstdint>
#include <string>

namespace GX {

class ProgramCache
{
public:
    // The user's cache folder for programs; empty when neither XDG_CACHE_HOME
    // nor HOME names an absolute path.
    static std::string DefaultDir();

    // Uses `dir` (made, mode 0700, when missing) for the driver whose context
    // is current. False, after a report, when the driver hands out no binary
    // or the folder cannot be made; the cache then stays closed.
    bool Open(const std::string& dir);
    bool IsOpen() const { return !dir_.empty(); }

    // Links `program` (a program object without shaders) from the binary kept
    // for these sources; false when none is kept, the file fails its checks or
    // the driver refuses it.
    bool Load(const std::string& vertex, const std::string& fragment, uint32_t program) const;
    // Keeps the binary of `program`, linked from these sources with
    // GL_PROGRAM_BINARY_RETRIEVABLE_HINT set.
    void Store(const std::string& vertex, const std::string& fragment, uint32_t program) const;

    // The file that keeps the program of these sources.
    std::string PathOf(const std::string& vertex, const std::string& fragment) const;

    // The most bytes a kept binary may have.
    static constexpr uint32_t kMaxBinaryBytes = 64u << 20;

private:
    struct Key
    {
        uint64_t hash = 0;
        uint32_t crc = 0;
        uint32_t bytes = 0;
    };
    Key KeyOf(const std::string& vertex, const std::string& fragment) const;

    std::string dir_;
    std::string driver_; // the vendor, renderer and version strings of the driver
};

} // namespace GX
