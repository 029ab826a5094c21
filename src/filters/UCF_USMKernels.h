// Kernel rows of the unsharp mask: per radius the weights of the fifteen distance classes of
// a symmetric square window and the shift that divides the weighted sum.
#pragma once

#include <cstdint>

// Row r of a table: values 0 to 14 the class weights, value 15 the shift s; the weights times
// the positions of their classes add up to 2^s.
extern const int16_t kUsmKernelTable1[31][16];
// The second table keeps only the classes whose a + b is even from radius 15 on.
extern const int16_t kUsmKernelTable2[31][16];
// Window positions of each distance class.
extern const int kUsmClassPositions[15];
