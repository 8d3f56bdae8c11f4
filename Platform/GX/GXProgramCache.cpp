// The cache of linked programs' binaries.
#include "Platform/GX/GXProgramCache.h"
#include "Platform/OS/OS.h"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace GX {
namespace {

// A kept program's file: this header, then the binary.
struct FileHeader
{
    char magic[8];        // kMagic: the cache's layout
    uint32_t format;      // the driver's binary format
    uint32_t binaryBytes; // bytes of the binary after the header
    uint32_t binaryCrc;   // CRC-32 of the binary
    uint32_t keyCrc;      // CRC-32 of the key text (driver and sources)
    uint32_t keyBytes;    // bytes of the key text
    uint32_t reserved;    // 0
    uint64_t keyHash;     // FNV-1a hash of the key text, also the file's name
};
static_assert(sizeof(FileHeader) == 40);

constexpr char kMagic[8] = {'q', 'x', 'p', 'r', 'o', 'g', 0, 1};

uint32_t Crc(const void* data, size_t bytes, uint32_t crc = 0)
{
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), bytes));
}

uint64_t Fnv(const void* data, size_t bytes, uint64_t hash = 0xcbf29ce484222325ull)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}

std::string GLString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Makes `dir` and the folders above it that are missing, mode 0700.
bool MakeFolders(const std::string& dir)
{
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1))
    {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info{};
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Moves exactly `bytes` bytes through `transfer` (::read or ::write), again
// where a signal cut it short; false on an error or an early end.
template <class Byte, class Transfer>
bool TransferExactly(int fd, Byte* p, size_t bytes, Transfer transfer)
{
    while (bytes > 0)
    {
        const ssize_t n = transfer(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* out, size_t bytes)
{
    return TransferExactly(fd, static_cast<char*>(out), bytes, ::read);
}

bool WriteAll(int fd, const void* data, size_t bytes)
{
    return TransferExactly(fd, static_cast<const char*>(data), bytes, ::write);
}

} // namespace

std::string ProgramCache::DefaultDir()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/qx/programs";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/qx/programs";
    return {};
}

bool ProgramCache::Open(const std::string& dir)
{
    dir_.clear();
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
    {
        OSReport("GX: the GL driver hands out no program binaries; programs are linked anew every run\n");
        return false;
    }
    if (dir.empty() || dir[0] != '/' || !MakeFolders(dir))
    {
        OSReport("GX: no folder for kept programs (%s); programs are linked anew every run\n",
                 dir.empty() ? "neither XDG_CACHE_HOME nor HOME is set" : dir.c_str());
        return false;
    }
    driver_ = GLString(GL_VENDOR) + "\n" + GLString(GL_RENDERER) + "\n" + GLString(GL_VERSION);
    dir_ = dir;
    return true;
}

ProgramCache::Key ProgramCache::KeyOf(const std::string& vertex, const std::string& fragment) const
{
    // The key text: the driver, a newline, the vertex source, a zero byte and
    // the pixel source.
    const char separators[2] = {'\n', '\0'};
    Key key;
    key.hash = Fnv(fragment.data(), fragment.size(),
                   Fnv(&separators[1], 1,
                       Fnv(vertex.data(), vertex.size(), Fnv(&separators[0], 1, Fnv(driver_.data(), driver_.size())))));
    key.crc = Crc(fragment.data(), fragment.size(),
                  Crc(&separators[1], 1, Crc(vertex.data(), vertex.size(), Crc(&separators[0], 1,
                                                                               Crc(driver_.data(), driver_.size())))));
    key.bytes = uint32_t(driver_.size() + 1 + vertex.size() + 1 + fragment.size());
    return key;
}

std::string ProgramCache::PathOf(const std::string& vertex, const std::string& fragment) const
{
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.bin", static_cast<unsigned long long>(KeyOf(vertex, fragment).hash));
    return dir_ + name;
}

bool ProgramCache::Load(const std::string& vertex, const std::string& fragment, uint32_t program) const
{
    if (!IsOpen())
        return false;
    const Key key = KeyOf(vertex, fragment);
    const int fd = ::open(PathOf(vertex, fragment).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Only a regular file of exactly the header's size is read: a FIFO, a
    // device or a file cut short or grown is not.
    struct stat info{};
    FileHeader header{};
    std::vector<char> binary;
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= off_t(sizeof header) &&
                ReadAll(fd, &header, sizeof header) && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                header.keyHash == key.hash && header.keyCrc == key.crc && header.keyBytes == key.bytes &&
                header.reserved == 0 && header.binaryBytes > 0 && header.binaryBytes <= kMaxBinaryBytes &&
                info.st_size == off_t(sizeof header + header.binaryBytes);
    if (good)
    {
        binary.resize(header.binaryBytes);
        good = ReadAll(fd, binary.data(), binary.size()) && Crc(binary.data(), binary.size()) == header.binaryCrc;
    }
    ::close(fd);
    if (!good)
        return false;
    glProgramBinary(program, header.format, binary.data(), GLsizei(binary.size()));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

void ProgramCache::Store(const std::string& vertex, const std::string& fragment, uint32_t program) const
{
    if (!IsOpen())
        return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || uint32_t(length) > kMaxBinaryBytes)
        return;
    std::vector<char> binary(static_cast<size_t>(length));
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &got, &format, binary.data());
    if (got <= 0)
        return;
    binary.resize(size_t(got));

    const Key key = KeyOf(vertex, fragment);
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.format = format;
    header.binaryBytes = uint32_t(binary.size());
    header.binaryCrc = Crc(binary.data(), binary.size());
    header.keyCrc = key.crc;
    header.keyBytes = key.bytes;
    header.keyHash = key.hash;

    // A name of this process and thread of its own, renamed over the kept
    // file once whole.
    const std::string path = PathOf(vertex, fragment);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%zx.tmp", static_cast<long>(::getpid()),
                  std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const std::string temporary = path + suffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = WriteAll(fd, &header, sizeof header) && WriteAll(fd, binary.data(), binary.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace GX
