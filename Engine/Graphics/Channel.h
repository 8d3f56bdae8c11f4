// The render channel and the post-render channel: created at render start-up and
// destroyed at shut-down. The renderer runs on the main thread, so nothing is
// sent through them; they keep one 16 KB block between them.
#pragma once

#include "Platform/OS/OS.h"

namespace Graphics {

class Channel
{
public:
    static constexpr unsigned long kBufferSize = 0x4000;
    static void Create(OSThread* producer, OSThread* consumer);
    static void Destroy();
    static void* buffer;
};

class PostRenderChannel
{
public:
    // Shares the render channel's block.
    static void Create(OSThread* producer, OSThread* consumer);
    static void* buffer;
};

} // namespace Graphics
