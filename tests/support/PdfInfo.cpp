// pdfinfo's and pdftotext's answers on printed PDFs, for the tests that check what was printed.
#include "support/PdfInfo.h"

#include <cstdio>

namespace
{

// Runs pdfinfo on `pdf` with `options` and hands every line of its answer to `line`.
template <typename Line> bool ReadPdfInfo(const std::string& pdf, const char* options, Line line)
{
    const std::string command = std::string("pdfinfo ") + options + " '" + pdf + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return false;
    char text[512];
    while (std::fgets(text, sizeof(text), p) != nullptr)
        line(text);
    return pclose(p) == 0;
}

} // namespace

int PdfPageCount(const std::string& pdf)
{
    int pages = -1;
    ReadPdfInfo(pdf, "", [&](const char* line) { std::sscanf(line, "Pages: %d", &pages); });
    return pages;
}

std::vector<PdfPageSize> PdfPageSizes(const std::string& pdf)
{
    std::vector<PdfPageSize> sizes;
    ReadPdfInfo(pdf, "-f 1 -l 99999", [&](const char* line) {
        int page = 0;
        PdfPageSize s;
        if (std::sscanf(line, "Page %d size: %lf x %lf", &page, &s.width, &s.height) == 3)
            sizes.push_back(s);
    });
    return sizes;
}

std::string PdfText(const std::string& pdf)
{
    const std::string command = "pdftotext -q '" + pdf + "' - 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return std::string();
    std::string text;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
        text.append(buffer, n);
    return pclose(p) == 0 ? text : std::string();
}
