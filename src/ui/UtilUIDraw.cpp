// Drawing of the user-interface engine: the stack of shown panels, every control kind in every
// state on the 24-bit canvas, presenting, and the operations panels call to change controls.
#include <algorithm>
#include <cstring>

#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "ui/UiCharSet.h"
#include "ui/UtilUI.h"
#include "ui/UtilUIInternal.h"

using namespace uiinternal;

namespace
{
// Selects a clip rectangle on a target for the life of the guard and restores the old clip.
class ClipGuard
{
  public:
    // The rectangle is intersected with a clip already in force, so nested guards can only narrow
    // the drawing area. A button list drawn inside DrawPanel therefore stays within both the list
    // and the area being repainted. A null target makes the whole guard do nothing.
    ClipGuard(DrawTarget* dc, const RECT& rect) : dc_(dc)
    {
        if (dc_ == nullptr)
            return;
        had_ = dc_->GetClip(&old_);
        DrawRegion region = MakeRectRegion(rect);
        if (had_)
            region = CombineRegions(region, old_, RGN_AND);
        dc_->SetClip(&region);
    }
    ~ClipGuard()
    {
        // Passing null when there was no clip before removes the guard's own clip instead of
        // leaving it set for later drawing.
        if (dc_ != nullptr)
            dc_->SetClip(had_ ? &old_ : nullptr);
    }
    // Not copyable, since a second guard would put the old clip back at the wrong moment.
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

  private:
    DrawTarget* dc_;
    DrawRegion old_;
    bool had_ = false;
};

// Turns a control's font into drawing settings; a null font gives DejaVu Sans at height 12.
// Alignment and direction are left at their defaults for the caller to fill in.
DrawFont ToDrawFont(const UiFont* font)
{
    DrawFont d;
    if (font != nullptr) {
        // The copy stops one byte short of the buffer and does not write that last byte, so a face
        // name that fills it relies on DrawFont starting out zeroed.
        std::strncpy(d.face, font->face, sizeof d.face - 1);
        d.height = font->size;
        d.style = font->style;
        std::memcpy(d.color, font->color, 3);
    } else {
        std::strcpy(d.face, "DejaVu Sans");
        d.height = 12;
    }
    return d;
}

// Index of the picture of a push button state; -1 draws nothing, -2 stops the drawing.
int PushPictureIndex(int state)
{
    // The result is a slot in UiControl::pictures. DrawControl answers 1 for both negative values,
    // so a button without a picture for its state does not end the drawing of its panel.
    switch (state) {
    case UI_NORMAL:
        return 0;
    case UI_SELECT:
        return 1;
    case UI_FOCUS:
        return 2;
    case UI_DISABLE:
        return 3;
    case UI_EXTEND1:
        return 4;
    case UI_EXTEND2:
        return 5;
    case UI_INVISIBLE:
        return -1;
    default:
        return -2;
    }
}

// Maps a radio button or check box state to its picture slot. The slots do not follow the numeric
// order of the states: 4 uses slot 1 while 3 uses slot 2. DrawRadioLike draws nothing for either
// negative result and still reports success.
int RadioPictureIndex(int state)
{
    switch (state) {
    case 1:
        return 0;
    case 4:
        return 1;
    case 3:
        return 2;
    case 6:
        return 3;
    case 8:
        return 4;
    case 32:
        return 5;
    case 64:
        return 6;
    case 16:
        return -1;
    default:
        return -2;
    }
}
} // namespace

// Returns a picture from the cache, loading it on first use. The cache keeps ownership, so callers
// must not free the result. Each picture is a separate heap object, so adding further pictures
// does not move it. Null means an empty name or a failed load.
const DibImage* UtilUI::GetPicture(const char* name, bool buttonFolder)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (name == nullptr || *name == '\0')
        return nullptr;
    const std::string& folder = buttonFolder ? buttonPath_ : imagePath_;
    // The full path is the cache key, so the same file name in the button folder and in the image
    // folder gives two entries.
    std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    auto it = impl_->pictures.find(path);
    if (it != impl_->pictures.end())
        return &it->second->image;
    auto pic = std::make_unique<UiPicture>();
    const int loaded =
        folder.empty() ? UiLoadPicture(path, pic.get()) : UiLoadPictureIn(folder, name, pic.get());
    if (loaded != 0)
        return nullptr; // not kept, so a file that appears later is found
    // The address is taken before the move because pic is empty afterwards; the picture itself
    // stays where it is.
    const DibImage* image = &pic->image;
    impl_->pictures.emplace(path, std::move(pic));
    return image;
}

// Gives the size of the first `length` bytes, so the text needs no terminator at that place. With
// nothing to measure the width is 0 and the height is the font's size, or 0 without a font.
// Otherwise a null font means font 1.
SIZE UtilUI::MeasureText(const UiFont* font, const char* text, size_t length)
{
    if (text == nullptr || canvas_.dc == nullptr || length == 0)
        return {0, font != nullptr ? font->size : 0};
    if (font == nullptr)
        font = GetFont(1);
    const DrawFont d = ToDrawFont(font);
    SIZE s = canvas_.dc->MeasureText(CreateTextFont(d, 0), text, length);
    return s;
}

