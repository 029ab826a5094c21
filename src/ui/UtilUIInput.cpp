// Input of the user-interface engine: mouse gestures on every control kind, keys, shortcuts,
// activation, and the single-line edit field with whole-character editing and scrolling.
#include <algorithm>
#include <cstring>

#include "ui/UiCharSet.h"
#include "ui/UtilUI.h"
#include "ui/UtilUIInternal.h"

using namespace uiinternal;

namespace
{
// The caller's buffer must hold eight 32-bit slots. A null pointer is accepted, so a caller that
// wants no event details can still drive the controls.
void ClearEvent(int32_t* event)
{
    if (event != nullptr)
        std::memset(event, 0, sizeof(int32_t) * 8);
}

void Fill(int32_t* event, uint32_t kind, const UiControl& c, POINT p, int32_t value = 0,
          int32_t extra = 0)
{
    if (event == nullptr)
        return;
    // Clearing first leaves nothing of an event reported earlier in the same walk; slot 3 is not
    // set here and stays 0.
    ClearEvent(event);
    event[0] = static_cast<int32_t>(kind);
    event[1] = c.id;
    event[2] = c.panel;
    event[4] = p.x;
    event[5] = p.y;
    event[6] = value;
    event[7] = extra;
}
} // namespace

// Lists the panels from the top one downwards by following each panel's link to the one below. The
// walk ends at number 0 or at a number with no panel, so the list can be empty. With topOnly it
// holds at most the top panel, which keeps input away from everything underneath.
std::vector<UiPanel*> UtilUI::SearchOrder(int topOnly)
{
    std::vector<UiPanel*> order;
    for (int n = top_; n != 0;) {
        UiPanel* p = GetPanel(n);
        if (p == nullptr)
            break;
        order.push_back(p);
        if (topOnly)
            break;
        n = p->below;
    }
    return order;
}

// Divides the slider's length into as many equal zones as there are positions and returns the
// value of the zone under the point. With 11 positions, minimum 0, step 1 and a length of 110,
// offset 55 gives 55 * 11 / 110 = 5.
int UtilUI::SliderPositionAt(const UiControl& s, POINT point) const
{
    const int n = SliderPositions(s.range);
    if (n <= 1)
        return s.range.minimum;
    long long offset, extent;
    if (s.orientation == 1) {
        offset = point.y - s.rect.top;
        extent = s.rect.bottom - s.rect.top;
    } else {
        offset = point.x - s.rect.left;
        extent = s.rect.right - s.rect.left;
    }
    if (extent <= 0)
        return s.range.minimum;
    // A point beyond either end counts as the end itself. The products below are made in long
    // long, so a long slider with many positions does not overflow an int.
    offset = std::clamp<long long>(offset, 0, extent);
    long long pos = s.range.minimum + static_cast<long long>(s.range.step) * (offset * n / extent);
    // At the far end the division yields one zone too many: in a length of 110 with 11 positions,
    // offset 110 gives 11, which is cut back to the maximum of 10.
    return static_cast<int>(std::min<long long>(pos, s.range.maximum));
}

// Returns the byte offset in front of the first character whose right edge lies beyond x, or the
// text length if x is past them all. With the text starting at 10 and characters 8 wide, x = 20
// passes the edge at 18, stops at 26 and puts the caret after the first character. The scan starts
// at firstShown, so that offset must be valid and stand at the start of a character.
int UtilUI::CaretAtPoint(UiControl& edit, int x)
{
    const char* text = edit.text.data();
    const size_t length = static_cast<size_t>(edit.TextLength());
    size_t p = static_cast<size_t>(edit.firstShown);
    while (p < length) {
        const size_t n = UiCharLength(text, length, p);
        // The whole run from firstShown is measured each time instead of adding up single widths,
        // so the edge matches the width of the text as one piece.
        const int right =
            edit.captionRect.left + MeasureText(edit.font, text + edit.firstShown,
                                                p + n - static_cast<size_t>(edit.firstShown))
                                        .cx;
        if (right > x)
            break;
        p += n;
    }
    return static_cast<int>(p);
}

