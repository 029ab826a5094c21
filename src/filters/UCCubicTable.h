// The 64-phase cubic convolution table (Keys kernel, a = -1) shared by resizing, free rotation
// and the single-channel resamplers.
#pragma once

#include <cstdint>

// Row p (0 to 64) holds the weights of the samples before, at, after and two after the
// sample position for the fraction p / 64, in 1/1024; every row sums to exactly 1024.
using UCCubicRow = int16_t[4];

// The one table, built once on first use.
const UCCubicRow* UCGetCubicTable();

// The kernel itself: W(t) for a = -1.
double UCCubicKernel(double t);
