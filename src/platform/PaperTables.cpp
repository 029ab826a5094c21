// The paper tables: the paper codes and their sizes, and papers by name for the texts that
// show them.
#include "platform/PrinterInternal.h"

#include <cstdio>
#include <cstdlib>

namespace printerinternal
{
namespace
{

constexpr PaperCodeSize kPaperSizes[] = {
    {PRINTER_PAPER_LETTER, 2159, 2794},   {PRINTER_PAPER_A3, 2970, 4200},
    {PRINTER_PAPER_A4, 2100, 2970},       {PRINTER_PAPER_A5, 1480, 2100},
    {PRINTER_PAPER_POSTCARD, 1000, 1480}, {PRINTER_PAPER_A6, 1050, 1480},
};

// Paper sizes by name, in tenths of a millimetre (portrait), for the texts of the dialog.
struct NamedPaper {
    const char* name;
    int32_t width;
    int32_t length;
};
constexpr NamedPaper kNamedPapers[] = {
    {"A3", 2970, 4200},
    {"A3+ (329 x 483 mm)", 3290, 4830},
    {"A4", 2100, 2970},
    {"A5", 1480, 2100},
    {"A6", 1050, 1480},
    {"Letter", 2159, 2794},
    {"Postcard (100 x 148 mm)", 1000, 1480},
    {"10 x 15 cm", 1000, 1500},
    {"3.5 x 5 in", 890, 1270},
    {"4 x 6 in", 1016, 1524},
    {"4 x 6 in with tear-off margins (114 x 164 mm)", 1136, 1644},
    {"5 x 7 in", 1270, 1778},
    {"5 x 8 in", 1270, 2032},
    {"8 x 10 in", 2032, 2540},
    {"11 x 14 in", 2794, 3556},
    {"11 x 17 in", 2794, 4318},
    {"Panoramic (210 x 594 mm)", 2100, 5940},
};

// A length in tenths of a millimetre as millimetres: "89", "101.6".
std::string Millimetres(int32_t tenths)
{
    char text[32];
    if (tenths % 10 == 0)
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(tenths / 10));
    else
        std::snprintf(text, sizeof(text), "%d.%d", static_cast<int>(tenths / 10),
                      static_cast<int>(std::abs(tenths % 10)));
    return text;
}

} // namespace

std::span<const PaperCodeSize> PaperCodeSizes()
{
    return kPaperSizes;
}

// Page size in tenths of a millimetre, portrait, from the record.
void PaperTenths(const PrinterDevMode& dm, int32_t* w, int32_t* l)
{
    if (dm.paperWidth > 0 && dm.paperLength > 0) {
        *w = dm.paperWidth;
        *l = dm.paperLength;
    } else if (!GetPaperCodeSize(dm.paperSize, w, l)) {
        GetPaperCodeSize(PRINTER_PAPER_A4, w, l);
    }
}

int32_t TenthsToPixels(int32_t tenths, int dpi)
{
    return static_cast<int32_t>((static_cast<int64_t>(tenths) * dpi + 127) / 254);
}

} // namespace printerinternal

using namespace printerinternal;

bool GetPaperCodeSize(int paperCode, int32_t* width, int32_t* length)
{
    for (const auto& p : kPaperSizes) {
        if (p.code == paperCode) {
            *width = p.width;
            *length = p.length;
            return true;
        }
    }
    return false;
}

std::string DescribePrinterPaper(const PrinterDevMode& dm)
{
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    if (dm.defaultSource == PRINTER_SOURCE_ROLL)
        return Millimetres(w) + " mm roll, " + Millimetres(l) + " mm long";
    // Within half a millimetre: a name's size printed from inches or rounded to tenths.
    for (const NamedPaper& p : kNamedPapers)
        if (std::abs(p.width - w) <= 5 && std::abs(p.length - l) <= 5)
            return p.name;
    return Millimetres(w) + " x " + Millimetres(l) + " mm";
}
