// Tests of input: mouse gestures per control kind, keys and shortcuts, and edit fields in
// UTF-8 and Shift-JIS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/UiCharSet.h"
#include "ui/UtilUI.h"

using namespace uifixture;

namespace
{
// Plays mouse, key and window-message input into a panel and checks the events that come back and
// the state left in the controls. Each test starts with a new UtilUI showing panel 1. Mouse runs a
// list of steps through HandleMouse and gathers the event kinds; Key and Type do the same work for
// HandleKey, with modifiers supplied through the FakeWindow. Control 15 is the edit used
// throughout, and it must be focused by a click before it accepts keys. The code page is shared by
// the whole process, so it is put back after each test.
struct Step {
    int kind;
    POINT at;
};

class UtilUIInput : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ui = std::make_unique<UtilUI>(&window, Build(TestFolder("input")).c_str());
        ASSERT_EQ(ui->GetErrorFlags(), 0);
        ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    }
    // Without this, a test that fails while Shift-JIS is set would leave it on for the tests that
    // follow in the same process.
    void TearDown() override { UiSetCodePage(UiCodePage::Utf8); }

    // Runs mouse steps and returns the kinds of the events produced.
    std::vector<uint32_t> Mouse(const std::vector<Step>& steps)
    {
        std::vector<uint32_t> kinds;
        for (const auto& s : steps) {
            int32_t event[8];
            // A step that produces no event returns 0 and adds nothing, so the result can be
            // shorter than the list of steps.
            if (ui->HandleMouse(event, s.at, s.kind, 1, 0))
                kinds.push_back(static_cast<uint32_t>(event[0]));
        }
        return kinds;
    }
    void Click(POINT p) { Mouse({{UI_INPUT_DOWN, p}, {UI_INPUT_UP, p}}); }
    int Key(int key, int kind = UI_INPUT_KEYDOWN, uint32_t mods = 0, int32_t* out = nullptr)
    {
        // HandleKey gets no modifiers as an argument; they are asked from the window. They are
        // cleared after the call so that the next plain key is not read as a combination.
        window.modifiers = mods;
        int32_t event[8];
        const int r = ui->HandleKey(out != nullptr ? out : event, key, kind, 0);
        window.modifiers = 0;
        return r;
    }
    void Type(const std::string& bytes)
    {
        // The unsigned type keeps bytes from 0x80 up positive as key values. Each byte is sent
        // alone, so a two-byte character arrives in two calls.
        for (unsigned char c : bytes)
            Key(c, UI_INPUT_CHAR);
    }
    std::string EditText()
    {
        char buffer[64];
        ui->GetControlText(buffer, sizeof buffer, 1, 15);
        return buffer;
    }
    void FocusEdit() { Click({110, 310}); }

    FakeWindow window;
    std::unique_ptr<UtilUI> ui;
};

constexpr POINT kButton{110, 110};
constexpr POINT kOutside{500, 500};
constexpr POINT kBox{205, 105};
constexpr POINT kRadio1{305, 105};
constexpr POINT kRadio2{305, 135};
} // namespace

