// The console's flash file calls on the host.
//
// Two flash directories are kept, each holding files with single-component names:
// - "/tmp", the flash's scratch directory that no other program sees. Its host
//   stand-in is a private directory made for the run (mode 0700, under
//   $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp) and removed with its files when
//   the process that made it exits, so nothing lies at a fixed shared path.
// - the title's home directory (NANDGetHomeDir), where the game keeps its saves:
//   the host's save directory, --save-dir=DIR, else $XDG_DATA_HOME/qx, else
//   ~/.local/share/qx; made (mode 0700) when the first file is created in it.
// Every other flash path gives NAND_RESULT_NOEXISTS.
//
// Safe writes (NANDSimpleSafeOpen, NANDWrite, NANDSimpleSafeClose) write a
// temporary copy in the same directory; the close flushes it to the disk and
// renames it over the file, so a crash or power loss during a write leaves the
// previous file whole. NANDInit removes the unfinished copies a crash left
// behind, and puts a copy that was whole (its close had begun) in the place of
// a file that is missing or empty, as a first write (create, then write) may
// leave it.
//
// Asynchronous calls run one at a time, in the order issued, on the layer's own
// thread and report their result through their callback on that thread.
//
// For tests the home directory takes a quota, and failures can be injected.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

enum : int32_t
{
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,         // permission, or a file not open
    NAND_RESULT_ALLOC_FAILED = -2,
    NAND_RESULT_BUSY = -3,
    NAND_RESULT_CORRUPT = -4,
    NAND_RESULT_ECC_CRIT = -5,
    NAND_RESULT_EXISTS = -6,
    NAND_RESULT_INVALID = -8,        // a bad argument
    NAND_RESULT_MAXBLOCKS = -9,      // no room for the data
    NAND_RESULT_MAXFD = -10,         // too many open files
    NAND_RESULT_MAXFILES = -11,      // no room for another file
    NAND_RESULT_NOEXISTS = -12,
    NAND_RESULT_NOTEMPTY = -13,
    NAND_RESULT_OPENFD = -14,
    NAND_RESULT_AUTHENTICATION = -15,
    NAND_RESULT_MAXDEPTH = -16,
    NAND_RESULT_UNKNOWN = -64,
    NAND_RESULT_FATAL_ERROR = -128,
};

// The unit of flash space, bytes.
constexpr uint32_t NAND_BLOCK_SIZE = 16384;

// File types answered by NANDGetType.
enum : uint8_t
{
    NAND_TYPE_FILE = 1,
    NAND_TYPE_DIR = 2,
};

// Bits of NANDCheck's answer: what a request for more blocks and files lacks.
enum : uint32_t
{
    NAND_CHECK_HOME_BLOCKS = 0x1,   // the home directory's quota of blocks
    NAND_CHECK_HOME_FILES = 0x2,    // its quota of files
    NAND_CHECK_SYSTEM_BLOCKS = 0x4, // free space of the whole flash
    NAND_CHECK_SYSTEM_FILES = 0x8,  // free file entries of the whole flash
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
    int32_t safeWrite = -1; // the safe write this file is, -1 for a plain open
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
// The length of an open file in *length (UINT32_MAX for a longer one).
int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length);

// Sets up the home directory: the save directory of the host options (or the
// one NANDHostSetSaveDir gave), and resolves the copies of safe writes that a
// crash left in it (see the top of this file).
int32_t NANDInit();
// Copies the home directory's flash path (at most 64 bytes with its end) to path.
int32_t NANDGetHomeDir(char* path);
// NAND_TYPE_FILE or NAND_TYPE_DIR in *type; NAND_RESULT_NOEXISTS for no file.
int32_t NANDGetType(const char* path, uint8_t* type);
// Whether blocks more blocks and files more files fit: 0 in *answer when they
// do, else NAND_CHECK_* bits.
int32_t NANDCheck(uint32_t blocks, uint32_t files, uint32_t* answer);
int32_t NANDDelete(const char* path);

// A safe write of an existing file: later writes go to a copy of it, which
// NANDSimpleSafeClose puts in the file's place at once and NANDSimpleSafeCancel
// throws away. The buffer (length bytes) carries the copy. The host's copy takes
// at most copyLimit bytes of the file: a caller that rewrites a file of known
// size whole copies no more than that, whatever the file has grown to.
constexpr uint32_t NAND_COPY_WHOLE = UINT32_MAX;
int32_t NANDSimpleSafeOpen(const char* path, NANDFileInfo* info, uint8_t access, void* buffer, uint32_t length,
                           uint32_t copyLimit = NAND_COPY_WHOLE);
int32_t NANDSimpleSafeClose(NANDFileInfo* info);
int32_t NANDSimpleSafeCancel(NANDFileInfo* info);

// --- Asynchronous calls -----------------------------------------------------------
//
// Each returns NAND_RESULT_OK once the operation is queued (or a failure to issue
// it) and later calls the callback with the operation's result. The block stays
// the caller's and must live until the callback; it carries the caller's data.

struct NANDCommandBlock
{
    void* userData = nullptr;
};

using NANDAsyncCallback = void (*)(int32_t result, NANDCommandBlock* block);

void NANDSetUserData(NANDCommandBlock* block, void* data);
void* NANDGetUserData(const NANDCommandBlock* block);

