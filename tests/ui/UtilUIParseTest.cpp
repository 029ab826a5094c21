// Tests of ui.def reading: window size, error flags, fonts, shortcuts, control definitions.
#include <gtest/gtest.h>

#include <cstring>

#include "UiFixture.h"
#include "ui/UiDefFile.h"
#include "ui/UtilUI.h"

using namespace uifixture;

// Writes a small definition folder for each case, loads it through a UtilUI over a FakeWindow, and
// compares the stored results with the text they came from. The engine parses and moves its window
// inside the constructor, so anything that should influence loading is set up before it. Faults
// are made by editing a copy of the fixture's definition, and the expected flags are compared
// whole, so an extra flag fails too. The value parsers and UiDefFile are also called directly,
// without an engine.
TEST(UtilUIParse, FixtureBuildsWithoutErrorsAndSizesTheWindow)
{
    FakeWindow window;
    UtilUI ui(&window, Build(TestFolder("parse-fixture")).c_str());
    EXPECT_EQ(ui.GetErrorFlags(), 0);
    // 780 x 550 gives a client of 779 x 549, centred on the desktop.
    EXPECT_EQ(window.moved.right - window.moved.left, 779);
    EXPECT_EQ(window.moved.bottom - window.moved.top, 549);
    // Both halves are integer divisions and must be rounded separately, as here: 960 - 389 puts
    // left at 571, and 540 - 274 puts top at 266.
    EXPECT_EQ(window.moved.left, 1920 / 2 - 779 / 2);
    EXPECT_EQ(window.moved.top, 1080 / 2 - 549 / 2);
    EXPECT_EQ(ui.ClientRect().right, 779);
    // The canvas keeps the defined width of 780, one more than the client's right edge of 779.
    EXPECT_EQ(ui.Canvas().header.biWidth, 780);
    EXPECT_EQ(ui.PanelCount(), 4);
    EXPECT_EQ(ui.Version(), "1.0");
    EXPECT_EQ(ui.MemoryCount(), 1);
}

