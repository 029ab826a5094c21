// Constant tables of the automatic photo correction: default plan and tuning, scene types,
// and the logarithms of the primes behind the integer logarithm.
#pragma once

#include <cstdint>

extern const int32_t kClvDefaultPlan[16];
extern const int32_t kClvDefaultTuning[31];

// Plan words 4 to 13 that each scene type 0 to 11 writes; -1 leaves the word as it was.
constexpr int kClvSceneTypes = 12;
extern const int8_t kClvSceneTable[kClvSceneTypes][10];

// The 97 primes up to 509 and 5000 ln p of each, rounded to the nearest integer.
constexpr int kClvPrimeCount = 97;
extern const uint16_t kClvPrimes[kClvPrimeCount];
extern const int32_t kClvPrimeLogs[kClvPrimeCount];
