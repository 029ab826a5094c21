// The parse of ui.def written out field by field and compared with a dump taken earlier: the
// shipped definition file, and a table of control definitions that reaches every default and
// refusal of the control reader. A change to the reader that moves any field shows here. When
// ui.def or the table changes on purpose, write the dumps again with KESTROVA_WRITE_UI_DUMPS=1
// and look at their diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "UiFixture.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{
const fs::path kConfig = fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config";
const fs::path kDumps = fs::path(KESTROVA_FIXTURES) / "ui";

std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
}

std::ostream& operator<<(std::ostream& out, const UiRange& r)
{
    return out << r.position << ',' << r.maximum << ',' << r.minimum << ',' << r.step << ','
               << r.extra;
}

// Writes only values that stay the same from run to run: a font appears by its number and a button
// by its id, since pointer values would differ each time. Labels and field order are part of the
// stored dumps, so changing either here moves the dumps even when the reader is unchanged.
void DumpControl(std::ostream& out, const UiControl& c)
{
    out << "  control " << c.id << " panel " << c.panel << " kind " << c.kind << '\n';
    out << "    pictures";
    for (const auto& p : c.pictures)
        out << " [" << p << ']';
    out << "\n    rect " << c.rect << " caption-rect " << c.captionRect << '\n';
    out << "    caption [" << c.caption << "] font " << (c.font ? c.font->number : 0) << '\n';
    out << "    resize " << c.resize << " memory " << c.memory << " align " << c.alignH << ','
        << c.alignV << ',' << c.direction << " args " << c.textArgs[0] << ',' << c.textArgs[1]
        << ',' << c.textArgs[2] << " pressed " << c.pressedOffset.x << ',' << c.pressedOffset.y
        << '\n';
    // Initial and current values are printed as pairs, so a reader that sets only one of the two
    // is noticed.
    out << "    state " << c.initialState << '/' << c.state << " checked " << c.initialChecked
        << '/' << c.checked << " group " << c.group << " owner " << c.owner << '\n';
    out << "    orientation " << c.orientation << " thumb " << c.thumb.cx << ',' << c.thumb.cy
        << " range " << c.initialRange << " / " << c.range << '\n';
    out << "    edit " << c.maxLength << " buffer " << c.text.size() << " caret " << c.caret
        << " list top " << c.topRow << " per row " << c.perRow << " buttons";
    for (const UiControl* b : c.buttons)
        out << ' ' << b->id;
    out << '\n';
}

// Everything the construction reads, folders relative to the configuration folder.
std::string DumpEngine(UtilUI& ui, const fs::path& folder)
{
    const std::string base = folder.string();
    // The folder differs between checkouts and test runs, so its leading text becomes a fixed
    // mark: with base /w/cfg, the path /w/cfg/img keeps only /img after the mark. A path that is
    // shorter than base or does not start with it comes back unchanged.
    auto relative = [&](std::string path) {
        if (path.compare(0, base.size(), base) == 0)
            path = "<config>" + path.substr(base.size());
        return path;
    };
    std::ostringstream out;
    out << "errors " << ui.GetErrorFlags() << " area " << ui.AreaSize().cx << 'x'
        << ui.AreaSize().cy << " back " << ui.BackColorText() << " version " << ui.Version()
        << '\n';
    out << "image path " << relative(ui.ImagePath()) << " button path " << relative(ui.ButtonPath())
        << " memory " << ui.MemoryCount() << '\n';
    for (int n = 1; n <= ui.FontCount(); ++n) {
        const UiFont* f = ui.GetFont(n);
        out << "font " << f->number << " [" << f->face << "] " << f->size << ' ' << f->style << ' '
            << int(f->color[0]) << ',' << int(f->color[1]) << ',' << int(f->color[2]) << '\n';
    }
    for (const UiShortcut& s : ui.Shortcuts())
        out << "shortcut " << s.command << ' ' << s.modifiers << ' ' << s.key << '\n';
    for (int n = 1; n <= ui.PanelCount(); ++n) {
        UiPanel* p = ui.GetPanel(n);
        out << "panel " << p->number << " effects " << p->insertEffect << ',' << p->deleteEffect
            << " slots " << p->controls.size() << '\n';
        for (const auto& c : p->controls) {
            // A null slot gets its own line, so a control that moves to another slot changes the
            // dump even when its own fields stay the same.
            if (c)
                DumpControl(out, *c);
            else
                out << "  empty slot\n";
        }
    }
    return out.str();
}