TEST(UtilUIParse, ControlsKeepFileOrderAndIds)
{
    FakeWindow window;
    UtilUI ui(&window, Build(TestFolder("parse-order")).c_str());
    const UiPanel* p = ui.GetPanel(1);
    ASSERT_NE(p, nullptr);
    const int ids[] = {1, 5, 10, 11, 12, 13, 14, 15, 16, 17};
    // The sizes must agree before the loop, which indexes the panel's controls by the length of
    // ids.
    ASSERT_EQ(p->controls.size(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(p->controls[i]->id, ids[i]);
    // Lookup goes by id, not by place: 14 is the seventh entry in the list above. An id the panel
    // lacks gives type 0.
    EXPECT_EQ(ui.GetControlType(1, 14), UI_SLIDER);
    EXPECT_EQ(ui.GetControlType(1, 99), 0);
}

TEST(UtilUIParse, FontsShortcutsAndCaptions)
{
    FakeWindow window;
    UtilUI ui(&window, Build(TestFolder("parse-fonts")).c_str());
    ASSERT_EQ(ui.FontCount(), 2);
    const UiFont* f = ui.GetFont(2);
    EXPECT_EQ(f->number, 2);
    EXPECT_EQ(f->size, 12);
    EXPECT_EQ(f->style, 2);
    EXPECT_EQ(f->color[0], 255);
    EXPECT_EQ(f->color[1], 0);
    EXPECT_STREQ(f->face, "Arial");

    // CTRL+p is command 12 on Ctrl and P; the ALT entry and the key without the prefix are skipped.
    ASSERT_EQ(ui.Shortcuts().size(), 2u);
    EXPECT_EQ(ui.Shortcuts()[0].command, 12);
    // The key is stored in upper case although the definition writes a small p.
    EXPECT_EQ(ui.Shortcuts()[0].key, 'P');
    EXPECT_EQ(ui.Shortcuts()[0].modifiers, UI_MOD_CTRL);

    const UiControl* text = ui.GetControl(1, 10);
    EXPECT_EQ(text->caption, "first\r\nsecond");
    EXPECT_EQ(text->alignH, 2);
    EXPECT_EQ(text->alignV, 0);
    EXPECT_EQ(text->direction, 1);
    // Compares addresses: the control points at the engine's own font record, so an equal copy
    // would fail.
    EXPECT_EQ(text->font, ui.GetFont(2));

    const UiControl* push = ui.GetControl(1, 5);
    EXPECT_EQ(push->captionRect.left, push->rect.left);
    EXPECT_EQ(push->captionRect.bottom, push->rect.bottom);
    EXPECT_EQ(push->pressedOffset.x, 2);

    // A radio button's default caption rectangle runs from 5 pixels right of it to the edge.
    const UiControl* radio = ui.GetControl(1, 12);
    // The button's right edge is at 316, and 316 + 5 gives 321; the other end is the client's
    // right edge.
    EXPECT_EQ(radio->captionRect.left, 321);
    EXPECT_EQ(radio->captionRect.right, 779);
    EXPECT_EQ(radio->checked, 1);
    EXPECT_EQ(ui.GetControl(1, 13)->checked, 0);

    // A thumb size of 0,0 is computed from the positions: 110 / 11.
    const UiControl* slider = ui.GetControl(1, 14);
    EXPECT_EQ(slider->thumb.cx, 10);
    EXPECT_EQ(slider->thumb.cy, 20);
    // Positions 0 to 10 are 11 places, which is the divisor in the thumb width above.
    EXPECT_EQ(slider->range.maximum, 10);
}

TEST(UtilUIParse, ValueFormats)
{
    uint8_t rgb[3];
    EXPECT_EQ(UtilUI::ParseColor("FF8001", rgb), 1);
    EXPECT_EQ(rgb[0], 0xFF);
    EXPECT_EQ(rgb[1], 0x80);
    EXPECT_EQ(rgb[2], 0x01);
    // One digit count too short, one too long, six characters that are not all hex digits, and no
    // text at all.
    for (const char* bad : {"FFF", "FF80011", "GG0000", ""})
        EXPECT_EQ(UtilUI::ParseColor(bad, rgb), 0) << bad;

    int state = 0;
    const struct {
        const char* word;
        int state;
    } states[] = {{"normal", 1},     {"select", 2},   {"focus", 4},   {"disable", 8},
                  {"invisible", 16}, {"extend1", 32}, {"extend2", 64}};
    // Each word has a bit of its own, from 1 doubling up to 64. The words are matched with their
    // case, as "Normal" shows below.
    for (const auto& s : states) {
        EXPECT_EQ(UtilUI::ParseState(s.word, &state), 1);
        EXPECT_EQ(state, s.state);
    }
    EXPECT_EQ(UtilUI::ParseState("Normal", &state), 0);
    // Starts at 5 so that the 0 expected below must have been written by the call.
    int effect = 5;
    EXPECT_EQ(UtilUI::ParseEffect("nothing", &effect), 1);
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(UtilUI::ParseEffect("fade", &effect), 0);

    UiShortcut s;
    // The key's prefix matches in any case, unlike the state words; the digits after it become the
    // command, here 7.
    EXPECT_EQ(UtilUI::ParseShortcut("SHORTCUT7", "CTRL+x", &s), 1);
    EXPECT_EQ(s.command, 7);
    EXPECT_EQ(s.key, 'X');
    EXPECT_EQ(UtilUI::ParseShortcut("Shortcut7", "ALT+x", &s), 0);
    EXPECT_EQ(UtilUI::ParseShortcut("Short7", "CTRL+x", &s), 0);
    // A modifier with no key after it is refused.
    EXPECT_EQ(UtilUI::ParseShortcut("Shortcut7", "CTRL+", &s), 0);
}

TEST(UtilUIParse, FaultsSetTheirFlagAndLeaveThePartOut)
{
    struct Case {
        const char* name;
        std::string from, to;
        int flag;
    };
    // Stays unchanged; each case edits its own copy, so one fault never carries over into the
    // next.
    const std::string base = Definition();
    const Case cases[] = {
        // a font that fails also fails the text control that names it
        {"heavy-font", "12/bold/FF0000/Arial", "12/heavy/FF0000/Arial", UI_ERR_FONT | UI_ERR_PANEL},
        {"font-colour", "12/bold/FF0000/Arial", "12/bold/F00/Arial", UI_ERR_FONT | UI_ERR_PANEL},
        {"no-path", "buttonpath=btn\n", "", UI_ERR_PATH},
        {"bad-backcolor", "backcolor=EEF2F7", "backcolor=white", UI_ERR_WINDOW},
        {"memory-missing", "memory0001=mem.bmp", "memory0001=gone.bmp", UI_ERR_MEMORY},
        {"edit-maxlen-0", "/105,302,295,322/5/", "/105,302,295,322/0/", UI_ERR_PANEL},
        {"font-number", "/capS//1/normal", "/capS//7/normal", UI_ERR_PANEL},
        {"caption-missing", "capOK//2,2", "capNone//2,2", UI_ERR_PANEL},
        {"bad-effect", "inserteffect=normal", "inserteffect=wipe", UI_ERR_PANEL},
        {"bad-slider", "slider/horizon", "slider/diagonal", UI_ERR_PANEL},
    };
    for (const auto& c : cases) {
        std::string d = base;
        const size_t at = d.find(c.from);
        // Stops if the fixture no longer contains the text: replace would throw at npos, and the
        // message names the case to update.
        ASSERT_NE(at, std::string::npos) << c.name;
        d.replace(at, c.from.size(), c.to);
        FakeWindow window;
        UtilUI ui(&window, Build(TestFolder(std::string("fault-") + c.name), d).c_str());
        EXPECT_EQ(ui.GetErrorFlags(), c.flag) << c.name;
    }
    // The faulty edit is left out of its panel: kind 0 in its slot.
    std::string d = base;
    // 19 is the length of the text being replaced, both slashes included; it has to change along
    // with that text.
    d.replace(d.find("/105,302,295,322/5/"), 19, "/105,302,295,322/0/");
    FakeWindow window;
    UtilUI ui(&window, Build(TestFolder("fault-edit"), d).c_str());
    EXPECT_EQ(ui.GetControl(1, 15), nullptr);
    // The slot still counts although GetControl gives null for it, so a loop up to the count must
    // expect null entries.
    EXPECT_EQ(ui.GetControlCount(1), 10);
}

TEST(UtilUIParse, MissingFileOrWindow)
{
    // Both faults are reported together, so the flags combine as bits. The engine can still be
    // called afterwards: ShowPanel answers 0 with neither window nor definition.
    UtilUI noFile(nullptr, "/nonexistent/ui.def");
    EXPECT_EQ(noFile.GetErrorFlags(), UI_ERR_NOWINDOW | UI_ERR_NOREADER);
    EXPECT_EQ(noFile.ShowPanel(1, 0), 0);
    FakeWindow window;
    // Must be set before the engine is built, since the constructor is what moves the window.
    window.moveFails = true;
    UtilUI ui(&window, Build(TestFolder("parse-nomove")).c_str());
    EXPECT_EQ(ui.GetErrorFlags(), UI_ERR_WINDOW);
}

TEST(UtilUIParse, ParseControlMakesTemplates)
{
    FakeWindow window;
    UtilUI ui(&window, Build(TestFolder("parse-template")).c_str());
    // The text has the form of a control's definition, but the result belongs to no panel, hence
    // panel 0. The last field, 3, is the radio group.
    auto t = ui.ParseControl("radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///0,0,16,16/capR1//1/"
                             "normal/3");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, UI_RADIOBUTTON);
    EXPECT_EQ(t->panel, 0);
    EXPECT_EQ(t->group, 3);
    // An unknown kind word and an empty text both give null.
    EXPECT_EQ(ui.ParseControl("wheel/1/2"), nullptr);
    EXPECT_EQ(ui.ParseControl(""), nullptr);
}

TEST(UiDefFile, SectionsKeysAndLimits)
{
    const auto path = TestFolder("deffile") / "x.def";
    const std::string longValue(400, 'v');
    // Packs several reading rules into one file: a byte order mark before the first section, both
    // line endings, spaces around the equals sign, a comment line and a key given twice.
    WriteText(path, "\xEF\xBB\xBF[Sec]\r\nKey = value \r\n;comment\nkey=second\nlong=" + longValue +
                        "\n[other]\nx=1\n");
    UiDefFile f;
    ASSERT_TRUE(f.Load(path.string()));
    // Names match in any case, the value loses its outer spaces, and the first of two equal keys
    // wins over "second".
    EXPECT_EQ(f.Get("SEC", "KEY"), "value");
    // An overlong value may be cut to kMaxValue - 1 characters, yet at least 256 of them must
    // survive.
    EXPECT_LE(f.Get("sec", "long").size(), UiDefFile::kMaxValue - 1);
    EXPECT_GE(f.Get("sec", "long").size(), 256u);
    EXPECT_EQ(f.Get("other", "x"), "1");
    EXPECT_EQ(f.Get("other", "y", "dflt"), "dflt");
    ASSERT_NE(f.Find("sec"), nullptr);
    EXPECT_EQ(f.Find("nothing"), nullptr);
    EXPECT_FALSE(f.Load((path.parent_path() / "missing.def").string()));
}

// Picture names come from the install's definition file and are looked up inside their
// picture folder only: a name that climbs out of it or is absolute opens nothing, even where a
// picture waits at the spot it names; a name into a subfolder is found.
TEST(UtilUIParse, PictureNamesStayInsideTheirFolder)
{
    const std::filesystem::path dir = TestFolder("parse-confined");
    // Lies one level above the img folder where memory pictures are looked up, so the climbing
    // names below point at a file that exists and a refusal cannot be mistaken for a missing
    // picture.
    WriteSolidBmp(dir / "secret.bmp", 20, 20, {9, 9, 9});
    WriteSolidBmp(dir / "img" / "sub" / "in.bmp", 20, 20, {1, 2, 3});
    struct Case {
        std::string name;
        // What counts is where the name ends up, not whether it contains dots: the last entry goes
        // into sub and back and still lands inside img.
        bool found;
    } cases[] = {{"..\\secret.bmp", false},
                 {"../secret.bmp", false},
                 {"sub\\..\\..\\secret.bmp", false},
                 {(dir / "secret.bmp").string(), false},
                 {"sub\\in.bmp", true},
                 {"sub\\..\\mem.bmp", true}};
    for (const Case& c : cases) {
        std::string d = Definition();
        // 18 is the length of the entry being replaced, "memory0001=mem.bmp".
        d.replace(d.find("memory0001=mem.bmp"), 18, "memory0001=" + c.name);
        FakeWindow window;
        UtilUI ui(&window, Build(dir, d).c_str());
        EXPECT_EQ(ui.GetErrorFlags(), c.found ? 0 : UI_ERR_MEMORY) << c.name;
    }
    // Control pictures by name follow the same rule, here from the button folder.
    FakeWindow window;
    UtilUI ui(&window, Build(dir).c_str());
    EXPECT_NE(ui.GetPicture("pN.bmp", true), nullptr);
    // mem.bmp does exist in img, so null here means that the name left the button folder.
    EXPECT_EQ(ui.GetPicture("..\\img\\mem.bmp", true), nullptr);
    EXPECT_EQ(ui.GetPicture((dir / "img" / "mem.bmp").c_str(), true), nullptr);
}