namespace
{
// Draws a picture unscaled at (x, y), only the part inside `limit`.
int DrawPictureAt(DibSurface* canvas, const DibImage& image, int x, int y, const RECT& limit)
{
    // A DIB stored top-down has a negative height, hence the absolute value.
    const int w = image.header.biWidth;
    const int h = std::abs(image.header.biHeight);
    RECT dst{x, y, x + w, y + h};
    // The limit includes its right and bottom pixels while drawing rectangles exclude theirs,
    // hence the + 1. A picture 100 wide at x = 10 with a limit from 50 to 79 is drawn from 50 up
    // to 80, out of source columns 40 to 70.
    RECT part{std::max(dst.left, limit.left), std::max(dst.top, limit.top),
              std::min(dst.right, limit.right + 1), std::min(dst.bottom, limit.bottom + 1)};
    if (part.left >= part.right || part.top >= part.bottom)
        return 0;
    RECT src{part.left - x, part.top - y, part.right - x, part.bottom - y};
    return DrawDibMasked(*canvas, part, image, src);
}

int DrawPictureScaled(DibSurface* canvas, const DibImage& image, const RECT& dst)
{
    // The whole picture is stretched over dst. No limit is taken here, so only the clip set on the
    // canvas cuts the result.
    const RECT src{0, 0, image.header.biWidth, std::abs(image.header.biHeight)};
    if (dst.right <= dst.left || dst.bottom <= dst.top)
        return 0;
    return DrawDibScaledMasked(*canvas, dst, image, src);
}

// Draws a control's caption in its rectangle. Line breaks switch on the multi-line flag only for
// horizontal text; a vertical caption is passed on without it. Empty text is left out early.
void DrawCaption(DibSurface* canvas, const RECT& rect, const std::string& text, const UiFont* font,
                 int alongAlign, int acrossAlign, int vertical)
{
    if (text.empty())
        return;
    DrawFont d = ToDrawFont(font);
    d.alignAlong = alongAlign;
    d.alignAcross = acrossAlign;
    d.vertical = vertical;
    const bool multiLine = text.find('\n') != std::string::npos;
    DrawTextRotatedOnSurface(*canvas, rect, text.c_str(), d, 0, {rect.left, rect.top},
                             multiLine && !vertical ? 1 : 0);
}
} // namespace

// The area a control can draw on, used to decide whether it needs drawing and what to present
// afterwards. It must cover everything DrawControl paints for the control, or parts would stay
// stale on the window.
RECT UtilUI::ControlArea(const UiControl& c) const
{
    switch (c.kind) {
    case UI_PUSHBUTTON:
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
    case UI_EDIT:
        // An edit includes its caption rectangle even with an empty caption, because DrawEdit
        // writes the typed text and the caret there.
        return c.caption.empty() && c.kind != UI_EDIT ? c.rect : UnionRect(c.rect, c.captionRect);
    case UI_SLIDER: {
        // The thumb can reach past the end of the track, so the area grows by half a thumb at both
        // ends. A track from 100 to 300 with a thumb 20 wide gives 90 to 310.
        RECT r = c.rect;
        if (c.orientation == 1) {
            r.top -= c.thumb.cy / 2;
            r.bottom += c.thumb.cy / 2;
        } else {
            r.left -= c.thumb.cx / 2;
            r.right += c.thumb.cx / 2;
        }
        return c.caption.empty() ? r : UnionRect(r, c.captionRect);
    }
    default:
        return c.rect;
    }
}

// Draws a radio button or check box. The rectangles come as arguments, not from the control,
// because a list button stores them relative to its list and the caller has to shift them first.
// The result is 0 only when the picture cannot be loaded.
int UtilUI::DrawRadioLike(DibSurface* canvas, UiControl& c, RECT rect, RECT caption)
{
    const int index = RadioPictureIndex(c.state);
    if (index == -1)
        return 1;
    if (index == -2)
        return 1; // a state without a picture of its own draws nothing
    // A state without a picture name of its own falls back to the normal picture in slot 0.
    const char* name = c.pictures[index][0] != '\0' ? c.pictures[index] : c.pictures[0];
    const DibImage* pic = GetPicture(name, true);
    if (pic == nullptr)
        return 0;
    DrawPictureAt(canvas, *pic, rect.left, rect.top, {rect.left, rect.top, 32767, 32767});
    DrawCaption(canvas, caption, c.caption, c.font, 0, 0, 0);
    return 1;
}

// Draws the edit's picture, then the visible part of its text, then the caret or selection when it
// has the focus. An unknown state returns 0 here, which ends the drawing of the panel, unlike the
// other buttons where it counts as success.
int UtilUI::DrawEdit(DibSurface* canvas, UiControl& c)
{
    int index;
    switch (c.state) {
    case UI_NORMAL:
        index = 0;
        break;
    case UI_FOCUS:
        index = 1;
        break;
    case UI_DISABLE:
        index = 2;
        break;
    case UI_INVISIBLE:
        return 1;
    default:
        return 0;
    }
    const char* name = c.pictures[index][0] != '\0' ? c.pictures[index] : c.pictures[0];
    const DibImage* pic = GetPicture(name, true);
    if (pic == nullptr)
        return 0;
    DrawPictureAt(canvas, *pic, c.rect.left, c.rect.top, {-32768, -32768, 32767, 32767});
    // Must come before the lines below, since text, caret and selection are all laid out from
    // c.firstShown.
    ScrollEdit(c);
    const RECT& tr = c.captionRect;
    const char* text = c.text.data();
    const int length = c.TextLength();
    const UiFont* font = c.font != nullptr ? c.font : GetFont(1);
    {
        // Keeps long text and the selection inside the text rectangle; the block ends the clip
        // before the method returns.
        ClipGuard clip(canvas->dc, {tr.left, tr.top, tr.right, tr.bottom});
        if (length > c.firstShown) {
            DrawFont d = ToDrawFont(font);
            // The height is taken from a fixed sample with a tall and a descending letter, so the
            // line does not move up or down as the text changes. In a box from 20 to 50 a height
            // of 16 puts the text at y = 27.
            const int textHeight = MeasureText(font, "Ag", 2).cy;
            const int y = tr.top + ((tr.bottom - tr.top) - textHeight) / 2;
            canvas->dc->DrawText(tr.left, y, CreateTextFont(d, 0), text + c.firstShown,
                                 static_cast<size_t>(length - c.firstShown), DrawFontColor(d));
        }
        if (c.state == UI_FOCUS) {
            // Turns a character position into an x coordinate by measuring the shown text before
            // it. A position scrolled out on the left lands on the left edge, so a selection
            // starting there is drawn from the edge.
            auto xAt = [&](int pos) {
                if (pos <= c.firstShown)
                    return tr.left;
                return tr.left + MeasureText(font, text + c.firstShown,
                                             static_cast<size_t>(pos - c.firstShown))
                                     .cx;
            };
            const int caretX = xAt(c.caret);
            // Equal caret and anchor mean that nothing is selected, so a bar two pixels wide is
            // inverted. Otherwise the selection is inverted, up to the right edge at most. The
            // hidden phase of the caret affects the bar alone.
            if (c.caret == c.anchor) {
                if (!impl_->caretHidden)
                    canvas->dc->InvertRect({caretX, tr.top, caretX + 2, tr.bottom});
            } else {
                const int a = xAt(std::min(c.caret, c.anchor));
                const int b = xAt(std::max(c.caret, c.anchor));
                canvas->dc->InvertRect({a, tr.top, std::min(b, tr.right), tr.bottom});
            }
            // Remembered at drawing time, so both are only as fresh as the last drawing of a
            // focused edit. The pointer does not own the control, which is why ShowPanel,
            // RemovePanel and AddListButton reset it.
            caretPoint_ = {caretX, tr.top};
            focusedEdit_ = &c;
        }
    }
    return 1;
}

