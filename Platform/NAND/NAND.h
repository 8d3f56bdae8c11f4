// The console's flash file calls on the host, for the flash scratch directory.
//
// The console's "/tmp" is a scratch directory of the flash that no other program
// sees. Its host stand-in is a private directory made for the run (mode 0700,
// under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp) and removed with its files
// when the process that made it exits, so nothing lies at a fixed shared path.
// Names are "/tmp/NAME" with NAME a single component; other flash paths (the
// title's save directory) are not kept by this layer and give NAND_RESULT_NOEXISTS.
#pragma once

#include <cstdint>

enum : int32_t
{
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,
    NAND_RESULT_EXISTS = -6,
    NAND_RESULT_NOEXISTS = -12,
    NAND_RESULT_FATAL_ERROR = -128,
};

// Permission bits of NANDCreate.
enum : uint8_t
{
    NAND_PERM_OTHER_READ = 0x01,
    NAND_PERM_OTHER_WRITE = 0x02,
    NAND_PERM_GROUP_READ = 0x04,
    NAND_PERM_GROUP_WRITE = 0x08,
    NAND_PERM_OWNER_READ = 0x10,
    NAND_PERM_OWNER_WRITE = 0x20,
};

// Access modes of NANDOpen.
enum : uint8_t
{
    NAND_ACCESS_READ = 1,
    NAND_ACCESS_WRITE = 2,
    NAND_ACCESS_RW = 3,
};

enum : int32_t
{
    NAND_SEEK_SET = 0,
    NAND_SEEK_CUR = 1,
    NAND_SEEK_END = 2,
};

struct NANDFileInfo
{
    int64_t hostFile = -1; // -1 when closed
};

// Creates an empty file; NAND_RESULT_EXISTS when the name is taken.
int32_t NANDCreate(const char* path, uint8_t permission, uint8_t attributes);
int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t access);
int32_t NANDClose(NANDFileInfo* info);
// Bytes transferred, or a negative NAND_RESULT_*.
int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length);
int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length);
// The new position, or a negative NAND_RESULT_*.
int32_t NANDSeek(NANDFileInfo* info, int32_t offset, int32_t whence);

// The host directory that holds "/tmp", made on first use; null when it could not
// be made.
const char* NANDHostScratchDir();
