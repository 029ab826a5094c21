// The margin-kind rule.
#include "app/panels/MarginKind.h"

#include <memory>

#include "app/panels/PaperTypeTable.h"
#include "common/Strings.h"
#include "layout/UtilDocument.h"
#include "layout/UtilLayoutList.h"
#include "printing/PrintCapabilities.h"

// Reduces a layout's header or definition to its paper name and four margins, then applies one
// rule to sort it into a margin kind. The file path reads a definition, settles roll paper through
// the paper table and leaves the rest to that rule; the paper check opens a file only when the
// paper restricts margin kinds.
LayoutMarginInfo MarginInfoOf(const LayoutHeader& header)
{
    LayoutMarginInfo info;
    CopyString(info.paperName, sizeof(info.paperName), header.paperName);
    info.left = header.marginLeft;
    info.top = header.marginTop;
    info.right = header.marginRight;
    info.bottom = header.marginBottom;
    return info;
}

LayoutMarginInfo MarginInfoOf(const LayoutDefinition& d)
{
    LayoutMarginInfo info;
    CopyString(info.paperName, sizeof(info.paperName), d.paperName);
    info.left = d.marginLeft;
    info.top = d.marginTop;
    info.right = d.marginRight;
    info.bottom = d.marginBottom;
    return info;
}

// The first match wins, and `between` excludes its bounds. Top -42 with bottom -72 falls just
// outside them, so without its own earlier test, sides of -36 would give 2 and sides of -50 would
// give 0 instead of 3.
void GetLayoutMarginKindOf(const LayoutMarginInfo& h, int* kind)
{
    const int l = h.left, t = h.top, r = h.right, b = h.bottom;
    const auto between = [](int v, int lo, int hi) { return v > lo && v < hi; };
    if (h.paperName[0] == 'R')
        *kind = 0;
    else if (t == -42 && b == -72 && ((l == -36 && r == -36) || (l == -50 && r == -50)))
        *kind = 3;
    else if (between(t, -42, 42) || between(b, -72, 42) || between(l, -36, 42) ||
             between(r, -36, 42))
        *kind = 3;
    else if ((l == 42 && t == 42 && r == 42 && b == 42) ||
             (t > 42 && b > 42 && b < 198 && l > 42 && r > 42))
        *kind = 1;
    else if (l == -36 && r == -36)
        *kind = 2;
    else
        *kind = 0;
}

bool GetLayoutFileMarginKind(const KvtVersionRange& range, const char* path, int* kind)
{
    const std::unique_ptr<UtilLayoutFile> reader(UtilLayoutList::CreateLayoutFile(range, path));
    LayoutDefinition* def = nullptr;
    if (!reader || reader->Read(&def) != 1 || def == nullptr)
        return false;
    // The table can mark a paper as roll even when its name does not start with R, which the
    // margin rule would miss.
    const PaperTypeRow* row = FindPaperTypeRowByName(def->paperName, true);
    if (row != nullptr && row->paperCode == kRollPaperCode) {
        *kind = 0;
        return true;
    }
    GetLayoutMarginKindOf(MarginInfoOf(*def), kind);
    return true;
}

bool PaperTakesLayoutFile(const PaperSizeEntry& paper, const KvtVersionRange& range,
                          const char* path)
{
    if (paper.marginKinds == kEveryMarginKind)
        return true;
    int kind = 0;
    // An unreadable file counts as not fitting, and `kind` is not looked at then.
    return GetLayoutFileMarginKind(range, path, &kind) && PaperTakesMarginKind(paper, kind);
}