// Brings caret, anchor and firstShown back into the text and scrolls until the caret is in view.
// It changes offsets only and draws nothing.
void UtilUI::ScrollEdit(UiControl& edit)
{
    const char* text = edit.text.data();
    const size_t length = static_cast<size_t>(edit.TextLength());
    // The text may have become shorter since these offsets were set; the measuring below would
    // otherwise read beyond its end.
    edit.caret = std::clamp(edit.caret, 0, static_cast<int>(length));
    edit.anchor = std::clamp(edit.anchor, 0, static_cast<int>(length));
    if (edit.firstShown > edit.caret)
        edit.firstShown = edit.caret;
    const int width = edit.captionRect.right - edit.captionRect.left;
    // Whole characters are dropped from the left until the text before the caret fits. A width
    // exactly equal to the field still fits, and the loop ends at the latest when firstShown
    // reaches the caret.
    while (edit.firstShown < edit.caret &&
           MeasureText(edit.font, text + edit.firstShown,
                       static_cast<size_t>(edit.caret - edit.firstShown))
                   .cx > width)
        edit.firstShown +=
            static_cast<int>(UiCharLength(text, length, static_cast<size_t>(edit.firstShown)));
}

// The flag applies to this one redraw and is put back to false at once, so a hidden caret does not
// carry over to the next drawing.
void UtilUI::DrawEditAlone(UiControl& edit, bool withCaret)
{
    impl_->caretHidden = !withCaret;
    RedrawControl(edit);
    impl_->caretHidden = false;
}

// Moves the slider to the point and returns which event kind fits, changed or merely touched.
// Drawing and filling the event are left to the caller, which also knows whether the state has
// changed.
uint32_t UtilUI::SlideTo(UiControl& slider, POINT point)
{
    const int pos = SliderPositionAt(slider, point);
    if (pos == slider.range.position)
        return UI_EVENT_SLIDER;
    slider.range.position = pos;
    return UI_EVENT_SLIDERCHANGED;
}

// A press on the button list: the button under the point becomes the checked one of its group.
void UtilUI::PressButtonList(int32_t* event, UiControl& c, POINT point, int redraw, int& produced)
{
    if (!PointIn(c.rect, point))
        return;
    // The buttons' rectangles are relative to the list, so each is shifted by the list's left edge
    // and the top of its row before the test.
    WalkListButtons(c, [&](UiControl& b, int rowTop) {
        if (!PointIn(Offset(b.rect, c.rect.left, rowTop), point))
            return true;
        // A button already chosen is passed over, so pressing it again reports nothing.
        if (b.state == UI_FOCUS || b.state == UI_DISABLE || b.state == UI_INVISIBLE)
            return true;
        // The group is changed without drawing, because the whole list is redrawn once just after.
        SetRadioState(b.panel, b.id, UI_FOCUS, 0);
        if (redraw)
            RedrawControl(c);
        // The choice takes effect even if an earlier control has already filled the event; only
        // the report is left out then.
        if (!produced) {
            Fill(event, UI_EVENT_OPTIONCHOSEN, b, point, 1, c.group);
            produced = 1;
        }
        return true;
    });
}

// A press on an edit: inside its text the caret goes to the point and a selection may start;
// outside, a focused field loses the focus. The search goes on either way.
void UtilUI::PressEdit(int32_t* event, UiControl& c, POINT point, int redraw, int& produced)
{
    if (c.state == UI_DISABLE || c.state == UI_INVISIBLE)
        return;
    if (PointIn(c.captionRect, point)) {
        // Scrolling comes first because CaretAtPoint measures from firstShown and needs offsets
        // that lie inside the text.
        ScrollEdit(c);
        // With both ends at the same offset the old selection is gone; later moves shift only the
        // caret, and the anchor marks where the drag began.
        c.caret = c.anchor = CaretAtPoint(c, point.x);
        c.mouseSelecting = 1;
        if (c.state == UI_NORMAL) {
            c.state = UI_FOCUS;
            if (!produced) {
                Fill(event, UI_EVENT_EDITFOCUS, c, point);
                produced = 1;
            }
        }
        if (redraw)
            RedrawControl(c);
    } else if (c.state == UI_FOCUS) {
        c.state = UI_NORMAL;
        c.mouseSelecting = 0;
        // The pointer is cleared only if it names this field, so losing focus here cannot drop
        // another field that has taken it.
        if (focusedEdit_ == &c)
            focusedEdit_ = nullptr;
        if (redraw)
            RedrawControl(c);
    }
}