// Draws one control and returns 1 on success, also when its state has nothing to show; 0 means a
// failure and makes DrawPanel stop. The clip rectangle includes its edges and only limits unscaled
// pictures; the rest relies on the clip set on the canvas.
int UtilUI::DrawControl(DibSurface* canvas, UiControl& c, const RECT* clip)
{
    const RECT limit = clip != nullptr ? *clip : RECT{-32768, -32768, 32767, 32767};
    switch (c.kind) {
    case UI_IMAGE: {
        const DibImage* pic = nullptr;
        // Memory pictures are numbered from 1, so 1 selects memory_[0]. Zero or a number past the
        // count falls back to the picture file, but a valid slot without pixels is a failure.
        if (c.memory > 0 && c.memory <= MemoryCount()) {
            pic = &memory_[static_cast<size_t>(c.memory - 1)];
            if (pic->pixels == nullptr)
                return 0;
        } else {
            pic = GetPicture(c.pictures[0], false);
        }
        if (pic == nullptr)
            return 0;
        if (c.resize)
            DrawPictureScaled(canvas, *pic, c.rect);
        else
            DrawPictureAt(canvas, *pic, c.rect.left, c.rect.top, limit);
        return 1;
    }
    case UI_TEXT: {
        if (c.caption.empty())
            return 1;
        DrawFont d = ToDrawFont(c.font != nullptr ? c.font : GetFont(1));
        d.alignAlong = c.alignH;
        d.alignAcross = c.alignV;
        d.vertical = c.direction;
        const bool multiLine = c.caption.find('\n') != std::string::npos;
        // Wrapping is on when textArgs[1] asks for it, or when horizontal text contains a line
        // break.
        const int wrap = c.textArgs[1] != 0 || (multiLine && c.direction == 0) ? 1 : 0;
        DrawTextRotatedOnSurface(*canvas, c.rect, c.caption.c_str(), d, c.textArgs[0],
                                 {c.rect.left, c.rect.top}, wrap);
        return 1;
    }
    case UI_PUSHBUTTON: {
        const int index = PushPictureIndex(c.state);
        if (index == -1)
            return 1;
        if (index == -2)
            return 1;
        const char* name = c.pictures[index][0] != '\0' ? c.pictures[index] : c.pictures[0];
        const DibImage* pic = GetPicture(name, true);
        if (pic == nullptr)
            return 0;
        DrawPictureAt(canvas, *pic, c.rect.left, c.rect.top, limit);
        // A copy is shifted, so the pressed look leaves the stored caption rectangle unchanged and
        // the caption returns to its place on release.
        RECT cap = c.captionRect;
        if (c.state == UI_SELECT)
            cap = Offset(cap, c.pressedOffset.x, c.pressedOffset.y);
        DrawCaption(canvas, cap, c.caption, c.font, 1, 0, 0);
        return 1;
    }
    case UI_RADIOBUTTON:
        if (c.owner != 0)
            return 1; // drawn by its list
        return DrawRadioLike(canvas, c, c.rect, c.captionRect);
    case UI_CHECKBOX:
        return DrawRadioLike(canvas, c, c.rect, c.captionRect);
    case UI_SLIDER: {
        int thumbIndex;
        // Pictures come in pairs, the thumb in an even slot and the track in the next: 0 and 1 for
        // normal, 2 and 3 for focus, 4 and 5 for disabled. An empty name in either falls back to
        // slot 0.
        switch (c.state) {
        case UI_NORMAL:
            thumbIndex = 0;
            break;
        case UI_FOCUS:
            thumbIndex = 2;
            break;
        case UI_DISABLE:
            thumbIndex = 4;
            break;
        case UI_INVISIBLE:
            return 1;
        default:
            return 1;
        }
        const char* thumbName =
            c.pictures[thumbIndex][0] != '\0' ? c.pictures[thumbIndex] : c.pictures[0];
        const char* trackName =
            c.pictures[thumbIndex + 1][0] != '\0' ? c.pictures[thumbIndex + 1] : c.pictures[0];
        const DibImage* track = GetPicture(trackName, true);
        const DibImage* thumb = GetPicture(thumbName, true);
        if (track == nullptr || thumb == nullptr)
            return 0;
        DrawPictureScaled(canvas, *track, c.rect);
        // Thumb place; a slider with one position keeps its thumb at the track's start.
        const int positions = SliderPositions(c.range);
        const long long span = positions - 1;
        long long d = 0;
        // The division by step is done only when there is more than one position. The clamp keeps
        // the thumb on the track when the stored position lies outside the range, without changing
        // that stored value.
        if (span > 0) {
            d = (static_cast<long long>(c.range.position) - c.range.minimum) / c.range.step;
            d = std::clamp<long long>(d, 0, span);
        }
        RECT tr;
        if (c.orientation == 1) {
            const long long top =
                span > 0 ? c.rect.top + d * (c.rect.bottom - c.thumb.cy / 2 - c.rect.top) / span
                         : c.rect.top;
            tr = {c.rect.left, static_cast<int>(top), c.rect.left + c.thumb.cx,
                  static_cast<int>(top) + c.thumb.cy};
        } else {
            // The left edge runs from the track's start to half a thumb before its end. With a
            // track from 100 to 300, a thumb 20 wide and step 3 of 5, left is 100 + 190 * 3 / 5 =
            // 214; at step 5 it is 290, so the thumb ends at 310. The wide type keeps the product
            // from overflowing.
            const long long left =
                span > 0 ? c.rect.left + (c.rect.right - c.thumb.cx / 2 - c.rect.left) * d / span
                         : c.rect.left;
            tr = {static_cast<int>(left), c.rect.top, static_cast<int>(left) + c.thumb.cx,
                  c.rect.top + c.thumb.cy};
        }
        // The count test comes first because indexing the map with a missing key would insert an
        // empty entry, which would then be dereferenced. Targa thumbs keep their own size; others
        // are stretched to the thumb size of the control.
        const bool targa = impl_->pictures.count(buttonPath_ + "/" + thumbName) != 0 &&
                           impl_->pictures[buttonPath_ + "/" + thumbName]->kind == UI_PICTURE_TARGA;
        if (targa)
            DrawPictureAt(canvas, *thumb, tr.left, tr.top, limit);
        else
            DrawPictureScaled(canvas, *thumb, tr);
        // Only orientation 2 gets a horizontal caption; any other value gets a vertical one.
        if (c.orientation == 2)
            DrawCaption(canvas, c.captionRect, c.caption, c.font, 1, 2, 0);
        else
            DrawCaption(canvas, c.captionRect, c.caption, c.font, 0, 0, 1);
        return 1;
    }
    case UI_EDIT:
        return DrawEdit(canvas, c);
    case UI_BUTTONLIST: {
        // Confines the rows to the list, so a partly visible row is cut at its edge. Each button
        // is shifted by the list's left edge and by the row's top that the walk supplies.
        ClipGuard guard(canvas->dc, {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
        const bool drawn = WalkListButtons(c, [&](UiControl& b, int rowTop) {
            return DrawRadioLike(canvas, b, Offset(b.rect, c.rect.left, rowTop),
                                 Offset(b.captionRect, c.rect.left, rowTop)) != 0;
        });
        return drawn ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Draws the controls that touch rect, in stored order, so later ones cover earlier ones. An empty
// slot or a control that fails ends the drawing at once, and the paint callback is then not
// called. The rectangle includes its right and bottom edges.
int UtilUI::DrawPanel(DibSurface* canvas, UiPanel& panel, const RECT& rect)
{
    if (canvas == nullptr || canvas->dc == nullptr)
        return 0;
    ClipGuard guard(canvas->dc, {rect.left, rect.top, rect.right + 1, rect.bottom + 1});
    for (auto& slot : panel.controls) {
        if (!slot || slot->kind == 0)
            return 0;
        if (!RectsOverlap(ControlArea(*slot), rect))
            continue;
        if (!DrawControl(canvas, *slot, &rect))
            return 0;
    }
    // Runs last and still under the clip, so what the callback draws lies over the controls but
    // cannot leave the area being repainted. It is called on partial repaints too.
    if (panel.paint)
        panel.paint(canvas, panel.context);
    return 1;
}

// Rebuilds an area of the canvas from the shown panels without presenting it. A panel that fails
// makes the result 0, yet the panels above it are still drawn.
int UtilUI::ComposePanels(DibSurface* canvas, const RECT& rect)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (canvas == nullptr || canvas->dc == nullptr || bottom_ == 0)
        return 0;
    UiPanel* top = GetPanel(top_);
    // When one bitmap image on the top panel covers the whole area, the panels below would be
    // hidden anyway, so only the top one is drawn. With a single panel the loop below does the
    // same work.
    if (top != nullptr && top_ != bottom_) {
        for (auto& c : top->controls)
            if (c && c->kind == UI_IMAGE && c->rect.left <= rect.left && c->rect.top <= rect.top &&
                c->rect.right >= rect.right && c->rect.bottom >= rect.bottom &&
                HasBmpExtension(c->pictures[0]))
                return DrawPanel(canvas, *top, rect);
    }
    int ok = 1;
    // Follows the links from the bottom upwards, so that higher panels paint over lower ones.
    for (int n = bottom_; n != 0;) {
        UiPanel* p = GetPanel(n);
        if (p == nullptr)
            break;
        if (!DrawPanel(canvas, *p, rect))
            ok = 0;
        n = p->above;
    }
    return ok;
}

// Copies part of the canvas to the window. The given rectangle includes its edges; it is cut to
// the client area and made exclusive. With a client area from 0 to 799, columns 790 to 850 become
// 790 up to 800.
void UtilUI::PresentRect(const RECT& rect)
{
    if (window_ == nullptr || canvas_.dc == nullptr)
        return;
    const RECT client = ClientRect();
    RECT r{std::max(rect.left, client.left), std::max(rect.top, client.top),
           std::min(rect.right + 1, client.right + 1),
           std::min(rect.bottom + 1, client.bottom + 1)};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    window_->Present(canvas_, r, r, nullptr);
}

// Mode 0 composes the area anew and then presents it; any other mode only presents what the canvas
// already holds. A null rectangle means the whole client area. Nothing happens while no panel is
// shown.
void UtilUI::Paint(const RECT* rect, int mode)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (bottom_ == 0)
        return;
    const RECT area = rect != nullptr ? *rect : ClientRect();
    if (mode == 0) {
        ComposePanels(&canvas_, area);
        PresentRect(area);
    } else if (window_ != nullptr && canvas_.dc != nullptr) {
        const RECT client = ClientRect();
        const RECT whole{0, 0, client.right + 1, client.bottom + 1};
        const RECT clip{area.left, area.top, area.right + 1, area.bottom + 1};
        window_->Present(canvas_, whole, whole, rect != nullptr ? &clip : nullptr);
    }
}

namespace
{
// Controls whose caption sits in its own rectangle beside the control.
bool HasCaptionRect(const UiControl& c)
{
    return c.kind != UI_IMAGE && c.kind != UI_TEXT && c.kind != UI_BUTTONLIST;
}

// The control when it is of the kind asked for, else null.
UiControl* OfKind(UiControl* c, int kind)
{
    return c != nullptr && c->kind == kind ? c : nullptr;
}

// Whether `panel` is one of the shown panels, walking up the stack from `bottom`.
template <typename GetPanelFn> bool StackHolds(int bottom, int panel, GetPanelFn getPanel)
{
    // Every number linked in the stack must name an existing panel, since the result of getPanel
    // is used unchecked. The walk ends at link 0, so panel 0 is reported as not shown.
    for (int n = bottom; n != 0; n = getPanel(n)->above)
        if (n == panel)
            return true;
    return false;
}

RECT PanelArea(const UiPanel& p)
{
    // Marks whether r holds a real rectangle yet. Without it the first union would include the
    // zero rectangle, and a panel at (200, 100) would get an area reaching from the origin.
    bool any = false;
    RECT r{};
    for (const auto& c : p.controls) {
        if (!c || c->kind == 0)
            continue;
        RECT a = c->rect;
        if (HasCaptionRect(*c) && !c->caption.empty())
            a = UnionRect(a, c->captionRect);
        r = any ? UnionRect(r, a) : a;
        any = true;
    }
    return r;
}
} // namespace

// Makes one panel the whole stack and draws it over the full client area. Mode 0 first puts its
// controls back to their defaults, mode 1 keeps their present state, and other modes are refused.
// If drawing fails the result is 0 and nothing is presented, but the panel is already the shown
// one.
int UtilUI::ShowPanel(int panel, int mode, UiPaintCallback paint, intptr_t context)
{
    // The mutex is recursive because locked methods call each other: this one goes on to
    // RestorePanelDefaults, which locks again.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (mode != 0 && mode != 1)
        return 0;
    UiPanel* p = GetPanel(panel);
    if (p == nullptr || panel == 0)
        return 0;
    if (mode == 0)
        RestorePanelDefaults(panel, 0);
    // A button lit by a click on a panel that goes now would still be lit when it comes back.
    if (litPanel_ != panel)
        UnlightButton(0);
    // The links of all panels are cleared, because any of them may have been part of the stack
    // that is replaced.
    for (auto& q : panels_)
        q->below = q->above = 0;
    p->paint = std::move(paint);
    p->context = context;
    bottom_ = top_ = panel;
    focusedEdit_ = nullptr;
    const RECT client = ClientRect();
    if (!DrawPanel(&canvas_, *p, client))
        return 0;
    PresentRect(client);
    return 1;
}

// Puts a panel on top of those shown, with the same modes as ShowPanel. Showing a panel that is
// already in the stack moves it to the top.
int UtilUI::PushPanel(int panel, int mode, UiPaintCallback paint, intptr_t context)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (mode != 0 && mode != 1)
        return 0;
    UiPanel* p = GetPanel(panel);
    if (p == nullptr || panel == 0)
        return 0;
    if (mode == 0)
        RestorePanelDefaults(panel, 0);
    // A panel already in the stack is taken out first so that the links stay a simple list.
    if (StackHolds(bottom_, panel, [this](int n) { return GetPanel(n); }))
        RemovePanel(panel, 0);
    p->paint = std::move(paint);
    p->context = context;
    // The old top becomes the neighbour below. Pushing 5 onto a stack holding only 3 gives 5.below
    // = 3 and 3.above = 5; on an empty stack the panel becomes both bottom and top.
    p->below = top_;
    p->above = 0;
    if (top_ != 0)
        GetPanel(top_)->above = panel;
    else
        bottom_ = panel;
    top_ = panel;
    // Only the new panel's own area is drawn and presented, on top of what the canvas already
    // shows of the panels below.
    const RECT area = PanelArea(*p);
    if (!DrawPanel(&canvas_, *p, area))
        return 0;
    PresentRect(area);
    return 1;
}

// Takes a panel out of the stack; 0 stands for the top one. The panel and its controls continue to
// exist and can be shown again. Fails when the panel is not shown.
int UtilUI::RemovePanel(int panel, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (panel == 0)
        panel = top_;
    UiPanel* p = GetPanel(panel);
    if (p == nullptr || bottom_ == 0)
        return 0;
    if (!StackHolds(bottom_, panel, [this](int n) { return GetPanel(n); }))
        return 0;
    // Joins the two neighbours, or moves the end of the stack when there is none on that side.
    // Removing 3 from 2, 3, 5 leaves 2.above = 5 and 5.below = 2.
    if (p->below != 0)
        GetPanel(p->below)->above = p->above;
    else
        bottom_ = p->above;
    if (p->above != 0)
        GetPanel(p->above)->below = p->below;
    else
        top_ = p->below;
    p->above = p->below = 0;
    if (focusedEdit_ != nullptr && focusedEdit_->panel == panel)
        focusedEdit_ = nullptr;
    if (litPanel_ == panel)
        UnlightButton(0);
    // The links are already closed here, so composing the area brings up what the panel covered.
    // After the last panel is removed Paint returns at once and the window keeps its picture.
    if (redraw) {
        const RECT area = PanelArea(*p);
        Paint(&area, 0);
    }
    return 1;
}

// Searches the panel's slots by id and skips empty ones. List buttons are found too, as they are
// stored in the panel like other controls. The panel keeps ownership of the result.
UiControl* UtilUI::GetControl(int panel, int control)
{
    UiPanel* p = GetPanel(panel);
    if (p == nullptr)
        return nullptr;
    for (auto& c : p->controls)
        if (c && c->kind != 0 && c->id == control)
            return c.get();
    return nullptr;
}

int UtilUI::GetControlType(int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    return c != nullptr ? c->kind : 0;
}

// Counts the slots, including empty ones, so the number can exceed that of the usable controls.
int UtilUI::GetControlCount(int panel)
{
    UiPanel* p = GetPanel(panel);
    return p != nullptr ? static_cast<int>(p->controls.size()) : 0;
}

// Searches from the last control to the first, the reverse of the drawing order, so the one drawn
// on top wins. The state is not looked at, so invisible and disabled controls are reported as
// well.
UiControl* UtilUI::ControlAtPoint(int panel, POINT point, int* kind)
{
    UiPanel* p = GetPanel(panel);
    if (kind != nullptr)
        *kind = 0;
    if (p == nullptr)
        return nullptr;
    for (auto it = p->controls.rbegin(); it != p->controls.rend(); ++it) {
        UiControl* c = it->get();
        // List buttons have rectangles relative to their list: the list answers for them.
        if (c == nullptr || c->kind == 0 || (c->kind == UI_RADIOBUTTON && c->owner != 0))
            continue;
        // Only an edit also answers in its text rectangle; a click on the caption of another
        // control does not count as a hit on it.
        RECT area = c->rect;
        if (c->kind == UI_EDIT)
            area = UnionRect(c->rect, c->captionRect);
        if (PointIn(area, point)) {
            if (kind != nullptr)
                *kind = c->kind;
            return c;
        }
    }
    return nullptr;
}

void UtilUI::RedrawControl(UiControl& c)
{
    if (bottom_ == 0 || canvas_.dc == nullptr)
        return;
    // A list button cannot be drawn alone, as its rectangles are relative to the list, so the
    // whole list is redrawn in its place.
    UiControl* target = &c;
    if (c.kind == UI_RADIOBUTTON && c.owner != 0) {
        UiControl* list = GetControl(c.panel, c.owner);
        if (list != nullptr)
            target = list;
    }
    // Opaque buttons and edits are drawn alone, without composing what lies below them.
    if ((target->kind == UI_PUSHBUTTON || target->kind == UI_EDIT) &&
        HasBmpExtension(target->pictures[0]) && target->state != UI_INVISIBLE) {
        const RECT area = ControlArea(*target);
        if (DrawControl(&canvas_, *target, nullptr))
            PresentRect(area);
        return;
    }
    // Everything else is composed with the panels below it. A button or edit that has become
    // invisible must take this way, because what it covered has to appear again.
    const RECT area = ControlArea(*target);
    Paint(&area, 0);
}

// Changes the state of a control that has one; images, texts and button lists are refused with 0.
// Radio buttons go through SetRadioState, since selecting one affects its group.
int UtilUI::SetControlState(int panel, int control, int state, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = GetControl(panel, control);
    if (c == nullptr)
        return 0;
    switch (c->kind) {
    case UI_PUSHBUTTON:
        ForgetLitButton(c->panel, c->id);
        c->state = state;
        break;
    case UI_SLIDER:
    case UI_EDIT:
        c->state = state;
        break;
    case UI_RADIOBUTTON:
        return SetRadioState(panel, control, state, redraw);
    case UI_CHECKBOX:
        c->state = state;
        // Only the focus and normal states carry the check mark with them. Any other state, such
        // as disabled, leaves checked as it was.
        if (state == UI_FOCUS)
            c->checked = 1;
        else if (state == UI_NORMAL)
            c->checked = 0;
        break;
    default:
        return 0;
    }
    if (redraw)
        RedrawControl(*c);
    return 1;
}

// A control kind without a state sets the output to 0 and fails; a control that is not found
// leaves the output untouched.
int UtilUI::GetControlState(int* state, int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || state == nullptr)
        return 0;
    switch (c->kind) {
    case UI_PUSHBUTTON:
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
    case UI_SLIDER:
    case UI_EDIT:
        *state = c->state;
        return 1;
    default:
        *state = 0;
        return 0;
    }
}

// Sets a radio button and keeps its group to one selected button. Only UI_FOCUS selects and clears
// the others; UI_NORMAL clears this button alone, and other states leave its checked mark
// unchanged.
int UtilUI::SetRadioState(int panel, int control, int state, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = OfKind(GetControl(panel, control), UI_RADIOBUTTON);
    if (c == nullptr)
        return 0;
    UiPanel* p = GetPanel(c->panel);
    if (state != UI_FOCUS) {
        c->state = state;
        if (state == UI_NORMAL)
            c->checked = 0;
        if (redraw)
            RedrawControl(*c);
        return 1;
    }
    c->state = UI_FOCUS;
    c->checked = 1;
    if (redraw)
        RedrawControl(*c);
    for (auto& o : p->controls) {
        if (!o || o.get() == c || o->kind != UI_RADIOBUTTON || o->group != c->group)
            continue;
        // Testing both marks also catches a button that is checked but in another state, such as
        // disabled; it is returned to normal too.
        if (o->state == UI_FOCUS || o->checked) {
            o->state = UI_NORMAL;
            o->checked = 0;
            if (redraw && o->owner == 0)
                RedrawControl(*o);
        }
    }
    return 1;
}

// Radio buttons and check boxes read only data[0] and accept 0 or 1. A slider reads five values,
// so the caller must supply all of them.
int UtilUI::SetControlData(int panel, int control, const int32_t* data, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || data == nullptr)
        return 0;
    switch (c->kind) {
    case UI_RADIOBUTTON:
        if (data[0] == 1)
            return SetRadioState(panel, control, UI_FOCUS, redraw);
        if (data[0] == 0)
            return SetRadioState(panel, control, UI_NORMAL, redraw);
        return 0;
    case UI_CHECKBOX:
        if (data[0] != 0 && data[0] != 1)
            return 0;
        c->checked = data[0];
        c->state = data[0] ? UI_FOCUS : UI_NORMAL;
        break;
    case UI_SLIDER:
        // The order is position, maximum, minimum, step and extra, the same as GetControlData
        // returns.
        c->range = {data[0], data[1], data[2], data[3], data[4]};
        break;
    default:
        return 0;
    }
    if (redraw)
        RedrawControl(*c);
    return 1;
}

