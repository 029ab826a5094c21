// What pdfinfo reports of a printed PDF: its page count and the size of every page; and the
// text pdftotext reads from it.
#pragma once

#include <string>
#include <vector>

// The page count of a PDF, or -1 when pdfinfo cannot read it.
int PdfPageCount(const std::string& pdf);

struct PdfPageSize {
    double width = 0; // points
    double height = 0;
};
// Every page's size in points, in page order; empty when pdfinfo cannot read the file.
std::vector<PdfPageSize> PdfPageSizes(const std::string& pdf);

// The text of a PDF as pdftotext reads it (its lines as it lays them out); empty when it
// cannot read the file.
std::string PdfText(const std::string& pdf);
