// The C allocator as the program sets it up: large blocks freed go back to the system instead of
// leaving holes in a heap, and many threads share a few heaps.
#include "common/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
constexpr size_t kMiB = size_t(1) << 20;

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The heaps the allocator has made so far, from its own report.
int HeapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (report == nullptr)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int heaps = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p)
        ++heaps;
    std::free(text);
    return heaps;
}
#endif
} // namespace

TEST(AllocatorTuning, LargeBlocksGoBackAndThreadsShareAFewHeaps)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the tuning is the GNU C library's and the sanitizer brings its own allocator";
#else
    TuneAllocatorForLargeBuffers();
    // A picture-sized block freed: left to itself the allocator would from then on carve every
    // smaller block (an encoded photo) from a heap, whose holes the process keeps.
    void* picture = std::malloc(24 * kMiB);
    ASSERT_NE(picture, nullptr);
    std::memset(picture, 1, 24 * kMiB);
    std::free(picture);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* encoded = std::malloc(3 * kMiB / 2);
    ASSERT_NE(encoded, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + 3 * kMiB / 2);
    std::free(encoded);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);

    // A pool of workers, each allocating at once while the others hold theirs.
    std::vector<std::thread> workers;
    std::vector<void*> held(32, nullptr);
    for (size_t i = 0; i < held.size(); ++i)
        workers.emplace_back([&held, i] {
            held[i] = std::malloc(4096);
            std::memset(held[i], 2, 4096);
        });
    for (std::thread& t : workers)
        t.join();
    for (void* p : held)
        std::free(p);
    const int heaps = HeapCount();
    EXPECT_GE(heaps, 1);
    EXPECT_LE(heaps, 4);
#endif
}