int UtilUI::SetControlValue(int panel, int control, int32_t value, int redraw)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr)
        return 0;
    // A slider needs its full block, so the new position is joined with the four values it already
    // has. The other kinds read a single number, which is why the address of value is enough for
    // them.
    if (c->kind == UI_SLIDER) {
        int32_t block[5] = {value, c->range.maximum, c->range.minimum, c->range.step,
                            c->range.extra};
        return SetControlData(panel, control, block, redraw);
    }
    return SetControlData(panel, control, &value, redraw);
}

int UtilUI::GetControlValue(int32_t* value, int panel, int control)
{
    // Five entries are needed because GetControlData fills all of them for a slider; only the
    // first is handed on. On failure the output becomes 0.
    int32_t data[5] = {0, 0, 0, 0, 0};
    if (value == nullptr)
        return 0;
    const int ok = GetControlData(data, panel, control);
    *value = data[0];
    return ok;
}

// The buffer must have room for five numbers when the control is a slider; for other kinds only
// the first is written.
int UtilUI::GetControlData(int32_t* data, int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || data == nullptr)
        return 0;
    switch (c->kind) {
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
        data[0] = c->checked;
        return 1;
    case UI_SLIDER:
        data[0] = c->range.position;
        data[1] = c->range.maximum;
        data[2] = c->range.minimum;
        data[3] = c->range.step;
        data[4] = c->range.extra;
        return 1;
    default:
        data[0] = 0;
        return 0;
    }
}

