// The wrappers through which plain buffers are allocated; a buffer is released with
// FreeMemory by whoever received it.
#pragma once

#include <cstddef>

// An uninitialised block of size bytes (a valid block also for 0), or null.
void* AllocMemory(size_t size);
// A zero-filled block, or null.
void* AllocZeroMemory(size_t size);
// The block resized with its contents kept, or null with the old block untouched.
void* ReallocMemory(void* block, size_t size);
void FreeMemory(void* block);

// Sets the C allocator up for a process whose threads pass large buffers around (pictures,
// encoded streams): a large block freed goes back to the system at once instead of raising the
// size below which blocks stay in the heap, and the threads share a few heaps instead of one
// each. Otherwise every thread's heap keeps the holes its large blocks left, and a long print
// holds more and more memory it does not use. Called once, before any thread starts.
void TuneAllocatorForLargeBuffers();

// Moveable global-memory blocks: zero-filled; locking gives the block's address.
using GlobalHandle = void*;
GlobalHandle AllocGlobalMemory(size_t size);
void* LockGlobalMemory(GlobalHandle handle);
void UnlockGlobalMemory(GlobalHandle handle);
void FreeGlobalMemory(GlobalHandle handle);