int32_t NANDGetTypeAsync(const char* path, uint8_t* type, NANDAsyncCallback callback, NANDCommandBlock* block);
int32_t NANDCheckAsync(uint32_t blocks, uint32_t files, uint32_t* answer, NANDAsyncCallback callback,
                       NANDCommandBlock* block);
int32_t NANDCreateAsync(const char* path, uint8_t permission, uint8_t attributes, NANDAsyncCallback callback,
                        NANDCommandBlock* block);
int32_t NANDOpenAsync(const char* path, NANDFileInfo* info, uint8_t access, NANDAsyncCallback callback,
                      NANDCommandBlock* block);
int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDAsyncCallback callback,
                      NANDCommandBlock* block);
int32_t NANDWriteAsync(NANDFileInfo* info, const void* buffer, uint32_t length, NANDAsyncCallback callback,
                       NANDCommandBlock* block);
int32_t NANDCloseAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block);
int32_t NANDSimpleSafeOpenAsync(const char* path, NANDFileInfo* info, uint8_t access, void* buffer, uint32_t length,
                                NANDAsyncCallback callback, NANDCommandBlock* block,
                                uint32_t copyLimit = NAND_COPY_WHOLE);
int32_t NANDSimpleSafeCloseAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block);
int32_t NANDSimpleSafeCancelAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block);

// --- Host ---------------------------------------------------------------------------

// The host directory that holds "/tmp", made on first use; null when it could not
// be made.
const char* NANDHostScratchDir();
// Uses dir instead of the host options' save directory at the next NANDInit
// (null: the options' again). Tests point it at a directory of their own.
void NANDHostSetSaveDir(const char* dir);

// The operations failures can be injected into.
enum NANDHostOp
{
    NAND_OP_GET_TYPE,
    NAND_OP_CHECK,
    NAND_OP_CREATE,
    NAND_OP_DELETE,
    NAND_OP_OPEN,
    NAND_OP_READ,
    NAND_OP_WRITE,
    NAND_OP_CLOSE,
    NAND_OP_SAFE_OPEN,
    NAND_OP_SAFE_CLOSE,
    NAND_OP_SAFE_CANCEL,
    NAND_OP_COUNT
};
// The next `count` calls of op give `result` and do nothing else. With atIssue
// the asynchronous call itself returns it (the callback is not called);
// otherwise the operation reports it (through its callback when asynchronous).
void NANDHostFailNext(NANDHostOp op, int32_t result, int count = 1, bool atIssue = false);
// Limits the home directory to blocks blocks and files files (0: no limit but
// the host disk's); writes and creates beyond it fail with MAXBLOCKS / MAXFILES.
void NANDHostSetQuota(uint32_t blocks, uint32_t files);
// Why the save directory takes no new file ("the save directory DIR cannot be
// written: REASON"), once a save met it; null while none has.
const char* NANDHostWriteFault();
// Forgets injected failures, the quota and the save directory's fault.
void NANDHostReset();
// Waits until every queued asynchronous call has run and called back.
void NANDHostWaitIdle();

// --- The save banner ------------------------------------------------------------
//
// The record the console's data management shows for the title's saves: a
// 160-byte head (signature, flags, icon animation speeds, title and subtitle in
// UTF-16), the banner image and up to 8 icons, stored big-endian. A banner file
// holds the head, the image and as many icons as the title animates.

constexpr uint32_t NAND_BANNER_IMAGE_SIZE = 24576; // 192 x 64 pixels, 2 bytes each
constexpr uint32_t NAND_BANNER_ICON_SIZE = 4608;   // 48 x 48 pixels, 2 bytes each
constexpr int NAND_BANNER_ICON_MAX = 8;
constexpr int NAND_BANNER_COMMENT_MAX = 32;        // UTF-16 units of the title and of the subtitle
constexpr uint32_t NAND_BANNER_SIGNATURE = 0x424E5231; // "BNR1"

struct NANDBanner
{
    be<uint32_t> signature;
    be<uint32_t> flags;
    be<uint16_t> iconSpeed; // 2 bits per icon from bit 0: 0 ends the animation, 1 to 3 slow to fast
    uint8_t reserved[22];
    be<uint16_t> comment[2][NAND_BANNER_COMMENT_MAX]; // title, subtitle
    uint8_t bannerTexture[NAND_BANNER_IMAGE_SIZE];
    uint8_t iconTexture[NAND_BANNER_ICON_MAX][NAND_BANNER_ICON_SIZE];
};
static_assert(offsetof(NANDBanner, bannerTexture) == 160);
static_assert(sizeof(NANDBanner) == 160 + NAND_BANNER_IMAGE_SIZE + NAND_BANNER_ICON_MAX * NAND_BANNER_ICON_SIZE);

// Bytes of a banner file with `icons` icons.
constexpr uint32_t NANDBannerSize(int icons)
{
    return 160 + NAND_BANNER_IMAGE_SIZE + static_cast<uint32_t>(icons) * NAND_BANNER_ICON_SIZE;
}

// Clears the banner and sets its signature, flags, title and subtitle (UTF-16,
// each up to its end or NAND_BANNER_COMMENT_MAX units).
void NANDInitBanner(NANDBanner* banner, uint32_t flags, const uint16_t* title, const uint16_t* subtitle);
// Sets icon's animation speed (0..3).
void NANDSetIconSpeed(NANDBanner* banner, int icon, int speed);