// Looks at the focus state, not at the checked mark, so a button that is checked but disabled is
// not reported. The result 0 means that no button is selected.
int UtilUI::GetCheckedInGroup(int panel, int group)
{
    UiPanel* p = GetPanel(panel);
    if (p == nullptr)
        return 0;
    for (auto& c : p->controls)
        if (c && c->kind == UI_RADIOBUTTON && c->group == group && c->state == UI_FOCUS)
            return c->id;
    return 0;
}

// Rows count from 1 up to the number of buttons, so an empty list accepts no row.
int UtilUI::SetListTop(int panel, int list, int row, int redraw)
{
    UiControl* c = OfKind(GetControl(panel, list), UI_BUTTONLIST);
    if (c == nullptr || row < 1 || row > static_cast<int>(c->buttons.size()))
        return 0;
    c->topRow = row;
    if (redraw)
        Paint(&c->rect, 0);
    return 1;
}

int UtilUI::GetListTop(int panel, int list)
{
    UiControl* c = OfKind(GetControl(panel, list), UI_BUTTONLIST);
    return c != nullptr ? c->topRow : 0;
}

// Resets state, check mark and slider range to their initial values; captions, typed text and list
// positions are left as they are. An empty slot makes the result 0, but the remaining controls are
// still reset.
int UtilUI::RestorePanelDefaults(int panel, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiPanel* p = GetPanel(panel);
    if (p == nullptr)
        return 0;
    int ok = 1;
    ForgetLitButton(panel, 0);
    for (auto& c : p->controls) {
        if (!c) {
            ok = 0;
            continue;
        }
        c->state = c->initialState;
        c->checked = c->initialChecked;
        c->range = c->initialRange;
    }
    if (redraw)
        Paint(nullptr, 0);
    return ok;
}

