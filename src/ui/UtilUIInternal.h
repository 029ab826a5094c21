// Shared private pieces of the engine's source files: field splitting, numbers, rectangles and
// the picture cache.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiDefFile.h"
#include "ui/UiPictureFile.h"
#include "ui/UtilUI.h"

struct UtilUI::Impl {
    UiDefFile def; // kept open: captions are looked up in [STRING] while parsing and later
    std::map<std::string, std::unique_ptr<UiPicture>> pictures;
    std::vector<std::unique_ptr<UiPicture>> memoryPictures;
    // The lead byte(s) of a character typed byte by byte, held until it is complete.
    std::string pendingChar;
    // Set while the window is inactive: focused edits are drawn without their caret.
    bool caretHidden = false;
};

namespace uiinternal
{
std::vector<std::string> Split(const std::string& text, char separator);
// A leading decimal integer: white space, an optional sign, digits; 0 without digits.
int ParseNumber(const std::string& text);
bool ParseRect(const std::string& field, RECT* rect);
bool ParsePoint(const std::string& field, POINT* point);
bool RectsOverlap(const RECT& a, const RECT& b); // edges inclusive
bool PointIn(const RECT& r, POINT p);
RECT UnionRect(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);
bool HasBmpExtension(const char* name);
// Positions a slider offers, at least 1 (a step of 0 or an empty range offers one).
int SliderPositions(const UiRange& range);
// The shown buttons of a button list, from its top row in rows of its buttons per row, each row
// lower by the height (bottom value) of its last button, until a row passes the list's bottom.
// `visit` gets each button with its row's top and answers false to stop; false when it stopped.
bool WalkListButtons(const UiControl& list,
                     const std::function<bool(UiControl& button, int rowTop)>& visit);
} // namespace uiinternal
