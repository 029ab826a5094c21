// Memory drawing targets: 24-bit surfaces in the bottom-up DIB layout (rows padded to 4 bytes),
// either owning their pixels or drawing on memory that someone else owns.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/DrawTarget.h"

// A target that owns zero-filled pixels of width x height at 24 bits; null when the size is
// not positive, too large, or the memory cannot be had. `pixelsOut` receives the memory.
std::unique_ptr<DrawTarget> CreateMemorySurface(int32_t width, int32_t height, uint8_t** pixelsOut);

// A target over 24-bit bottom-up pixels owned by the caller, who keeps them alive while the
// target lives; null for a bad size or null pixels.
std::unique_ptr<DrawTarget> CreateSurfaceOnMemory(uint8_t* pixels, int32_t width, int32_t height);

// True when `target` is a memory surface of this layer; gives a view of its pixels.
bool GetSurfacePixels(const DrawTarget* target, PixelView* out);

// Writes the picture as a PNG file (for test sheets and diagnostics); false on failure.
bool WritePixelViewPng(const PixelView& view, const char* path);
