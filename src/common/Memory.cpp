// Heap wrappers over the C allocator.
#include "common/Memory.h"

#include <cstdlib>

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