// Adds a copy of the template to a list and returns its id, or 0 on failure. The panel owns the
// copy and the list only points to it. A template with a nonzero id that the panel already uses
// replaces that control.
int UtilUI::AddListButton(int panel, int list, const UiControl* templ, int redraw)
{
    UiControl* l = GetControl(panel, list);
    UiPanel* p = GetPanel(panel);
    if (l == nullptr || l->kind != UI_BUTTONLIST || templ == nullptr ||
        templ->kind != UI_RADIOBUTTON)
        return 0;
    auto copy = std::make_unique<UiControl>(*templ);
    copy->buttons.clear();
    copy->panel = l->panel;
    copy->group = l->group;
    copy->owner = l->id;
    int id = templ->id;
    // Id 0 asks for a free one: the highest id in the panel plus one, so a panel with ids 3 and 7
    // gives 8.
    if (id == 0) {
        for (auto& c : p->controls)
            if (c)
                id = std::max(id, c->id);
        ++id;
    }
    copy->id = id;
    // Kept because copy is empty once it has been moved into the panel, while the list still needs
    // the address.
    UiControl* raw = copy.get();
    bool replaced = false;
    for (auto& c : p->controls)
        if (c && c->id == id) {
            // Pointers to the old control are redirected in every list of the panel before the
            // assignment below destroys it; otherwise those lists would point to freed memory.
            UiControl* old = c.get();
            for (auto& other : p->controls)
                if (other && other->kind == UI_BUTTONLIST)
                    for (auto& b : other->buttons)
                        if (b == old)
                            b = raw;
            // If the old control already sat in this list, the redirection has put the new one in
            // its row. It is appended only when it is not there yet, so it does not appear twice.
            bool inList = false;
            for (auto* b : l->buttons)
                inList = inList || b == raw;
            if (!inList)
                l->buttons.push_back(raw);
            if (focusedEdit_ == old)
                focusedEdit_ = nullptr;
            c = std::move(copy);
            replaced = true;
            break;
        }
    if (!replaced) {
        p->controls.push_back(std::move(copy));
        l->buttons.push_back(raw);
    }
    if (redraw)
        Paint(&l->rect, 0);
    return id;
}

