// Memory for the large pictures a print holds whole (photos decoded, reduced and turned for their
// frames). Each block is mapped for itself, on huge pages up to its last whole one. While a print
// runs, a block its picture lets go is kept, mapped and aligned, for the next picture it can
// hold, instead of going back to the system and being mapped again: a long print's pictures then
// come from the few blocks its pipeline holds at once. (The pages of a kept block its last reader
// already gave back, as the file printer's encoder does, come again zeroed.) The blocks
// kept never bring the memory mapped above the most the print has held in use at one time, and
// all go back to the system when the print ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace picturememory
{

// Blocks smaller than this come from the allocator, which reuses them by itself.
constexpr size_t kMappedFrom = size_t(2) << 20;

// A block of at least `bytes` bytes (its content undefined), or null when there is no memory
// for it. It goes back when the last owner lets it go, from any thread.
std::shared_ptr<uint8_t> Take(size_t bytes);

// Hands the whole pages of [from, from + bytes), inside a block of kMappedFrom bytes or more, back
// to the system while the block stays mapped: rows a reader has done with. Reading them again
// gives zeros.
void Release(uint8_t* from, size_t bytes);

// Keeps blocks for reuse while it lives (a print); when the last one goes, every kept block goes
// back to the system.
class KeepForReuse
{
  public:
    KeepForReuse();
    ~KeepForReuse();
    KeepForReuse(const KeepForReuse&) = delete;
    KeepForReuse& operator=(const KeepForReuse&) = delete;
};

struct Counts {
    uint64_t mapped = 0;  // blocks mapped afresh
    uint64_t reused = 0;  // blocks served from those kept
    size_t inUse = 0;     // bytes of mapped blocks owned now
    size_t kept = 0;      // bytes of blocks kept for reuse
    size_t mostInUse = 0; // the most bytes owned at one time while blocks are kept
};
Counts Statistics();

} // namespace picturememory
