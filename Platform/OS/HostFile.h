// Host files that the program reads as data (the game root's files, an input
// script). Only regular files are read: a FIFO without a writer would block
// the reader forever, a device may never end, a directory has no bytes.
#pragma once

#include <cstdint>
#include <string>

namespace Host {

// Why a file could not be opened for reading.
enum class FileFailure : uint8_t
{
    NONE = 0,
    NOT_FOUND,
    PERMISSION_DENIED,
    DIRECTORY,
    FIFO,
    CHARACTER_DEVICE,
    BLOCK_DEVICE,
    SOCKET,
    TOO_LARGE,
    OTHER, // any other host error
};

// A short phrase for reports: "file not found", "not a regular file (a FIFO)",
// "permission denied", ...
const char* FileFailureText(FileFailure failure);

// A file opened for reading (blocking reads), or why it was not.
struct ReadableFile
{
    int fd = -1;       // -1 when the open failed
    uint64_t size = 0; // bytes, as the file system gives them
    FileFailure failure = FileFailure::NONE;
};

// Opens path for reading when it names a regular file (symbolic links are
// followed) of at most maxBytes bytes. Nothing else is opened in a way that
// could block: the file is looked at first, and opened without waiting for a
// writer. The caller closes fd.
ReadableFile OpenReadableFile(const char* path, uint64_t maxBytes);

// The whole of a regular file of at most maxBytes bytes. Reads to the end
// whatever size the file system claims (files of /proc say 0), and refuses a
// file that turns out longer than maxBytes.
FileFailure ReadWholeFile(const char* path, uint64_t maxBytes, std::string& out);

} // namespace Host