// Takes a button out of the list only. The control remains in the panel's slots, so its id stays
// in use.
int UtilUI::RemoveListButton(int panel, int list, int button, int redraw)
{
    UiControl* l = OfKind(GetControl(panel, list), UI_BUTTONLIST);
    if (l == nullptr)
        return 0;
    auto it = std::find_if(l->buttons.begin(), l->buttons.end(),
                           [&](UiControl* b) { return b->id == button; });
    if (it == l->buttons.end())
        return 0;
    (*it)->owner = 0;
    l->buttons.erase(it);
    // Keeps the top row within the list: with five buttons and top row 5, removing one gives 4. An
    // empty list goes back to 1.
    if (l->topRow > static_cast<int>(l->buttons.size()))
        l->topRow = std::max<int>(1, static_cast<int>(l->buttons.size()));
    if (redraw)
        Paint(&l->rect, 0);
    return 1;
}

// Detaches all buttons as RemoveListButton does for one, again leaving the controls in the panel.
int UtilUI::ClearListButtons(int panel, int list, int redraw)
{
    UiControl* l = OfKind(GetControl(panel, list), UI_BUTTONLIST);
    if (l == nullptr)
        return 0;
    // The owner is cleared before the list forgets the buttons, as their pointers are gone
    // afterwards.
    for (auto* b : l->buttons)
        b->owner = 0;
    l->buttons.clear();
    l->topRow = 1;
    if (redraw)
        Paint(&l->rect, 0);
    return 1;
}