// Handles a press for one control. True means the control has taken the press and HandleMouse
// stops; false lets the search go on. Edits and button lists return false on purpose: a press
// elsewhere must still reach the other edits so that a focused one can give up its focus.
bool UtilUI::MouseDown(int32_t* event, UiControl& c, POINT point, int redraw, int& produced)
{
    const bool usable = c.state != UI_DISABLE && c.state != UI_INVISIBLE;
    switch (c.kind) {
    case UI_PUSHBUTTON:
        if (!PointIn(c.rect, point) || !usable)
            return false;
        Fill(event, UI_EVENT_PUSHED, c, point);
        // A button its panel shows chosen stays chosen after the click; one lit only by the
        // click goes back to normal when the pointer leaves it.
        pressedWasChosen_ = c.state == UI_FOCUS && LitButton() != &c;
        if (c.state == UI_NORMAL || c.state == UI_FOCUS) {
            c.state = UI_SELECT;
            if (redraw)
                RedrawControl(c);
        }
        produced = 1;
        return true;
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
        // A radio button with an owner does not react by itself; buttons in a list are reached
        // through PressButtonList.
        if ((c.kind == UI_RADIOBUTTON && c.owner != 0) || !PointIn(c.rect, point) || !usable)
            return false;
        if (c.state == UI_NORMAL || c.state == UI_FOCUS) {
            // The select bit is added to the old state instead of replacing it: normal becomes 3
            // and checked becomes 6. MouseUp needs the old part to know which way to switch. No
            // event is reported until the release.
            c.state |= UI_SELECT;
            if (redraw)
                RedrawControl(c);
        }
        return true;
    case UI_SLIDER: {
        if (!PointIn(c.rect, point) || !usable)
            return false;
        const uint32_t k = SlideTo(c, point);
        // For a slider the focus state means that it is being dragged; MouseMove and MouseUp act
        // on it only in this state.
        c.state = UI_FOCUS;
        if (redraw)
            RedrawControl(c);
        Fill(event, k, c, point, c.range.position);
        produced = 1;
        return true;
    }
    case UI_EDIT:
        PressEdit(event, c, point, redraw, produced);
        return false;
    case UI_BUTTONLIST:
        PressButtonList(event, c, point, redraw, produced);
        return false;
    default:
        return false;
    }
}

// Completes what MouseDown began, and only for a control still in its pressed state. A press that
// CancelPress has undone therefore produces no click, even if the button is released over the
// control again.
bool UtilUI::MouseUp(int32_t* event, UiControl& c, POINT point, int redraw, int& produced)
{
    const bool inside = PointIn(c.rect, point);
    // Radio buttons and check boxes in a pressed state carry the select bit over 1 or 4.
    const bool togglePressed = (c.state & UI_SELECT) && c.state != UI_SELECT;
    switch (c.kind) {
    case UI_PUSHBUTTON:
        if (c.state != UI_SELECT)
            return false;
        if (inside) {
            Fill(event, UI_EVENT_CLICKED, c, point);
            c.state = UI_FOCUS;
            if (pressedWasChosen_) {
                // The chosen look belongs to the panel here, so the record is dropped and
                // UnlightButton will not reset it when the pointer leaves.
                ForgetLitButton(c.panel, c.id);
            } else {
                // Remembering panel and number lets TrackPointer find this button and take the
                // look away once the pointer is elsewhere.
                litPanel_ = c.panel;
                litControl_ = c.id;
            }
            produced = 1;
        } else {
            c.state = UI_NORMAL;
        }
        if (redraw)
            RedrawControl(c);
        return true;
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
        if (!togglePressed || (c.kind == UI_RADIOBUTTON && c.owner != 0))
            return false;
        if (!inside) {
            c.state &= ~UI_SELECT;
            if (redraw)
                RedrawControl(c);
        } else if (c.kind == UI_RADIOBUTTON) {
            // Read before SetRadioState, which changes the state. Only 3, pressed from unchecked,
            // counts as a new choice; 6 was already checked and reports nothing.
            const bool wasUnchecked = c.state == 3;
            SetRadioState(c.panel, c.id, UI_FOCUS, redraw);
            if (wasUnchecked) {
                Fill(event, UI_EVENT_OPTIONCHOSEN, c, point, 1, c.group);
                produced = 1;
            }
        } else {
            // A press from unchecked, 3, ends checked; a press from checked, 6, ends normal. The
            // checked field is kept in step with the state.
            const bool check = c.state == 3;
            c.state = check ? UI_FOCUS : UI_NORMAL;
            c.checked = check ? 1 : 0;
            Fill(event, check ? UI_EVENT_CHECKED : UI_EVENT_UNCHECKED, c, point, c.checked);
            produced = 1;
            if (redraw)
                RedrawControl(c);
        }
        return true;
    case UI_SLIDER:
        // There is no test for the point: a drag ends wherever the button is released, even
        // outside the slider.
        if (c.state != UI_FOCUS)
            return false;
        c.state = UI_NORMAL;
        Fill(event, UI_EVENT_SLIDERRELEASED, c, point, c.range.position);
        if (redraw)
            RedrawControl(c);
        produced = 1;
        return true;
    case UI_EDIT:
        if (c.state == UI_FOCUS)
            c.mouseSelecting = 0;
        // The search goes on, so the release also ends the selecting in edits further along.
        return false;
    default:
        return false;
    }
}

