// Heap wrappers over the C allocator.
#include "common/Memory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void* AllocMemory(size_t size)
{
    return std::malloc(size ? size : 1);
}
void* AllocZeroMemory(size_t size)
{
    return std::calloc(size ? size : 1, 1);
}

void* ReallocMemory(void* block, size_t size)
{
    // realloc(p, 0) would free the block; the callers expect a valid block back.
    return std::realloc(block, size ? size : 1);
}

void FreeMemory(void* block)
{
    std::free(block);
}

GlobalHandle AllocGlobalMemory(size_t size)
{
    return AllocZeroMemory(size);
}
void* LockGlobalMemory(GlobalHandle handle)
{
    return handle;
}
void UnlockGlobalMemory(GlobalHandle) {}
void FreeGlobalMemory(GlobalHandle handle)
{
    FreeMemory(handle);
}

void TuneAllocatorForLargeBuffers()
{
#if defined(__GLIBC__)
    // From a megabyte up (an encoded photo, a row buffer of a wide picture) a block is mapped
    // for itself; a fixed threshold also keeps the heaps trimmed at their default.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The encoding and decoding pools hand their buffers from thread to thread, so the heaps
    // shared gain nothing from being many, and each one more keeps its own free space.
    mallopt(M_ARENA_MAX, 4);
#endif
}
