// The text object of a layout page, and the caption templates it expands from a photo's data.
#pragma once

#include <cstddef>
#include <string>

#include "layout/UtilObjectPrimitive.h"

struct StringObjectRecord {
    char path[512] = {};
    int photo = 0;
    int photoNumber = 0; // 0 without photo, -1 for the text of an empty frame
    char text[68] = {};
    RECT rect;
    LayoutTextStyle style;
};

class UtilObjectString : public UtilObjectPrimitive
{
  public:
    UtilObjectString(const StringObjectRecord& record, const LayoutPaperInfo* paper,
                     const DocumentResources* resources);
    RECT GetDrawRect() const override { return drawn_; }
    int DrawPreview(const PreviewTarget& target) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    void Recalc() override;
    const char* Text() const { return expanded_; }

  private:
    StringObjectRecord record_;
    RECT drawn_;
    char expanded_[68] = {};
};

// Template letters and helpers of the text object.
int ExpandTemplateLetter(std::string* out, char letter, int photoNumber, const char* path,
                         const PhotoMetadata* meta, const char* dateText);
int WeekdayOfDate(int year, int month, int day);
void ExpandCaptionTemplate(char* out, size_t size, const char* templ, int photoNumber,
                           const char* path);