// A move while a focused edit selects with the mouse: inside the text the caret follows the
// point (the anchor stays); level with the text but beside it, the text scrolls one character.
void UtilUI::DragEditSelection(UiControl& c, POINT point, int redraw)
{
    if (c.state != UI_FOCUS || !c.mouseSelecting)
        return;
    const RECT& tr = c.captionRect;
    const int length = c.TextLength();
    if (PointIn(tr, point)) {
        const int caret = CaretAtPoint(c, point.x);
        // Many moves stay within one character, so the field is redrawn only when the caret has
        // really changed.
        if (caret != c.caret) {
            c.caret = caret;
            if (redraw)
                RedrawControl(c);
        }
        return;
    }
    // Only points level with the text scroll it; above or below, the caret stays where it is.
    if (point.y < tr.top || point.y >= tr.bottom)
        return;
    if (point.x < tr.left && c.caret > 0) {
        c.caret = static_cast<int>(UiPrevCharStart(c.text.data(), static_cast<size_t>(length),
                                                   static_cast<size_t>(c.caret)));
        // The first shown character follows the caret to the left, otherwise the caret would stand
        // in front of the visible text.
        c.firstShown = std::min(c.firstShown, c.caret);
    } else if (point.x >= tr.right && c.caret < length) {
        c.caret += static_cast<int>(
            UiCharLength(c.text.data(), static_cast<size_t>(length), static_cast<size_t>(c.caret)));
    }
    if (redraw)
        RedrawControl(c);
}

void UtilUI::CancelPress(UiControl& c, int redraw)
{
    if (c.kind == UI_PUSHBUTTON && c.state == UI_SELECT)
        c.state = UI_NORMAL;
    else if ((c.kind == UI_RADIOBUTTON || c.kind == UI_CHECKBOX) && (c.state == 3 || c.state == 6))
        c.state &= ~UI_SELECT;
    else
        return;
    if (redraw)
        RedrawControl(c);
}

// Unlike a press or a release, a move is offered to every control in the search, because one may
// have to drop its press while another is being dragged.
void UtilUI::MouseMove(int32_t* event, UiControl& c, POINT point, int redraw, int& produced)
{
    switch (c.kind) {
    case UI_PUSHBUTTON:
    case UI_RADIOBUTTON:
    case UI_CHECKBOX:
        if (!PointIn(c.rect, point))
            CancelPress(c, redraw);
        break;
    case UI_SLIDER:
        // Outside its rectangle a dragged slider keeps its position but also its focus state, so
        // the drag resumes when the pointer comes back.
        if (c.state == UI_FOCUS && PointIn(c.rect, point)) {
            const uint32_t k = SlideTo(c, point);
            if (k == UI_EVENT_SLIDERCHANGED && redraw)
                RedrawControl(c);
            // The walk continues after this, so the first report is kept and later ones do not
            // overwrite it.
            if (!produced) {
                Fill(event, k, c, point, c.range.position);
                produced = 1;
            }
        }
        break;
    case UI_EDIT:
        DragEditSelection(c, point, redraw);
        break;
    default:
        break;
    }
}

// Sends one mouse gesture through the panels and returns 1 if the event was filled. A result of 0
// does not mean that nothing happened: pressing a check box, for example, changes its look without
// an event. The lock is recursive because TrackPointer takes it again.
int UtilUI::HandleMouse(int32_t* event, POINT point, int kind, int redraw, int topOnly)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ClearEvent(event);
    // Done before the controls see the gesture, so a button lit by an earlier click is already
    // back to normal if the pointer has left it.
    TrackPointer(point, redraw, topOnly);
    int produced = 0;
    for (UiPanel* panel : SearchOrder(topOnly)) {
        auto& controls = panel->controls;
        // Controls are tried from the last in the panel to the first, so where two overlap the
        // later one gets the press.
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            UiControl* c = it->get();
            if (c == nullptr || c->kind == 0)
                continue;
            if (kind == UI_INPUT_DOWN && MouseDown(event, *c, point, redraw, produced))
                return produced;
            if (kind == UI_INPUT_UP && MouseUp(event, *c, point, redraw, produced))
                return produced;
            if (kind == UI_INPUT_MOVE)
                MouseMove(event, *c, point, redraw, produced);
        }
    }
    return produced;
}