TEST_F(UtilUIInput, MouseScripts)
{
    // In the steps 1 is a press, 2 a release and 4 a move. The last two values of a case name a
    // control and the state it must end in, which need not be the control pressed: "other radio"
    // presses 13 and looks at 12. In "slider drag" x = 151 is still position 5, so that move
    // reports UI_EVENT_SLIDER, while the move to 200 changes the position and reports
    // UI_EVENT_SLIDERCHANGED.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint32_t> events;
        int control, state;
    } cases[] = {
        {"press and release",
         {{1, kButton}, {2, kButton}},
         {UI_EVENT_PUSHED, UI_EVENT_CLICKED},
         5,
         UI_FOCUS},
        {"press, move out, release",
         {{1, kButton}, {4, kOutside}, {2, kOutside}},
         {UI_EVENT_PUSHED},
         5,
         UI_NORMAL},
        {"press, release outside", {{1, kButton}, {2, kOutside}}, {UI_EVENT_PUSHED}, 5, UI_NORMAL},
        {"invisible button is not hit", {{1, {410, 110}}, {2, {410, 110}}}, {}, 16, UI_INVISIBLE},
        {"check box", {{1, kBox}, {2, kBox}}, {UI_EVENT_CHECKED}, 11, UI_FOCUS},
        {"check box twice",
         {{1, kBox}, {2, kBox}, {1, kBox}, {2, kBox}},
         {UI_EVENT_CHECKED, UI_EVENT_UNCHECKED},
         11,
         UI_NORMAL},
        {"check box moved out", {{1, kBox}, {4, kOutside}, {2, kOutside}}, {}, 11, UI_NORMAL},
        {"checked radio again", {{1, kRadio1}, {2, kRadio1}}, {}, 12, UI_FOCUS},
        {"other radio", {{1, kRadio2}, {2, kRadio2}}, {UI_EVENT_OPTIONCHOSEN}, 12, UI_NORMAL},
        {"slider press and release",
         {{1, {150, 210}}, {2, {150, 210}}},
         {UI_EVENT_SLIDERCHANGED, UI_EVENT_SLIDERRELEASED},
         14,
         UI_NORMAL},
        {"slider drag",
         {{1, {150, 210}}, {4, {151, 210}}, {4, {200, 210}}, {2, {200, 210}}},
         {UI_EVENT_SLIDERCHANGED, UI_EVENT_SLIDER, UI_EVENT_SLIDERCHANGED, UI_EVENT_SLIDERRELEASED},
         14,
         UI_NORMAL},
    };
    for (const auto& c : cases) {
        // Each case starts from the defaults, so its outcome does not depend on the cases before
        // it.
        ui->RestorePanelDefaults(1, 0);
        // The whole sequence is compared: a surplus event fails as much as a missing one.
        EXPECT_EQ(Mouse(c.steps), c.events) << c.name;
        int state = 0;
        ui->GetControlState(&state, 1, c.control);
        EXPECT_EQ(state, c.state) << c.name;
    }
    // Group exclusivity after the last radio case.
    ui->RestorePanelDefaults(1, 0);
    Click(kRadio2);
    EXPECT_EQ(ui->GetCheckedInGroup(1, 1), 13);
    EXPECT_EQ(ui->GetControl(1, 12)->checked, 0);
}

TEST_F(UtilUIInput, EventFieldsAndSliderPosition)
{
    int32_t event[8];
    ASSERT_EQ(ui->HandleMouse(event, {150, 210}, UI_INPUT_DOWN, 1, 0), 1);
    // The event names the control in field 1, the panel in field 2 and the pointer in fields 4 and
    // 5.
    EXPECT_EQ(event[1], 14);
    EXPECT_EQ(event[2], 1);
    EXPECT_EQ(event[4], 150);
    EXPECT_EQ(event[5], 210);
    // 50 x 11 / 110 = 5.
    EXPECT_EQ(event[6], 5); // 50 pixels into a 110-pixel track of 11 positions
    ui->HandleMouse(event, {150, 210}, UI_INPUT_UP, 1, 0);
    // A radio button outside a list reports on the release, so the press alone yields nothing.
    ASSERT_EQ(ui->HandleMouse(event, kRadio2, UI_INPUT_DOWN, 1, 0), 0);
    ASSERT_EQ(ui->HandleMouse(event, kRadio2, UI_INPUT_UP, 1, 0), 1);
    EXPECT_EQ(event[6], 1);
    // Field 7 is the group of the radio button.
    EXPECT_EQ(event[7], 1);
}

TEST_F(UtilUIInput, DeactivationEndsGestures)
{
    int32_t event[8];
    ui->HandleMouse(event, kButton, UI_INPUT_DOWN, 1, 0);
    ui->HandleMouse(event, kBox, UI_INPUT_DOWN, 1, 0); // the button took the press
    ui->HandleMouse(event, {150, 210}, UI_INPUT_DOWN, 1, 0);
    // Losing the activation ends both the button's press and the slider's drag. The one event
    // returned is the slider's release, and it names no control: field 1 is 0.
    EXPECT_EQ(ui->HandleActivation(event, UI_INPUT_DEACTIVATE, 1, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_SLIDERRELEASED);
    EXPECT_EQ(event[1], 0);
    EXPECT_EQ(ui->GetControl(1, 5)->state, UI_NORMAL);
    EXPECT_EQ(ui->GetControl(1, 14)->state, UI_NORMAL);
}

TEST_F(UtilUIInput, BuiltInCommandsWinOverShortcuts)
{
    int32_t event[8];
    const struct {
        int key;
        uint32_t mods;
        // The first five are built-in commands; 12 comes from a shortcut in the definition.
        int command;
    } cases[] = {{'N', UI_MOD_CTRL, CMD_NEXT}, {'B', UI_MOD_CTRL, CMD_BACK},
                 {'H', UI_MOD_CTRL, CMD_HELP}, {'S', UI_MOD_CTRL, CMD_CONFIG},
                 {'X', UI_MOD_CTRL, CMD_EXIT}, {'P', UI_MOD_CTRL, 12}};
    for (const auto& c : cases) {
        ASSERT_EQ(Key(c.key, UI_INPUT_KEYDOWN, c.mods, event), 1) << c.key;
        EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_COMMAND);
        EXPECT_EQ(event[1], c.command);
    }
    // Modifiers must match exactly: Shift added to Ctrl+P is another combination and finds no
    // command.
    EXPECT_EQ(Key('P', UI_INPUT_KEYDOWN, UI_MOD_CTRL | UI_MOD_SHIFT, event), 0);
    EXPECT_EQ(Key('Q', UI_INPUT_KEYDOWN, UI_MOD_ALT, event), 0);
    // Without a focused edit keys produce nothing.
    EXPECT_EQ(Key('a', UI_INPUT_CHAR), 0);
}