// Control definitions over the engine fixture's fonts and [STRING] keys, one per default and
// refusal of the reader.
const char* const kDefinitions[] = {
    "image/a.bmp/1,2,3,4/noresize/0",
    "image/a.bmp/1,2,3,4/resize/1",
    "image/a.bmp/1,2,3,4/stretch/0",
    "image/a.bmp/1,2,3,4/noresize/2",
    "image/a.bmp//noresize/0",
    "text/capTwo/10,10,200,40/2/right,middle,tate/90,1,7",
    "text/capTwo/10,10,200,40/0/left,top,yoko/0,0,0",
    "text//10,10,200,40/0/center,bottom,other/",
    "text/missingKey/10,10,200,40/0//",
    "text/capOK//0//",
    "text/capOK/1,1,2,2/3//",
    "pushbutton/a/b/c/d/e/f/1,2,30,40/capOK/5,6,7,8/3,4/2/select",
    "pushbutton/a/////f/1,2,30,40/capOK///1/normal",
    "pushbutton/a/////f/1,2,30,40/capOK///1/pressed",
    "pushbutton/a/////f/1,2,30,40/missingKey///1/normal",
    "pushbutton/a/////f//capOK///1/normal",
    "radiobutton/a/b/c/d/e/f/g/300,100,316,116/capR1/1,1,9,9/1/focus/3",
    "radiobutton/a//////g/300,100,316,116/capR1///normal/",
    "checkbox/a/b/c/d/e/f/g/200,100,216,116/capBox//0/focus",
    "checkbox/a/b/c/d/e/f/g/200,100,216,116/capBox//0/checked",
    "slider/horizon/a/b/c/d/e/f/100,200,210,220/0,0/capS//1/normal/0,10,0,1,0",
    "slider/vertical/a/b/c/d/e/f/100,200,120,300/0,0/capS//1/focus/2,8,0,2,5",
    "slider/horizon/a/b/c/d/e/f/100,200,210,220/12,14/capS/1,2,3,4/0/normal/3/9/1/2/4",
    "slider/horizon/a/b/c/d/e/f/100,200,210,220/0,0/capS//0/normal/0,0,0,0,0",
    "slider/diagonal/a/b/c/d/e/f/100,200,210,220/0,0/capS//1/normal/0,10,0,1,0",
    "slider/horizon/a/b/c/d/e/f/100,200,210,220/0,0///1/normal/0,10,0,1,0",
    "edit/eN.bmp,eF.bmp,eD.bmp/100,300,300,324/105,302,295,322/5/1/normal",
    "edit/eN.bmp/eF.bmp/eD.bmp/100,300,300,324//16/0/focus",
    "edit/eN.bmp,eF.bmp,eD.bmp/100,300,300,324//0/1/normal",
    "edit/eN.bmp,eF.bmp,eD.bmp/100,300,300,324//5000/1/normal",
    "edit/eN.bmp,eF.bmp,eD.bmp///5/1/normal",
    "buttonlist//7/10,20,300,400/3/2",
    "buttonlist/x/7/10,20,300,400/0/0",
    "buttonlist/x/7//1/1",
    "nonsense/1,2,3,4",
    "",
};

// Writes each row's text beside its result, so the stored dump can be read without the table. A
// refused row leaves only its result and kind.
std::string DumpDefinitions(UtilUI& ui)
{
    std::ostringstream out;
    // The empty string at the end of the table is a case of its own, not an end mark, and reaches
    // the reader too.
    for (const char* text : kDefinitions) {
        // A fresh control and a kind of -1 for each row keep out values from the row before; a
        // kind the reader leaves alone shows as -1.
        UiControl c;
        int kind = -1;
        const int ok = ui.ParseControlDefinition(&kind, &c, text);
        out << "definition [" << text << "] -> " << ok << " kind " << kind << '\n';
        if (ok)
            DumpControl(out, c);
    }
    return out.str();
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps line endings as stored, matching the binary write in CompareWithDump. A
    // file that cannot be opened yields an empty string, which CompareWithDump reports as a
    // missing dump.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares with the stored dump, or writes it when asked to.
void CompareWithDump(const std::string& dump, const std::string& name)
{
    const fs::path file = kDumps / name;
    if (const char* write = std::getenv("KESTROVA_WRITE_UI_DUMPS"); write && *write == '1') {
        // The temporary stream closes at the end of this statement, before the skip is reported.
        // The test then counts as skipped, not passed, because nothing was compared.
        std::ofstream(file, std::ios::binary) << dump;
        GTEST_SKIP() << "wrote " << file;
    }
    const std::string stored = ReadFile(file);
    // This macro and the skip above return from this function only, not from the test, so the call
    // belongs at the end of a test.
    ASSERT_FALSE(stored.empty()) << "no stored dump " << file;
    if (dump == stored)
        return;
    // Name the first line that moved rather than printing both dumps whole.
    std::istringstream now(dump), before(stored);
    std::string a, b;
    int line = 1;
    while (true) {
        const bool moreNow = static_cast<bool>(std::getline(now, a));
        const bool moreBefore = static_cast<bool>(std::getline(before, b));
        if (!moreNow || !moreBefore || a != b) {
            ADD_FAILURE() << name << " line " << line << " moved:\n  stored: " << b
                          << "\n  now:    " << a;
            return;
        }
        ++line;
    }
}
} // namespace

TEST(UiDefDump, ShippedDefinitionParsesAsTheStoredDump)
{
    // Declared before the engine, which gets a pointer to it, so that it is destroyed after the
    // engine.
    FakeWindow window;
    UtilUI ui(&window, (kConfig / "ui.def").c_str());
    CompareWithDump(DumpEngine(ui, kConfig), "shipped-ui-def.dump");
}

TEST(UiDefDump, ControlDefinitionsParseAsTheStoredDump)
{
    FakeWindow window;
    const fs::path folder = TestFolder("dump");
    UtilUI ui(&window, uifixture::Build(folder).c_str());
    // Stops before the comparison when the fixture fails to load, which also keeps a dump of a
    // failed load from being written.
    ASSERT_EQ(ui.GetErrorFlags(), 0);
    CompareWithDump(DumpEngine(ui, folder) + DumpDefinitions(ui), "control-definitions.dump");
}
