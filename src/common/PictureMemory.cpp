// The memory of the pictures a print holds whole (see PictureMemory.h).
#include "common/PictureMemory.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sys/mman.h>

namespace picturememory
{
namespace
{
constexpr size_t kHuge = size_t(2) << 20, kPage = size_t(4) << 10;

std::mutex g_mutex;
int g_keepers = 0;
// Kept blocks by their sizes; each size may have several.
std::multimap<size_t, uint8_t*> g_kept;
Counts g_counts;

// A block of `rounded` bytes starting on a huge-page boundary, huge pages up to the last whole
// one: a rounded-up last huge page would add up to two megabytes to every picture in flight.
uint8_t* Map(size_t rounded)
{
    void* base =
        mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // The block starts on a huge-page boundary; the mapping around it goes.
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
    if (aligned > start)
        munmap(base, aligned - start);
    if (start + kHuge > aligned)
        munmap(reinterpret_cast<void*>(aligned + rounded), start + kHuge - aligned);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
    madvise(block, rounded / kHuge * kHuge, MADV_HUGEPAGE);
    return block;
}

// No kept block holds a picture of `wanted` bytes: kept blocks go, smallest first, while keeping
// them beside a new block would map more than the most the print has held in use at once.
// Called with the lock held.
void MakeRoomFor(size_t wanted)
{
    while (!g_kept.empty() && g_counts.inUse + g_counts.kept + wanted >
                                  std::max(g_counts.mostInUse, g_counts.inUse + wanted)) {
        const auto smallest = g_kept.begin();
        munmap(smallest->second, smallest->first);
        g_counts.kept -= smallest->first;
        g_kept.erase(smallest);
    }
}

void Give(uint8_t* block, size_t rounded)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_counts.inUse -= rounded;
    if (g_keepers > 0) {
        g_kept.emplace(rounded, block);
        g_counts.kept += rounded;
        return;
    }
    munmap(block, rounded);
}
} // namespace

std::shared_ptr<uint8_t> Take(size_t bytes)
{
    if (bytes < kMappedFrom) {
        auto* small = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
        if (small == nullptr)
            return nullptr;
        return std::shared_ptr<uint8_t>(small, [](uint8_t* p) { std::free(p); });
    }
    const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    uint8_t* block = nullptr;
    size_t size = rounded;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The smallest kept block that holds the picture.
        const auto fit = g_kept.lower_bound(rounded);
        if (fit != g_kept.end()) {
            block = fit->second;
            size = fit->first;
            g_kept.erase(fit);
            g_counts.kept -= size;
            ++g_counts.reused;
        } else {
            MakeRoomFor(rounded);
        }
        g_counts.inUse += size;
        if (g_keepers > 0)
            g_counts.mostInUse = std::max(g_counts.mostInUse, g_counts.inUse);
    }
    if (block == nullptr) {
        block = Map(size);
        std::lock_guard<std::mutex> lock(g_mutex);
        if (block == nullptr) {
            g_counts.inUse -= size;
            return nullptr;
        }
        ++g_counts.mapped;
    }
    return std::shared_ptr<uint8_t>(block, [size](uint8_t* p) { Give(p, size); });
}

void Release(uint8_t* from, size_t bytes)
{
    // Only whole pages inside the range.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + kPage - 1) & ~uintptr_t(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~uintptr_t(kPage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

KeepForReuse::KeepForReuse()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_keepers++ == 0)
        g_counts.mostInUse = g_counts.inUse;
}

KeepForReuse::~KeepForReuse()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_keepers > 0)
        return;
    for (const auto& [size, block] : g_kept)
        munmap(block, size);
    g_kept.clear();
    g_counts.kept = 0;
}

Counts Statistics()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_counts;
}

} // namespace picturememory
