// The memory of pictures a print holds whole: blocks let go while a print runs serve the next
// pictures they can hold, the blocks kept never map more than the most held in use at once, and
// everything goes back to the system when the print ends.
#include "common/PictureMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace picturememory;

namespace
{
constexpr size_t kMiB = size_t(1) << 20;
}

TEST(PictureMemory, BlocksLetGoDuringAPrintServeTheNextPictures)
{
    const Counts before = Statistics();
    uint8_t* first = nullptr;
    {
        KeepForReuse print;
        std::shared_ptr<uint8_t> a = Take(9 * kMiB);
        ASSERT_TRUE(a);
        first = a.get();
        std::memset(a.get(), 0x5A, 9 * kMiB); // the whole block is written, as a picture is
        a.reset();
        EXPECT_EQ(Statistics().kept, 9 * kMiB);
        // A picture it holds takes it over, content and all: nothing is mapped afresh.
        std::shared_ptr<uint8_t> b = Take(8 * kMiB + 12345);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.get(), first);
        EXPECT_EQ(b.get()[8 * kMiB], 0x5A);
        const Counts during = Statistics();
        EXPECT_EQ(during.mapped - before.mapped, 1u);
        EXPECT_EQ(during.reused - before.reused, 1u);
        EXPECT_EQ(during.kept, 0u);
        // A larger one is mapped for itself.
        std::shared_ptr<uint8_t> c = Take(12 * kMiB);
        ASSERT_TRUE(c);
        EXPECT_NE(c.get(), first);
        EXPECT_EQ(Statistics().mapped - before.mapped, 2u);
        b.reset();
        c.reset();
        EXPECT_EQ(Statistics().kept, 21 * kMiB);
    }
    // The print has ended: nothing is kept, and a block let go now goes back at once.
    EXPECT_EQ(Statistics().kept, 0u);
    EXPECT_EQ(Statistics().inUse, before.inUse);
    std::shared_ptr<uint8_t> d = Take(4 * kMiB);
    ASSERT_TRUE(d);
    d.reset();
    EXPECT_EQ(Statistics().kept, 0u);
    // Small pictures come from the allocator and are never counted.
    std::shared_ptr<uint8_t> small = Take(kMappedFrom - 1);
    ASSERT_TRUE(small);
    EXPECT_EQ(Statistics().inUse, before.inUse);
}

// However pictures of several sizes come and go, the blocks kept and owned together stay within
// the most owned at one time, so keeping blocks never raises the print's memory.
TEST(PictureMemory, KeptBlocksNeverMapMoreThanTheMostHeldAtOnce)
{
    std::mt19937 random(42);
    const size_t sizes[] = {3 * kMiB, 5 * kMiB, 8 * kMiB + 4096, 11 * kMiB};
    KeepForReuse print;
    std::vector<std::shared_ptr<uint8_t>> held;
    size_t most = Statistics().inUse;
    for (int step = 0; step < 400; ++step) {
        if (held.size() < 6 && (held.empty() || random() % 2 == 0)) {
            held.push_back(Take(sizes[random() % 4]));
            ASSERT_TRUE(held.back());
        } else {
            held.erase(held.begin() + std::ptrdiff_t(random() % held.size()));
        }
        const Counts now = Statistics();
        most = std::max(most, now.inUse);
        ASSERT_EQ(now.mostInUse, most);
        ASSERT_LE(now.inUse + now.kept, now.mostInUse) << "step " << step;
    }
    EXPECT_GT(Statistics().reused, 0u);
}

TEST(PictureMemory, PicturesComeAndGoOnManyThreadsAtOnce)
{
    const Counts before = Statistics();
    {
        KeepForReuse print;
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t, &failures] {
                for (int i = 0; i < 30; ++i) {
                    std::shared_ptr<uint8_t> p = Take(size_t(3 + (t + i) % 4) * kMiB);
                    if (!p) {
                        ++failures;
                        continue;
                    }
                    p.get()[0] = uint8_t(i);
                    // Let go on another thread, as a page's document is completed aside.
                    std::thread([q = std::move(p)]() mutable { q.reset(); }).join();
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(Statistics().inUse, before.inUse);
    }
    EXPECT_EQ(Statistics().kept, 0u);
}

TEST(PictureMemory, RowsHandedBackReadAsZerosAndTheRestStays)
{
    std::shared_ptr<uint8_t> p = Take(6 * kMiB);
    ASSERT_TRUE(p);
    std::memset(p.get(), 0xC3, 6 * kMiB);
    // Whole pages inside the range only: the bytes around a page's edge stay.
    Release(p.get() + 1000, 4 * kMiB);
    EXPECT_EQ(p.get()[999], 0xC3);
    EXPECT_EQ(p.get()[4095], 0xC3);
    EXPECT_EQ(p.get()[4096], 0);
    EXPECT_EQ(p.get()[4 * kMiB - 1], 0);
    EXPECT_EQ(p.get()[4 * kMiB + 999], 0xC3);
    EXPECT_EQ(p.get()[6 * kMiB - 1], 0xC3);
}
