// The margin kind of a layout, from its paper name and page margins: what the print panels
// turn into the paper source and the margin choice of a print.
#pragma once

#include <cstdint>

struct KvtVersionRange;
struct LayoutDefinition;
struct LayoutHeader;
struct PaperSizeEntry;

// A layout's paper name and page margins in layout units, as its header holds them.
struct LayoutMarginInfo {
    char paperName[130] = {};
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

LayoutMarginInfo MarginInfoOf(const LayoutHeader& header);
LayoutMarginInfo MarginInfoOf(const LayoutDefinition& definition);

// 0 roll or unknown, 1 with margins, 2 borderless sides, 3 no margins.
void GetLayoutMarginKindOf(const LayoutMarginInfo& header, int* kind);

// The margin kind of a layout file, read from it (a roll layout's is 0); false when the file
// cannot be read.
bool GetLayoutFileMarginKind(const KvtVersionRange& range, const char* path, int* kind);

// True when the layout file prints on the paper: every layout does on a paper that takes every
// margin kind; on one that does not (a CUPS queue's paper without a borderless size) only the
// layouts of the kinds it takes, read from their files.
bool PaperTakesLayoutFile(const PaperSizeEntry& paper, const KvtVersionRange& range,
                          const char* path);