// Moves a panel to an absolute origin by shifting its controls by the difference. From (10, 10) to
// (30, 5) each moves 20 right and 5 up. An unchanged origin succeeds without a repaint.
int UtilUI::MovePanel(int panel, POINT origin, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiPanel* p = GetPanel(panel);
    if (p == nullptr)
        return 0;
    const int dx = origin.x - p->origin.x;
    const int dy = origin.y - p->origin.y;
    if (dx == 0 && dy == 0)
        return 1;
    // Must be taken before the controls move. The union with the new area lets the repaint clear
    // the old place as well as draw the new one.
    const RECT before = PanelArea(*p);
    for (auto& c : p->controls) {
        if (!c)
            continue;
        // List buttons are placed relative to their list.
        if (c->kind == UI_RADIOBUTTON && c->owner != 0)
            continue;
        c->rect = Offset(c->rect, dx, dy);
        if (HasCaptionRect(*c))
            c->captionRect = Offset(c->captionRect, dx, dy);
    }
    p->origin = origin;
    if (redraw && bottom_ != 0) {
        const RECT area = UnionRect(before, PanelArea(*p));
        Paint(&area, 0);
    }
    return 1;
}

int UtilUI::SetControlText(int panel, int control, const char* text, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || text == nullptr)
        return 0;
    switch (c->kind) {
    case UI_TEXT:
    case UI_PUSHBUTTON:
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
    case UI_SLIDER:
        break;
    default:
        return 0;
    }
    c->caption = text;
    if (redraw && bottom_ != 0) {
        // Only the place of the text needs repainting. For a list button the whole list is used,
        // because its caption rectangle is relative to the list and does not name a place on the
        // canvas.
        RECT area = c->kind == UI_TEXT ? c->rect : c->captionRect;
        if (c->kind == UI_RADIOBUTTON && c->owner != 0)
            if (UiControl* l = GetControl(c->panel, c->owner))
                area = l->rect;
        Paint(&area, 0);
    }
    return 1;
}

// The result 0 can mean a stored 0 as well as a control that is missing or not a radio button.
intptr_t UtilUI::GetRadioData(int panel, int control)
{
    UiControl* c = OfKind(GetControl(panel, control), UI_RADIOBUTTON);
    return c != nullptr ? c->userData : 0;
}

int UtilUI::SetRadioData(int panel, int control, intptr_t value)
{
    UiControl* c = OfKind(GetControl(panel, control), UI_RADIOBUTTON);
    if (c == nullptr)
        return 0;
    c->userData = value;
    return 1;
}

// Copies out the settings of a text control. Each output may be null when the caller does not want
// it, and none is written when the control is not a text.
int UtilUI::GetTextControlInfo(int panel, int control, RECT* rect, UiFont* font, int align[3],
                               int32_t args[3], int* direction)
{
    UiControl* c = OfKind(GetControl(panel, control), UI_TEXT);
    if (c == nullptr)
        return 0;
    if (rect != nullptr)
        *rect = c->rect;
    if (font != nullptr)
        *font = c->font != nullptr ? *c->font : UiFont();
    // The direction is given here as the third entry and also through its own output below.
    if (align != nullptr) {
        align[0] = c->alignH;
        align[1] = c->alignV;
        align[2] = c->direction;
    }
    if (args != nullptr)
        for (int i = 0; i < 3; ++i)
            args[i] = c->textArgs[i];
    if (direction != nullptr)
        *direction = c->direction;
    return 1;
}

// Unlike GetTextControlInfo, this fails on a null output, as the rectangle is all it has to give.
int UtilUI::GetImageControlRect(int panel, int control, RECT* rect)
{
    UiControl* c = OfKind(GetControl(panel, control), UI_IMAGE);
    if (c == nullptr || rect == nullptr)
        return 0;
    *rect = c->rect;
    return 1;
}