// Reads the next mouse message from the window and turns it into an input kind that HandleMouse
// accepts. It touches no control. For other messages, or without a window, it returns 0 and leaves
// the caller's point as it was.
int UtilUI::TrackMouse(POINT* point)
{
    if (window_ == nullptr)
        return 0;
    POINT where{};
    int kind = 0;
    switch (window_->ReadNextMouse(&where)) {
    case UI_WM_LBUTTONDOWN:
        kind = UI_INPUT_DOWN;
        break;
    case UI_WM_LBUTTONUP:
        kind = UI_INPUT_UP;
        break;
    case UI_WM_MOUSEMOVE:
        kind = UI_INPUT_MOVE;
        break;
    default:
        return 0;
    }
    if (point != nullptr)
        *point = where;
    return kind;
}

// Leaving undoes half-finished gestures: presses are cancelled, sliders released, mouse selection
// ended and the edit caret hidden. Coming back only has to show the caret again, since focus and
// text were kept.
int UtilUI::HandleActivation(int32_t* event, int kind, int redraw, int topOnly)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ClearEvent(event);
    int produced = 0;
    // The pointer left the window (or the window went inactive): nothing stays lit under it.
    if (kind == UI_INPUT_DEACTIVATE)
        UnlightButton(redraw);
    for (UiPanel* panel : SearchOrder(topOnly)) {
        for (auto& slot : panel->controls) {
            if (!slot || slot->kind == 0)
                continue;
            UiControl& c = *slot;
            if (kind == UI_INPUT_ACTIVATE) {
                // The caret is redrawn only when nothing is selected, that is, when caret and
                // anchor are equal.
                if (c.kind == UI_EDIT && c.state == UI_FOCUS && c.caret == c.anchor && redraw)
                    DrawEditAlone(c, true);
                continue;
            }
            if (kind != UI_INPUT_DEACTIVATE)
                continue;
            switch (c.kind) {
            case UI_PUSHBUTTON:
            case UI_RADIOBUTTON:
            case UI_CHECKBOX:
                CancelPress(c, redraw);
                break;
            case UI_SLIDER:
                if (c.state == UI_FOCUS) {
                    c.state = UI_NORMAL;
                    // Only the first released slider is reported, but any further one still goes
                    // back to normal.
                    if (!produced && event != nullptr) {
                        ClearEvent(event);
                        event[0] = static_cast<int32_t>(UI_EVENT_SLIDERRELEASED);
                        event[2] = c.panel;
                        produced = 1;
                    }
                    if (redraw)
                        RedrawControl(c);
                }
                break;
            case UI_EDIT:
                c.mouseSelecting = 0;
                if (c.state == UI_FOCUS && c.caret == c.anchor && redraw)
                    DrawEditAlone(c, false);
                break;
            default:
                break;
            }
        }
    }
    return produced;
}

// Removes the bytes between anchor and caret, whichever comes first, and returns 0 if they are
// equal. The text gets shorter, so a length read before this call is out of date afterwards.
int UtilUI::DeleteSelection(UiControl& edit)
{
    if (edit.caret == edit.anchor)
        return 0;
    const int a = std::min(edit.caret, edit.anchor);
    const int b = std::max(edit.caret, edit.anchor);
    const int length = edit.TextLength();
    // The extra byte takes the terminator along. In "abcdef" with 1 to 4 selected, 6 - 4 + 1 = 3
    // bytes move to offset 1 and leave "aef". The ranges can overlap, hence memmove.
    std::memmove(edit.text.data() + a, edit.text.data() + b, static_cast<size_t>(length - b + 1));
    edit.caret = edit.anchor = a;
    return 1;
}

