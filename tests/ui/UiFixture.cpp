// The fixture ui.def of the engine's tests.
#include "UiFixture.h"

namespace fs = std::filesystem;

namespace uifixture
{
// Builds the text in file order: the fixed sections with panels 1 to 3, then panel 4, then
// [STRING]. A caller's panel4 goes in as it is, so it must bring its own section header and end
// with a newline, or [STRING] would join its last line. An empty argument selects the default
// panel.
std::string Definition(const std::string& panel4)
{
    // Rectangles match the pictures Build writes: 100,100,140,130 is 40 by 30 like pN.bmp, and
    // 100,200,210,220 is 110 by 20 like kN.bmp.
    std::string d = R"([GENERAL]
version=1.0
type=window
[WINDOW]
width=780
height=550
backcolor=EEF2F7
panelcount=4
[PATH]
imagepath=img
buttonpath=btn
messageboxpath=img
[FONT]
font0001=13/normal/000000/DejaVu Sans
font0002=12/bold/FF0000/Arial
[ShortCut]
Shortcut12=CTRL+p
Shortcut14=ALT+q
Shortcut3=CTRL+n
Notashortcut=CTRL+z
[MEMORY]
memory0001=mem.bmp
[PANEL0001]
inserteffect=nothing
deleteeffect=normal
resource1=image/bg.bmp/0,0,780,550/noresize/0
resource5=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///100,100,140,130/capOK//2,2/1/normal
resource10=text/capTwo/10,10,200,40/2/right,middle,tate/0,0,0
resource11=checkbox/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///200,100,216,116/capBox//1/normal
resource12=radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///300,100,316,116/capR1//1/focus/1
resource13=radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///300,130,316,146/capR2//1/normal/1
resource14=slider/horizon/tN.bmp/kN.bmp/tA.bmp/kA.bmp/tD.bmp/kD.bmp/100,200,210,220/0,0/capS//1/normal/0,10,0,1,0
resource15=edit/eN.bmp,eF.bmp,eD.bmp/100,300,300,324/105,302,295,322/5/1/normal
resource16=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///400,100,440,130/capOK///1/invisible
resource17=image/mem.bmp/600,10,620,30/noresize/1
[PANEL0002]
inserteffect=nothing
deleteeffect=normal
resource1=image/over.bmp/50,50,250,150/noresize/0
resource2=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///60,60,100,90/capOK///1/normal
[PANEL0003]
inserteffect=normal
deleteeffect=nothing
resource1=image/frame.tga/80,80,180,180/noresize/0
resource2=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///120,120,160,150/capOK///1/normal
)";
    if (panel4.empty())
        d +=
            "[PANEL0004]\ninserteffect=nothing\ndeleteeffect=normal\n"
            "resource1=image/bg.bmp/0,0,780,550/noresize/0\n"
            "resource2=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///100,100,140,130/capOK///1/normal\n"
            "resource3=\n"
            "resource4=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///200,100,240,130/capOK///1/normal\n";
    else
        d += panel4;
    // The doubled backslash puts a backslash and an n into the file, so capTwo stays on one line;
    // a real newline would split the entry.
    d +=
        "[STRING]\ncapOK=OK\ncapTwo=first\\nsecond\ncapBox=Box\ncapR1=One\ncapR2=Two\ncapS=Level\n";
    return d;
}

fs::path Build(const fs::path& dir, const std::string& definition)
{
    // Folder names must agree with imagepath and buttonpath in Definition.
    const fs::path img = dir / "img";
    const fs::path btn = dir / "btn";
    WriteSolidBmp(img / "bg.bmp", 780, 550, kBack);
    WriteSolidBmp(img / "mem.bmp", 20, 20, {1, 2, 3});
    WriteSolidBmp(img / "over.bmp", 200, 100, kOverlay);
    WriteFrameTga(img / "frame.tga", 100, 100, {0, 0, 0}, 4);
    WriteSolidBmp(btn / "pN.bmp", 40, 30, kPushNormal);
    WriteSolidBmp(btn / "pS.bmp", 40, 30, kPushSelect);
    WriteSolidBmp(btn / "pF.bmp", 40, 30, kPushFocus);
    WriteSolidBmp(btn / "pD.bmp", 40, 30, kPushDisable);
    const char* toggles[] = {"cN", "cC", "cP", "cQ", "cD"};
    // Red rises by 40 per picture, from 40 for cN to 200 for cD, so colour tells the toggle
    // pictures apart. The bound 5 is the length of toggles.
    for (int i = 0; i < 5; ++i)
        WriteSolidBmp(btn / (std::string(toggles[i]) + ".bmp"), 16, 16,
                      {static_cast<uint8_t>(40 * (i + 1)), 0, 0});
    // The three thumb pictures share one colour, as do the tracks and the edit pictures below, so
    // colour alone cannot show which of the three was drawn.
    for (const char* n : {"tN", "tA", "tD"})
        WriteSolidBmp(btn / (std::string(n) + ".bmp"), 10, 20, kThumb);
    for (const char* n : {"kN", "kA", "kD"})
        WriteSolidBmp(btn / (std::string(n) + ".bmp"), 110, 20, kTrack);
    for (const char* n : {"eN", "eF", "eD"})
        WriteSolidBmp(btn / (std::string(n) + ".bmp"), 200, 24, kEdit);
    const fs::path def = dir / "ui.def";
    WriteText(def, definition);
    return def;
}
} // namespace uifixture
