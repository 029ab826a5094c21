// Construction of the user-interface engine from ui.def: window size, paths, fonts, shortcuts,
// memory pictures, panels and their control definitions.
#include "ui/UtilUI.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Result.h"
#include "ui/UtilUIInternal.h"

using namespace uiinternal;

namespace uiinternal
{
// A definition file is turned into the engine's fonts, shortcuts, memory pictures and panels of
// controls. Build drives it from the constructor: it loads the file, sizes the window, reads the
// numbered lists and then passes each panel entry to ParseControlDefinition, which splits it at
// the slashes and lets one reader per kind fill the record. Fonts and memory pictures must be
// loaded before panels, because controls are checked against their counts. Most problems set a bit
// in errors_ and loading goes on, so a partly built engine is a normal result.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

// Reads leading spaces, a sign and digits, and stops at the first other character: "12px" gives
// 12. Text without digits gives 0, so callers cannot tell a missing number from a zero.
int ParseNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF; // saturate instead of overflowing
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

// Window coordinates are held to the 16-bit range, far beyond any screen, so the sums made
// on them (offsets, clip edges, rows) cannot overflow.
int ParseCoordinate(const std::string& text)
{
    return std::clamp(ParseNumber(text), -32767, 32767);
}

// On failure rect keeps its old value, which callers use to put in a default. Items after the
// fourth are ignored, and an empty item reads as 0.
bool ParseRect(const std::string& field, RECT* rect)
{
    if (field.empty())
        return false;
    const auto items = Split(field, ',');
    if (items.size() < 4)
        return false;
    *rect = {ParseCoordinate(items[0]), ParseCoordinate(items[1]), ParseCoordinate(items[2]),
             ParseCoordinate(items[3])};
    return true;
}

// A single number is enough and leaves y at 0; only an empty field fails, with point unchanged.
bool ParsePoint(const std::string& field, POINT* point)
{
    if (field.empty())
        return false;
    const auto items = Split(field, ',');
    *point = {ParseCoordinate(items[0]), items.size() > 1 ? ParseCoordinate(items[1]) : 0};
    return true;
}

// Edges count as part of both rectangles here, unlike in PointIn: 0 to 10 and 10 to 20 overlap,
// yet a point at 10 lies only in the second.
bool RectsOverlap(const RECT& a, const RECT& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool PointIn(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// An empty rectangle gets no special treatment: joining {0,0,0,0} with {50,50,60,60} gives
// {0,0,60,60}.
RECT UnionRect(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT Offset(RECT r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool HasBmpExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && std::strlen(dot) == 4 && std::tolower(dot[1]) == 'b' &&
           std::tolower(dot[2]) == 'm' && std::tolower(dot[3]) == 'p';
}

// Counts the stops from minimum in whole steps: 0 to 10 by 3 has four, at 0, 3, 6 and 9. The
// result is at least 1, so callers may divide by it.
int SliderPositions(const UiRange& range)
{
    if (range.step <= 0 || range.maximum <= range.minimum)
        return 1;
    // The difference of two ints may not fit an int, so it is taken in long long.
    const long long n = (static_cast<long long>(range.maximum) - range.minimum) / range.step + 1;
    return static_cast<int>(std::min<long long>(n, 0x7FFFFFFF));
}

// Visits the buttons row by row from index topRow - 1, giving each the window y of its row. With a
// list from 100 to 200 and buttons 40 high, rows start at 100, 140 and 180. False means only that
// the visitor stopped the walk; running out of buttons or space gives true.
bool WalkListButtons(const UiControl& list,
                     const std::function<bool(UiControl& button, int rowTop)>& visit)
{
    int running = list.rect.top;
    size_t i = static_cast<size_t>(std::max(list.topRow, 1) - 1);
    while (i < list.buttons.size() && running <= list.rect.bottom) {
        int rowHeight = 0;
        for (int k = 0; k < list.perRow && i < list.buttons.size(); ++k, ++i) {
            UiControl& b = *list.buttons[i];
            if (!visit(b, running))
                return false;
            // The last button visited in a row sets its height. Its bottom serves as a height
            // because button rectangles are measured from the row's top.
            rowHeight = b.rect.bottom;
        }
        if (rowHeight <= 0)
            break; // a row without height would never reach the bottom
        running += rowHeight;
    }
    return true;
}
} // namespace uiinternal

// Counts the bytes before the first zero, so the buffer must keep a terminator; the edit reader
// allocates one extra byte for it.
int UiControl::TextLength() const
{
    return text.empty() ? 0 : static_cast<int>(std::strlen(text.data()));
}

namespace
{
// Backslashes in rel become slashes, but base is taken as it is. An empty rel gives base itself,
// so an unset path falls back to the definition file's folder.
std::string JoinFolder(const std::string& base, const std::string& rel)
{
    if (base.empty())
        return rel;
    if (rel.empty())
        return base;
    std::string r = rel;
    for (auto& c : r)
        if (c == '\\')
            c = '/';
    return base.back() == '/' ? base + r : base + "/" + r;
}

// "data/ui.def" gives "data", and a bare file name gives the current folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A longer name is cut without an error, and out needs room for 32 bytes with the terminator.
void CopyName(char* out, const std::string& text)
{
    // picture names hold up to 31 bytes
    const size_t n = std::min<size_t>(text.size(), 31);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A field past the end reads as empty, so a definition may leave out trailing fields and each
// reader decides whether it needs them.
std::string Field(const std::vector<std::string>& f, size_t i)
{
    return i < f.size() ? f[i] : std::string();
}
} // namespace

int UtilUI::ParseColor(const char* text, uint8_t rgb[3])
{
    if (text == nullptr || std::strlen(text) != 6)
        return 0;
    // Each character is tested because strtoul would also take spaces, a sign or a "0x" prefix.
    for (int i = 0; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return 0;
    const unsigned long v = std::strtoul(text, nullptr, 16);
    // "ff8000" gives 255, 128 and 0.
    rgb[0] = static_cast<uint8_t>(v >> 16);
    rgb[1] = static_cast<uint8_t>(v >> 8);
    rgb[2] = static_cast<uint8_t>(v);
    return 1;
}

// Expects size/style/rrggbb/face, as in "12/bold/ff0000/name". The font is written only after all
// four fields have passed, so a failure leaves it untouched.
int UtilUI::ParseFont(const char* text, UiFont* font)
{
    if (text == nullptr || font == nullptr)
        return 0;
    const auto f = Split(text, '/');
    if (f.size() < 4)
        return 0;
    const int size = ParseNumber(f[0]);
    if (size == 0)
        return 0;
    int style;
    if (f[1] == "normal")
        style = 0;
    else if (f[1] == "italic")
        style = 1;
    else if (f[1] == "bold")
        style = 2;
    else if (f[1] == "italicbold")
        style = 3;
    else
        return 0;
    uint8_t rgb[3];
    if (!ParseColor(f[2].c_str(), rgb))
        return 0;
    if (f[3].empty() || f[3].size() > 255)
        return 0;
    font->size = size;
    font->style = style;
    std::memcpy(font->color, rgb, 3);
    std::memset(font->face, 0, sizeof font->face);
    std::memcpy(font->face, f[3].data(), f[3].size());
    return 1;
}

// "Shortcut10" with "CTRL+s" gives command 10 and key 'S'. The key's prefix may be in either case,
// but CTRL must be in capitals, and only the first character after the plus is used.
int UtilUI::ParseShortcut(const char* key, const char* value, UiShortcut* shortcut)
{
    if (key == nullptr || value == nullptr || shortcut == nullptr)
        return 0;
    if (strncasecmp(key, "Shortcut", 8) != 0)
        return 0;
    const char* plus = std::strchr(value, '+');
    if (plus == nullptr || plus - value != 4 || std::strncmp(value, "CTRL", 4) != 0 ||
        plus[1] == '\0')
        return 0;
    shortcut->command = ParseNumber(key + 8);
    shortcut->modifiers = UI_MOD_CTRL;
    shortcut->key = static_cast<char>(std::toupper(static_cast<unsigned char>(plus[1])));
    return 1;
}

// Both known words mean effect 0; effect may be null when only the check is wanted.
int UtilUI::ParseEffect(const char* text, int* effect)
{
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "nothing") == 0 || std::strcmp(text, "normal") == 0) {
        if (effect != nullptr)
            *effect = 0;
        return 1;
    }
    return 0;
}

// Each word maps to a bit of its own. Words must match exactly, and an unknown or empty one leaves
// state unchanged.
int UtilUI::ParseState(const char* text, int* state)
{
    static const struct {
        const char* word;
        int state;
    } kStates[] = {{"normal", 1},     {"select", 2},   {"focus", 4},   {"disable", 8},
                   {"invisible", 16}, {"extend1", 32}, {"extend2", 64}};
    if (text == nullptr)
        return 0;
    for (const auto& s : kStates)
        if (std::strcmp(text, s.word) == 0) {
            *state = s.state;
            return 1;
        }
    return 0;
}

namespace
{
// Reads the fields of one control definition after its kind word into a record, one kind per
// reader; each answers the kind it read, or 0 when the definition does not parse (the record
// may then hold some fields already).
class ControlDefinitionReader
{
  public:
    // Keeps references to the engine and the fields, so both must outlive the reader. Field 0 is
    // the kind word, and the readers count from 1.
    ControlDefinitionReader(const UtilUI& ui, const std::vector<std::string>& fields, UiControl* c)
        : ui_(ui), f_(fields), c_(c)
    {
    }
    int Image();
    int Text();
    int PushButton();
    int Toggle(bool radio);
    int Slider();
    int Edit();
    int ButtonList();

  private:
    std::string F(size_t i) const { return Field(f_, i); }
    // The caption field names a [STRING] key; `required` makes a missing text an error.
    bool Caption(const std::string& key, bool required, std::string* out) const
    {
        out->clear();
        // An empty key is accepted even for a required caption; what fails is a key whose text is
        // missing or empty.
        if (key.empty())
            return true;
        *out = ui_.GetString(key.c_str());
        return !(required && out->empty());
    }
    // A font number: 0 is none, others must name a font.
    bool Font(const std::string& field, const UiFont** out) const
    {
        // A missing or non-numeric field also reads as 0 and so means no font.
        const int n = ParseNumber(field);
        if (n == 0) {
            *out = nullptr;
            return true;
        }
        if (n < 0 || n > ui_.FontCount())
            return false;
        *out = ui_.GetFont(n);
        return true;
    }
    // Copies count names from consecutive fields, starting at field first; missing ones become
    // empty names.
    void Pictures(size_t first, int count)
    {
        for (int i = 0; i < count; ++i)
            CopyName(c_->pictures[i], F(first + static_cast<size_t>(i)));
    }
    bool State(size_t i) { return UtilUI::ParseState(F(i).c_str(), &c_->initialState) != 0; }
    // The last column inside the area: a width of 640 gives 639.
    int AreaRight() const { return ui_.AreaSize().cx > 0 ? ui_.AreaSize().cx - 1 : 0; }

    const UtilUI& ui_;
    const std::vector<std::string>& f_;
    UiControl* c_;
};

// The rectangle may be missing, in which case the record's own stays, but the resize word is
// required. Memory number 0 names no picture, and others count from 1 up to the number already
// loaded.
int ControlDefinitionReader::Image()
{
    CopyName(c_->pictures[0], F(1));
    ParseRect(F(2), &c_->rect);
    const std::string fit = F(3);
    if (fit == "noresize")
        c_->resize = 0;
    else if (fit == "resize")
        c_->resize = 1;
    else
        return 0;
    c_->memory = ParseNumber(F(4));
    if (c_->memory < 0 || c_->memory > ui_.MemoryCount())
        return 0;
    return UI_IMAGE;
}

int ControlDefinitionReader::Text()
{
    if (!Caption(F(1), false, &c_->caption) || !ParseRect(F(2), &c_->rect) ||
        !Font(F(3), &c_->font))
        return 0;
    const auto a = Split(F(4), ',');
    const std::string h = Field(a, 0), v = Field(a, 1), d = Field(a, 2);
    // Missing or unknown words are no error: they give 1 across, 0 down and direction 0.
    c_->alignH = h == "left" ? 0 : h == "right" ? 2 : 1;
    c_->alignV = v == "top" ? 1 : v == "bottom" ? 2 : 0;
    c_->direction = d == "tate" ? 1 : 0;
    const auto n = Split(F(5), ',');
    for (size_t i = 0; i < 3; ++i)
        c_->textArgs[i] = ParseNumber(Field(n, i));
    return UI_TEXT;
}

// Six pictures fill fields 1 to 6, so the rectangle is field 7. The caption area falls back to the
// whole button and the pressed offset to none, but the font and state fields must parse.
int ControlDefinitionReader::PushButton()
{
    Pictures(1, 6);
    if (!ParseRect(F(7), &c_->rect) || !Caption(F(8), true, &c_->caption))
        return 0;
    if (!ParseRect(F(9), &c_->captionRect))
        c_->captionRect = c_->rect;
    if (!ParsePoint(F(10), &c_->pressedOffset))
        c_->pressedOffset = {0, 0};
    if (!Font(F(11), &c_->font) || !State(12))
        return 0;
    return UI_PUSHBUTTON;
}

// Radio buttons and check boxes share their fields; a radio button adds its group.
int ControlDefinitionReader::Toggle(bool radio)
{
    Pictures(1, 7);
    if (!ParseRect(F(8), &c_->rect) || !Caption(F(9), true, &c_->caption))
        return 0;
    // By default the caption starts 5 to the right of the control and runs to the area's edge: a
    // control ending at 40 in a width of 640 gets 45 to 639.
    if (!ParseRect(F(10), &c_->captionRect))
        c_->captionRect = {c_->rect.right + 5, c_->rect.top, AreaRight(), c_->rect.bottom};
    if (!Font(F(11), &c_->font) || !State(12))
        return 0;
    int kind = UI_CHECKBOX;
    if (radio) {
        c_->group = ParseNumber(F(13));
        kind = UI_RADIOBUTTON;
    }
    // The "focus" state word doubles as the mark for a button that starts checked.
    c_->initialChecked = c_->initialState == UI_FOCUS ? 1 : 0;
    return kind;
}

// The orientation comes first and decides both where a default caption goes and along which side a
// default thumb is divided.
int ControlDefinitionReader::Slider()
{
    const std::string o = F(1);
    if (o == "vertical")
        c_->orientation = 1;
    else if (o == "horizon")
        c_->orientation = 2;
    else
        return 0;
    Pictures(2, 6);
    if (!ParseRect(F(8), &c_->rect))
        return 0;
    // The thumb size is optional; when it stays 0,0 it is worked out from the range further down.
    POINT thumb{0, 0};
    ParsePoint(F(9), &thumb);
    if (!Caption(F(10), true, &c_->caption))
        return 0;
    // Without a caption area, a vertical slider's caption goes to its right and a horizontal one's
    // above it, from the window's top to 5 above the track.
    if (!ParseRect(F(11), &c_->captionRect)) {
        if (c_->orientation == 1)
            c_->captionRect = {c_->rect.right + 5, c_->rect.top, AreaRight(), c_->rect.bottom};
        else
            c_->captionRect = {c_->rect.left, 0, c_->rect.right, c_->rect.top - 5};
    }
    if (!Font(F(12), &c_->font) || !State(13))
        return 0;
    // The five numbers come as one field of items or as five fields.
    std::vector<std::string> r = Split(F(14), ',');
    if (r.size() < 5)
        r = {F(14), F(15), F(16), F(17), F(18)};
    c_->initialRange = {ParseNumber(Field(r, 0)), ParseNumber(Field(r, 1)),
                        ParseNumber(Field(r, 2)), ParseNumber(Field(r, 3)),
                        ParseNumber(Field(r, 4))};
    // The track is shared out among the positions: a horizontal track 200 wide with five positions
    // gets a thumb 40 wide and as high as the track. This has to come after the range is read.
    if (thumb.x == 0 && thumb.y == 0) {
        // A step of 0 or an empty range counts as one position: the thumb fills the track.
        const int n = SliderPositions(c_->initialRange);
        const int tw = c_->rect.right - c_->rect.left;
        const int th = c_->rect.bottom - c_->rect.top;
        if (c_->orientation == 1)
            thumb = {tw, th / n};
        else
            thumb = {tw / n, th};
    }
    c_->thumb = {thumb.x, thumb.y};
    return UI_SLIDER;
}

int ControlDefinitionReader::Edit()
{
    // The three pictures come as one field of items or as three fields.
    const auto p = Split(F(1), ',');
    // The index of the rectangle depends on the form used: field 2 after one field of pictures,
    // field 4 after three.
    size_t next = 2;
    if (p.size() >= 3) {
        for (int i = 0; i < 3; ++i)
            CopyName(c_->pictures[i], p[static_cast<size_t>(i)]);
    } else {
        Pictures(1, 3);
        next = 4;
    }
    if (!ParseRect(F(next), &c_->rect))
        return 0;
    if (!ParseRect(F(next + 1), &c_->captionRect))
        c_->captionRect = c_->rect;
    // The length is checked before it sizes the buffer below, so a bad number cannot cause a huge
    // or negative allocation.
    c_->maxLength = ParseNumber(F(next + 2));
    if (c_->maxLength <= 0 || c_->maxLength > 4096)
        return 0;
    if (!Font(F(next + 3), &c_->font) || !State(next + 4))
        return 0;
    // The extra byte keeps a terminator even when the text is maxLength long.
    c_->text.assign(static_cast<size_t>(c_->maxLength) + 1, '\0');
    return UI_EDIT;
}

// Field 1 is not read. The row values are raised to at least 1, as WalkListButtons would show
// nothing with no buttons per row. The list has no buttons yet; Build links them once the whole
// panel is parsed.
int ControlDefinitionReader::ButtonList()
{
    c_->group = ParseNumber(F(2));
    if (!ParseRect(F(3), &c_->rect))
        return 0;
    c_->topRow = std::max(ParseNumber(F(4)), 1);
    c_->perRow = ParseNumber(F(5));
    if (c_->perRow <= 0)
        c_->perRow = 1;
    return UI_BUTTONLIST;
}
} // namespace

// Fills c from one definition and sets kind to 0 when it does not parse. The record may then be
// half filled, so callers throw it away.
int UtilUI::ParseControlDefinition(int* kind, UiControl* c, const char* text)
{
    if (kind == nullptr || c == nullptr || text == nullptr)
        return 0;
    *kind = 0;
    const auto f = Split(text, '/');
    // Split returns at least one item even for empty text, so f[0] exists.
    const std::string& word = f[0];
    ControlDefinitionReader read(*this, f, c);
    int parsed = 0;
    if (word == "image")
        parsed = read.Image();
    else if (word == "text")
        parsed = read.Text();
    else if (word == "pushbutton")
        parsed = read.PushButton();
    else if (word == "radiobutton" || word == "checkbox")
        parsed = read.Toggle(word == "radiobutton");
    else if (word == "slider")
        parsed = read.Slider();
    else if (word == "edit")
        parsed = read.Edit();
    else if (word == "buttonlist")
        parsed = read.ButtonList();
    if (parsed == 0)
        return 0;
    *kind = parsed;
    c->kind = parsed;
    // The live values start as copies; the initial ones stay beside them in the record.
    c->state = c->initialState;
    c->checked = c->initialChecked;
    c->range = c->initialRange;
    return 1;
}

// Returns a record the caller owns, or null when the text does not parse. It belongs to no panel,
// because panel and id are set only in Build.
std::unique_ptr<UiControl> UtilUI::ParseControl(const char* definition)
{
    auto c = std::make_unique<UiControl>();
    int kind = 0;
    if (!ParseControlDefinition(&kind, c.get(), definition))
        return nullptr;
    return c;
}

std::string UtilUI::GetString(const char* key) const
{
    if (!impl_ || key == nullptr)
        return std::string();
    std::string raw = impl_->def.Get("STRING", key);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Numbers start at 1, and anything outside the list gives null. The font stays owned by the
// engine.
const UiFont* UtilUI::GetFont(int number) const
{
    if (number < 1 || number > FontCount())
        return nullptr;
    return fonts_[static_cast<size_t>(number - 1)].get();
}

UiPanel* UtilUI::GetPanel(int panel)
{
    // Panel 0 stands for the one in top_; if that is 0 as well, the range check below gives null.
    if (panel == 0)
        panel = top_;
    if (panel < 1 || panel > PanelCount())
        return nullptr;
    return panels_[static_cast<size_t>(panel - 1)].get();
}

// Construction does not report failure by itself; what went wrong is left in errors_ and, for the
// file, in DefinitionProblem.
UtilUI::UtilUI(UiWindow* window, const char* definitionFile)
    : window_(window), impl_(std::make_unique<Impl>())
{
    Build(definitionFile);
}

std::string UtilUI::DefinitionProblem() const
{
    return impl_->def.Problem();
}

UtilUI::~UtilUI()
{
    DestroyDibSurface(&canvas_);
}

// Runs once, from the constructor, since it appends to the lists without clearing them. If the
// file cannot be loaded, everything but the closing canvas step is skipped.
void UtilUI::Build(const char* definitionFile)
{
    if (window_ == nullptr)
        errors_ |= UI_ERR_NOWINDOW;
    UiDefFile& def = impl_->def;
    if (definitionFile == nullptr || !def.Load(definitionFile)) {
        errors_ |= UI_ERR_NOREADER;
    } else {
        version_ = def.Get("GENERAL", "version", "0").substr(0, 15);
        type_ = def.Get("GENERAL", "type", "window");

        width_ = ParseNumber(def.Get("WINDOW", "width", "0"));
        height_ = ParseNumber(def.Get("WINDOW", "height", "0"));
        if (width_ < 0 || width_ > 4096 || height_ < 0 || height_ > 4096) {
            errors_ |= UI_ERR_WINDOW;
            width_ = 0; // no canvas for a size no screen has
            height_ = 0;
        }
        if (window_ != nullptr) {
            SIZE outer = window_->GetOuterSize();
            const SIZE client = window_->GetClientSize();
            // Outer less client size is the frame, which is added to the wanted width: 800 with an
            // outer width of 656 and a client width of 640 gives 815. A size of 0 keeps the
            // window's present one.
            if (width_ != 0)
                outer.cx = width_ + (outer.cx - client.cx) - 1;
            if (height_ != 0)
                outer.cy = height_ + (outer.cy - client.cy) - 1;
            const SIZE desk = window_->GetDesktopSize();
            // Half of each size is taken off the desktop's middle, which centres the window: 1920
            // and 815 give x = 960 - 407 = 553.
            if (!window_->MoveWindow(desk.cx / 2 - outer.cx / 2, desk.cy / 2 - outer.cy / 2,
                                     outer.cx, outer.cy))
                errors_ |= UI_ERR_WINDOW;
        }
        backColorText_ = def.Get("WINDOW", "backcolor", "ffffff");
        uint8_t rgb[3];
        if (ParseColor(backColorText_.c_str(), rgb))
            backColor_ = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        else
            errors_ |= UI_ERR_WINDOW;
        const int panelCount = ParseNumber(def.Get("WINDOW", "panelcount", "0"));
        if (panelCount <= 0)
            errors_ |= UI_ERR_WINDOW;

        baseFolder_ = FolderOf(definitionFile);
        const char* keys[3] = {"imagepath", "buttonpath", "messageboxpath"};
        std::string* outs[3] = {&imagePath_, &buttonPath_, &messageBoxPath_};
        for (int i = 0; i < 3; ++i) {
            const std::string v = def.Get("PATH", keys[i]);
            if (v.empty())
                errors_ |= UI_ERR_PATH;
            *outs[i] = JoinFolder(baseFolder_, v);
        }

        // Fonts are numbered from 1 and read up to the first missing or empty key.
        const auto* fontSection = def.Find("FONT");
        if (fontSection == nullptr || fontSection->entries.empty())
            errors_ |= UI_ERR_FONT;
        for (int n = 1; fontSection != nullptr; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "font%04d", n);
            const std::string v = def.Get("FONT", key);
            if (v.empty()) {
                // A gap is told from the normal end by the entry count: with three entries, a
                // missing font0002 is an error, while the missing font0004 just ends the list.
                if (n <= static_cast<int>(fontSection->entries.size()))
                    errors_ |= UI_ERR_FONT;
                break;
            }
            auto font = std::make_unique<UiFont>();
            if (!ParseFont(v.c_str(), font.get())) {
                errors_ |= UI_ERR_FONT;
                // Going on would give the next font this one's place, and GetFont finds fonts by
                // their place.
                break;
            }
            font->number = n;
            fonts_.push_back(std::move(font));
        }

        if (const auto* sc = def.Find("ShortCut"))
            for (const auto& e : sc->entries) {
                UiShortcut s;
                // A shortcut that does not parse is dropped without setting an error bit.
                if (ParseShortcut(e.first.c_str(), e.second.c_str(), &s))
                    shortcuts_.push_back(s);
            }

        if (const auto* mem = def.Find("MEMORY")) {
            const size_t count = mem->entries.size();
            for (size_t n = 1; n <= count; ++n) {
                char key[16];
                std::snprintf(key, sizeof key, "memory%04zu", n);
                const std::string v = def.Get("MEMORY", key);
                // Pictures are numbered without gaps, so the first missing key ends the list even
                // if later ones exist.
                if (v.empty()) {
                    errors_ |= UI_ERR_MEMORY;
                    break;
                }
                auto pic = std::make_unique<UiPicture>();
                if (UiLoadPictureIn(imagePath_, v, pic.get()) != 0)
                    errors_ |= UI_ERR_MEMORY; // the slot stays, empty, so numbers keep
                impl_->memoryPictures.push_back(std::move(pic));
                // The image points at pixels owned by the picture in memoryPictures. That picture
                // is held by pointer, so its vectors stay put while the list grows.
                memory_.push_back(impl_->memoryPictures.back()->image);
            }
        }

        // The cap of 9999 keeps the number within the four digits of the section name.
        for (int n = 1; n <= std::min(panelCount, 9999); ++n) {
            auto panel = std::make_unique<UiPanel>();
            panel->number = n;
            char name[16];
            std::snprintf(name, sizeof name, "PANEL%04d", n);
            const auto* section = def.Find(name);
            if (section == nullptr) {
                errors_ |= UI_ERR_PANEL;
                // A panel that fails still takes its place, empty, because GetPanel finds panel n
                // at index n - 1.
                panels_.push_back(std::move(panel));
                continue;
            }
            if (!ParseEffect(def.Get(name, "inserteffect", "nothing").c_str(),
                             &panel->insertEffect) ||
                !ParseEffect(def.Get(name, "deleteeffect", "normal").c_str(),
                             &panel->deleteEffect)) {
                errors_ |= UI_ERR_PANEL;
                panels_.push_back(std::move(panel));
                continue;
            }
            bool started = false;
            for (const auto& e : section->entries) {
                // Entries before the first "resource" key are settings such as the effects. From
                // that key on, every entry is taken as a control, whatever its name.
                if (!started && e.first.compare(0, 8, "resource") != 0)
                    continue;
                started = true;
                if (e.second.empty()) {
                    // An empty value keeps its place as a null pointer, so loops over controls
                    // must test for null.
                    panel->controls.push_back(nullptr);
                    continue;
                }
                auto control = std::make_unique<UiControl>();
                int kind = 0;
                if (!ParseControlDefinition(&kind, control.get(), e.second.c_str())) {
                    // A fresh record replaces the half-filled one, and kind 0 marks it as no
                    // control.
                    control = std::make_unique<UiControl>();
                    control->kind = 0;
                    errors_ |= UI_ERR_PANEL;
                }
                control->panel = n;
                // The id is the number after the eight letters of "resource": "resource0012" gives
                // 12.
                control->id = e.first.size() > 8 ? ParseNumber(e.first.substr(8)) : 0;
                panel->controls.push_back(std::move(control));
            }
            if (!started)
                errors_ |= UI_ERR_PANEL;
            // Button lists collect the radio buttons of their group, in definition order.
            for (auto& list : panel->controls) {
                if (!list || list->kind != UI_BUTTONLIST)
                    continue;
                // This waits until all controls are parsed, since a radio button may come after
                // its list. The list holds plain pointers to controls the panel owns. If two lists
                // name the same group, both hold the button and the later one becomes its owner.
                for (auto& r : panel->controls)
                    if (r && r->kind == UI_RADIOBUTTON && r->group == list->group) {
                        list->buttons.push_back(r.get());
                        r->owner = list->id;
                    }
            }
            panels_.push_back(std::move(panel));
        }
    }
    // Both sides must be positive; a size refused above was set to 0 and so gets no canvas.
    if (width_ > 0 && height_ > 0)
        CreateDibSurface(&canvas_, {width_, height_}, 24);
}