// Key-down messages delete and move the caret, while character messages insert text. The result is
// 1 when the event was filled. Offsets are bytes, but each step covers a whole character, so the
// caret does not land inside one.
int UtilUI::EditKey(int32_t* event, UiControl& c, int key, int kind, uint32_t modifiers)
{
    char* text = c.text.data();
    int length = c.TextLength();
    const POINT none{0, 0};
    if (kind == UI_INPUT_KEYDOWN) {
        const bool shift = (modifiers & UI_MOD_SHIFT) != 0;
        int changed = 0;
        uint32_t what = 0;
        switch (key) {
        case UI_VK_DELETE:
            if (DeleteSelection(c)) {
                changed = 1;
            } else if (c.caret < length) {
                const int n = static_cast<int>(
                    UiCharLength(text, static_cast<size_t>(length), static_cast<size_t>(c.caret)));
                // The tail moves over the removed character together with its terminator: in "abc"
                // with the caret at 1, the two bytes of "c" and the zero move one place down.
                std::memmove(text + c.caret, text + c.caret + n,
                             static_cast<size_t>(length - c.caret - n + 1));
                changed = 1;
            }
            what = UI_EVENT_EDITDELETE;
            break;
        case UI_VK_BACK:
            if (DeleteSelection(c)) {
                changed = 1;
            } else if (c.caret > 0) {
                const int start = static_cast<int>(UiPrevCharStart(
                    text, static_cast<size_t>(length), static_cast<size_t>(c.caret)));
                std::memmove(text + start, text + c.caret,
                             static_cast<size_t>(length - c.caret + 1));
                c.caret = c.anchor = start;
                changed = 1;
            }
            what = UI_EVENT_EDITCHANGED;
            break;
        case UI_VK_LEFT:
        case UI_VK_RIGHT:
        case UI_VK_HOME:
        case UI_VK_END: {
            int caret = c.caret;
            if (key == UI_VK_LEFT && caret > 0)
                caret = static_cast<int>(
                    UiPrevCharStart(text, static_cast<size_t>(length), static_cast<size_t>(caret)));
            else if (key == UI_VK_RIGHT && caret < length)
                caret += static_cast<int>(
                    UiCharLength(text, static_cast<size_t>(length), static_cast<size_t>(caret)));
            else if (key == UI_VK_HOME)
                caret = 0;
            else if (key == UI_VK_END)
                caret = length;
            const bool moved = caret != c.caret;
            c.caret = caret;
            // With shift held the anchor stays behind and the selection grows or shrinks; without
            // it the selection collapses at the new caret.
            if (!shift)
                c.anchor = caret;
            if (moved) {
                changed = 1;
                what = UI_EVENT_EDITCARET;
            }
            break;
        }
        default:
            return 0;
        }
        if (changed) {
            Fill(event, what, c, none);
            if (c.anchor == c.caret || what != UI_EVENT_EDITCARET)
                c.anchor = what == UI_EVENT_EDITCARET ? c.anchor : c.caret;
        }
        // Drawn even if nothing is reported: End without shift, with the caret already at the end,
        // moves nothing but still removes a selection from view.
        DrawEditAlone(c, true);
        return changed;
    }
    if (kind != UI_INPUT_CHAR)
        return 0;
    const unsigned char byte = static_cast<unsigned char>(key & 0xFF);
    std::string& pending = impl_->pendingChar;
    // Control codes such as 8 for backspace also arrive as characters; the key-down branch has
    // already dealt with them, so they must not become text.
    if (pending.empty() && byte < 32)
        return 0;
    // Bytes of one character arrive one at a time; the character is inserted whole or not at
    // all, so a lead byte is never stored without the rest of its character.
    if (pending.empty() && UiIsLeadByte(byte)) {
        pending.assign(1, static_cast<char>(byte));
        return 0;
    }
    std::string ch;
    if (!pending.empty()) {
        pending += static_cast<char>(byte);
        const size_t need = UiCharBytesForLead(static_cast<unsigned char>(pending[0]));
        // Still waiting for the rest. A two-byte character is held back on its first byte and goes
        // on from here on its second.
        if (pending.size() < need)
            return 0;
        ch.swap(pending);
        pending.clear();
    } else {
        ch.assign(1, static_cast<char>(byte));
    }
    DeleteSelection(c);
    // Read again because deleting the selection may have shortened the text, which also makes room
    // for the new character.
    length = c.TextLength();
    // The limit counts bytes without the terminator. At a limit of 10 with 9 in use, a two-byte
    // character would make 11 and is refused as a whole.
    if (length + static_cast<int>(ch.size()) > c.maxLength) {
        DrawEditAlone(c, true);
        return 0;
    }
    // Opens a gap at the caret, moving the terminator too. The terminator can end up at offset
    // maxLength, so the buffer needs at least maxLength + 1 bytes.
    std::memmove(text + c.caret + ch.size(), text + c.caret,
                 static_cast<size_t>(length - c.caret + 1));
    std::memcpy(text + c.caret, ch.data(), ch.size());
    c.caret += static_cast<int>(ch.size());
    c.anchor = c.caret;
    Fill(event, UI_EVENT_EDITCHANGED, c, none);
    DrawEditAlone(c, true);
    return 1;
}

