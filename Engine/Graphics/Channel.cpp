// The render channels' block.
#include "Engine/Graphics/Channel.h"

#include "Engine/Memory/GlobalHeap.h"

namespace Graphics {

void* Channel::buffer = nullptr;
void* PostRenderChannel::buffer = nullptr;

void Channel::Create(OSThread*, OSThread*)
{
    // PostRenderChannel::Create copies this pointer, so this call has to come first.
    buffer = Memory::AllocGlobalHeap(kBufferSize, Memory::GlobalHeapDefault, 16, eMemMgrTag_Graphics, false);
}

void Channel::Destroy()
{
    Memory::FreeGlobalHeap(buffer, Memory::GlobalHeapDefault);
    // Both pointers name one block, so a single free serves both and neither keeps the freed
    // address.
    buffer = PostRenderChannel::buffer = nullptr;
}

void PostRenderChannel::Create(OSThread*, OSThread*)
{
    buffer = Channel::buffer;
}

} // namespace Graphics
