// The margin kind of a layout, from its paper name and page margins: what the print panels
// turn into the paper source and the margin choice of a print.
#pragma once

#include <cstdint>

struct LayoutHeader;

// A layout's paper name and page margins in layout units, as its header holds them.
struct LayoutMarginInfo {
    char paperName[130] = {};
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

LayoutMarginInfo MarginInfoOf(const LayoutHeader& header);

// 0 roll or unknown, 1 with margins, 2 borderless sides, 3 no margins.
void GetLayoutMarginKindOf(const LayoutMarginInfo& header, int* kind);