// Offers a key to the fixed Ctrl commands first, then to the shortcut table, and last to the first
// focused edit in search order. A key taken as a command therefore never reaches the text.
int UtilUI::HandleKey(int32_t* event, int key, int kind, int topOnly)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ClearEvent(event);
    // Other modifier bits are masked off, because the comparisons below ask for an exact match:
    // Ctrl with Shift is not the same as Ctrl alone.
    const uint32_t mods = window_ != nullptr
                              ? window_->GetModifiers() & (UI_MOD_CTRL | UI_MOD_SHIFT | UI_MOD_ALT)
                              : 0;
    auto command = [&](int code) {
        if (event != nullptr) {
            event[0] = static_cast<int32_t>(UI_EVENT_COMMAND);
            event[1] = code;
        }
        return 1;
    };
    if (kind == UI_INPUT_KEYDOWN && mods == UI_MOD_CTRL) {
        switch (key) {
        case 'B':
            return command(CMD_BACK);
        case 'H':
            return command(CMD_HELP);
        case 'N':
            return command(CMD_NEXT);
        case 'S':
            return command(CMD_CONFIG);
        case 'X':
            return command(CMD_EXIT);
        default:
            break;
        }
    }
    if (kind == UI_INPUT_KEYDOWN)
        for (const auto& s : shortcuts_)
            if (s.modifiers == mods && s.key == static_cast<char>(key))
                return command(s.command);
    // With Ctrl held, keys and characters stop here, so an unknown Ctrl combination does not edit
    // the field.
    if (mods & UI_MOD_CTRL)
        return 0;
    if (kind != UI_INPUT_KEYDOWN && kind != UI_INPUT_CHAR)
        return 0;
    for (UiPanel* panel : SearchOrder(topOnly))
        for (auto& slot : panel->controls)
            if (slot && slot->kind == UI_EDIT && slot->state == UI_FOCUS)
                return EditKey(event, *slot, key, kind, mods);
    return 0;
}

// Replaces the selection with the text, or inserts at the caret if nothing is selected. What
// exceeds the limit falls off the end: with a limit of 5, "abcd", the caret at 2 and "XYZ"
// inserted, "abXYZcd" is cut to "abXYZ" and the caret stands at 5. The new text is built in a
// separate string before the field is overwritten.
int UtilUI::InsertText(const char* text, UiControl* edit, int redraw)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (text == nullptr || edit == nullptr || edit->kind != UI_EDIT)
        return 0;
    const std::string current(edit->text.data());
    const size_t a = static_cast<size_t>(std::min(edit->caret, edit->anchor));
    const size_t b = static_cast<size_t>(std::max(edit->caret, edit->anchor));
    const size_t before = UiWholeCharPrefix(current.data(), current.size(), a);
    std::string result = current.substr(0, before) + text;
    const size_t caret = result.size();
    result += current.substr(std::min(b, current.size()));
    const size_t keep =
        UiWholeCharPrefix(result.data(), result.size(), static_cast<size_t>(edit->maxLength));
    result.resize(keep);
    // The copy below brings no terminator; the zeros written here end the text and wipe what was
    // left of a longer one.
    std::fill(edit->text.begin(), edit->text.end(), '\0');
    std::memcpy(edit->text.data(), result.data(), result.size());
    edit->caret = edit->anchor = static_cast<int>(std::min(caret, result.size()));
    // The caret never stands inside a character.
    edit->caret = edit->anchor = static_cast<int>(
        UiWholeCharPrefix(result.data(), result.size(), static_cast<size_t>(edit->caret)));
    if (redraw)
        DrawEditAlone(*edit, true);
    return 1;
}

int UtilUI::InsertTextInFocusedEdit(const char* text, int redraw)
{
    // The remembered field may have lost its focus state since, so the pointer alone is not
    // enough.
    if (focusedEdit_ == nullptr || focusedEdit_->state != UI_FOCUS)
        return 0;
    return InsertText(text, focusedEdit_, redraw);
}

int UtilUI::InsertTextInEdit(const char* text, int panel, int control, int redraw)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || c->kind != UI_EDIT)
        return 0;
    return InsertText(text, c, redraw);
}