TEST_F(UtilUIInput, EditTypingStopsAtTheMaximum)
{
    int32_t event[8];
    ASSERT_EQ(ui->HandleMouse(event, {110, 310}, UI_INPUT_DOWN, 1, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_EDITFOCUS);
    ui->HandleMouse(event, {110, 310}, UI_INPUT_UP, 1, 0);
    Type("abcd");
    // The fifth character still fits the maximum of 5 and reports a change; the sixth is refused
    // without an event.
    EXPECT_EQ(Key('e', UI_INPUT_CHAR, 0, event), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_EDITCHANGED);
    EXPECT_EQ(Key('f', UI_INPUT_CHAR), 0);
    EXPECT_EQ(EditText(), "abcde");
    EXPECT_EQ(Key(7, UI_INPUT_CHAR), 0); // control bytes are refused
    // Clicking elsewhere in the panel takes the focus away.
    Click(kOutside);
    EXPECT_EQ(ui->GetControl(1, 15)->state, UI_NORMAL);
}

TEST_F(UtilUIInput, EditKeysSelectDeleteAndReplace)
{
    FocusEdit();
    Type("hello");
    int32_t event[8];
    EXPECT_EQ(Key(UI_VK_HOME, UI_INPUT_KEYDOWN, 0, event), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_EDITCARET);
    // A key that leaves the caret where it is reports nothing.
    EXPECT_EQ(Key(UI_VK_HOME), 0); // already there
    // Shift keeps the anchor at 0 while the caret moves to 2, which selects "he".
    Key(UI_VK_RIGHT, UI_INPUT_KEYDOWN, UI_MOD_SHIFT);
    Key(UI_VK_RIGHT, UI_INPUT_KEYDOWN, UI_MOD_SHIFT);
    char selected[8];
    EXPECT_EQ(ui->GetSelectedText(selected, sizeof selected, 1, 15), 2);
    EXPECT_STREQ(selected, "he");
    // Typing replaces the selection and leaves the caret behind the new character, so the Delete
    // that follows takes the first "l": "xllo" becomes "xlo".
    Type("x");
    EXPECT_EQ(EditText(), "xllo");
    EXPECT_EQ(Key(UI_VK_DELETE, UI_INPUT_KEYDOWN, 0, event), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_EDITDELETE);
    EXPECT_EQ(EditText(), "xlo");
    Key(UI_VK_END);
    // At the end of the text there is nothing for Delete to take, while Backspace removes the "o"
    // before the caret.
    EXPECT_EQ(Key(UI_VK_DELETE), 0);
    EXPECT_EQ(Key(UI_VK_BACK), 1);
    EXPECT_EQ(EditText(), "xl");
    EXPECT_EQ(Key(UI_VK_UP), 0);
}

TEST_F(UtilUIInput, WholeCharactersInBothCodePages)
{
    const struct {
        UiCodePage page;
        std::string wide; // one character of two bytes
    } cases[] = {{UiCodePage::Utf8, "\xC3\xA9"}, {UiCodePage::ShiftJis, "\x82\xA0"}};
    for (const auto& c : cases) {
        // The code page comes first because it decides which bytes belong together in the text
        // that follows.
        UiSetCodePage(c.page);
        ui->SetEditText("", 1, 15);
        FocusEdit();
        Type("a" + c.wide);
        EXPECT_EQ(EditText(), "a" + c.wide);
        EXPECT_EQ(Key(UI_VK_LEFT), 1);
        // The caret counts bytes: it goes from 3 to 1 in one step.
        EXPECT_EQ(ui->GetControl(1, 15)->caret, 1); // over both bytes
        Key(UI_VK_END);
        EXPECT_EQ(Key(UI_VK_BACK), 1);
        EXPECT_EQ(EditText(), "a");
        // With one byte of room left a two-byte character is refused whole.
        Type("bcd" + c.wide);
        EXPECT_EQ(EditText(), "abcd");
        Type("e");
        EXPECT_EQ(EditText(), "abcde");
        // Text inserted at once is cut to whole characters.
        ui->SetEditText("abc", 1, 15);
        // 3 bytes are present and 4 are offered, so one of the two characters fits. SetEditText
        // cuts in the same way: 4 + 2 bytes exceed 5, and the last character goes as a whole.
        EXPECT_EQ(ui->InsertTextInFocusedEdit((c.wide + c.wide).c_str(), 1), 1);
        EXPECT_EQ(EditText(), "abc" + c.wide);
        ui->SetEditText(("abcd" + c.wide).c_str(), 1, 15);
        EXPECT_EQ(EditText(), "abcd");
        // Giving up the focus lets the next code page start with a fresh click into the edit.
        Click(kOutside);
    }
}

TEST_F(UtilUIInput, MouseSelectsTextInTheEdit)
{
    ui->SetEditText("abcd", 1, 15);
    int32_t event[8];
    ui->HandleMouse(event, {105, 310}, UI_INPUT_DOWN, 1, 0);
    EXPECT_EQ(ui->GetControl(1, 15)->caret, 0);
    // The point lies far behind the text, so the caret stops at its end, 4, while the anchor stays
    // where the press put it.
    ui->HandleMouse(event, {294, 310}, UI_INPUT_MOVE, 1, 0);
    EXPECT_EQ(ui->GetControl(1, 15)->caret, 4);
    EXPECT_EQ(ui->GetControl(1, 15)->anchor, 0);
    ui->HandleMouse(event, {294, 310}, UI_INPUT_UP, 1, 0);
    char selected[16];
    EXPECT_EQ(ui->GetSelectedText(selected, sizeof selected, 1, 15), 4);
    // The release must end the selecting, or later moves would go on changing the selection.
    EXPECT_EQ(ui->GetControl(1, 15)->mouseSelecting, 0);
}

TEST_F(UtilUIInput, LongTextScrollsToKeepTheCaretShown)
{
    UiControl* edit = ui->GetControl(1, 15);
    // A wide field for this test: the buffer follows the maximum.
    edit->maxLength = 60;
    // The buffer holds one byte more than the maximum, for the closing zero.
    edit->text.assign(61, '\0');
    FocusEdit();
    Type(std::string(60, 'W'));
    EXPECT_GT(edit->firstShown, 0);
    // The text from the first shown byte up to the caret is measured: if it is no wider than the
    // field, the caret is in view.
    const SIZE shown = ui->MeasureText(edit->font, edit->text.data() + edit->firstShown,
                                       static_cast<size_t>(edit->caret - edit->firstShown));
    EXPECT_LE(shown.cx, edit->captionRect.right - edit->captionRect.left);
    Key(UI_VK_HOME);
    // Redraws the edit after Home, so that the scroll position is checked for the caret at 0.
    ui->SetControlState(1, 15, UI_FOCUS, 1);
    EXPECT_EQ(edit->firstShown, 0);
}

TEST_F(UtilUIInput, WindowMessagesReachTheHandlers)
{
    int32_t event[8];
    // Mouse messages carry x in the low 16 bits and y in the high 16 bits.
    const intptr_t at = 110 | (110 << 16);
    EXPECT_EQ(ui->TranslateInput(event, UI_WM_LBUTTONDOWN, 0, at, 1, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_PUSHED);
    EXPECT_EQ(ui->TranslateInput(event, UI_WM_LBUTTONUP, 0, at, 1, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_CLICKED);
    // As with HandleKey, Ctrl is read from the window and is not part of the message.
    window.modifiers = UI_MOD_CTRL;
    EXPECT_EQ(ui->TranslateInput(event, UI_WM_KEYDOWN, 'N', 0, 1, 0), 1);
    EXPECT_EQ(event[1], CMD_NEXT);
    window.modifiers = 0;
    ui->TranslateInput(event, UI_WM_LBUTTONDOWN, 0, 110 | (310 << 16), 1, 0);
    EXPECT_EQ(ui->TranslateInput(event, UI_WM_CHAR, 'q', 0, 1, 0), 1);
    EXPECT_EQ(EditText(), "q");
    // A message that is no input for the panel yields no event.
    EXPECT_EQ(ui->TranslateInput(event, 0x0113, 0, 0, 1, 0), 0);
    // Input-method text goes into the focused edit whole.
    EXPECT_EQ(ui->InsertTextInFocusedEdit("\xE3\x81\x82", 1), 1);
    EXPECT_EQ(EditText(), "q\xE3\x81\x82");
}