// Replaces the whole text, cut to the limit at a character boundary, and puts the caret at its end
// with the view back at the start. Nothing is drawn and no event is reported; a null text leaves
// the field unchanged.
int UtilUI::SetEditText(const char* text, int panel, int control)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || c->kind != UI_EDIT || text == nullptr)
        return 0;
    const size_t length = std::strlen(text);
    const size_t keep = UiWholeCharPrefix(text, length, static_cast<size_t>(c->maxLength));
    std::fill(c->text.begin(), c->text.end(), '\0');
    std::memcpy(c->text.data(), text, keep);
    c->caret = c->anchor = static_cast<int>(keep);
    c->firstShown = 0;
    return 1;
}

// Copies as many whole characters as fit with the terminator and returns the number of bytes
// copied. A result smaller than GetTextLength means the text was cut. If the request is refused,
// the result is 0 and the buffer is not touched.
int UtilUI::GetControlText(char* buffer, size_t capacity, int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || c->kind != UI_EDIT || buffer == nullptr || capacity == 0)
        return 0;
    const size_t length = static_cast<size_t>(c->TextLength());
    const size_t n = UiWholeCharPrefix(c->text.data(), length, std::min(length, capacity - 1));
    std::memcpy(buffer, c->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// The length is in bytes, so a buffer for GetControlText needs one more for the terminator.
int UtilUI::GetTextLength(int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    return c != nullptr && c->kind == UI_EDIT ? c->TextLength() : 0;
}

int UtilUI::GetSelectedText(char* buffer, size_t capacity, int panel, int control)
{
    UiControl* c = GetControl(panel, control);
    if (c == nullptr || c->kind != UI_EDIT || buffer == nullptr || capacity == 0)
        return 0;
    // Emptied before the selection is checked, so the caller gets an empty string when nothing is
    // selected.
    buffer[0] = '\0';
    if (c->caret == c->anchor)
        return 0;
    const int a = std::min(c->caret, c->anchor);
    const int b = std::max(c->caret, c->anchor);
    const size_t n = std::min(static_cast<size_t>(b - a), capacity - 1);
    std::memcpy(buffer, c->text.data() + a, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Tells whether a field has the focus and, if wanted, where its caret is. The caller's point is
// written only when the result is 1.
int UtilUI::GetFocusedEdit(POINT* caret)
{
    if (focusedEdit_ == nullptr || focusedEdit_->state != UI_FOCUS)
        return 0;
    if (caret != nullptr)
        *caret = caretPoint_;
    return 1;
}

int UtilUI::TranslateInput(int32_t* event, uint32_t message, uintptr_t wParam, intptr_t lParam,
                           int redraw, int topOnly)
{
    // The halves are taken as signed 16-bit values, so a point left of or above the origin stays
    // negative: 0xFFFF becomes -1, not 65535.
    const POINT point{static_cast<int16_t>(lParam & 0xFFFF),
                      static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    const int key = static_cast<int>(wParam & 0xFFFF);
    switch (message) {
    case UI_WM_ACTIVATE:
        // The low word of wParam is 0 when the window goes inactive; other values mean that it has
        // become active.
        return HandleActivation(event, key != 0 ? UI_INPUT_ACTIVATE : UI_INPUT_DEACTIVATE, redraw,
                                topOnly);
    case UI_WM_NCMOUSEMOVE:
        // A pointer over the window frame has left the controls, so it is treated like a
        // deactivation and pending presses are dropped.
        return HandleActivation(event, UI_INPUT_DEACTIVATE, redraw, topOnly);
    case UI_WM_KEYDOWN:
        return HandleKey(event, key, UI_INPUT_KEYDOWN, topOnly);
    case UI_WM_KEYUP:
        return HandleKey(event, key, UI_INPUT_KEYUP, topOnly);
    case UI_WM_CHAR:
        return HandleKey(event, key, UI_INPUT_CHAR, topOnly);
    case UI_WM_MOUSEMOVE:
        return HandleMouse(event, point, UI_INPUT_MOVE, redraw, topOnly);
    case UI_WM_LBUTTONDOWN:
        return HandleMouse(event, point, UI_INPUT_DOWN, redraw, topOnly);
    case UI_WM_LBUTTONUP:
        return HandleMouse(event, point, UI_INPUT_UP, redraw, topOnly);
    default:
        // The handlers clear the event themselves; for other messages it is done here, so the
        // caller does not read an old one.
        ClearEvent(event);
        return 0;
    }
}
