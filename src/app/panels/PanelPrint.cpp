// The print panel.
#include "app/panels/PanelPrint.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

#include "app/panels/CorrectionCheck.h"
#include "app/panels/MarginKind.h"
#include "app/panels/PaperTypeTable.h"
#include "app/panels/PanelSelectLayout.h"
#include "common/DibSurface.h"
#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "layout/UtilLayoutList.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintLayout.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// A control's state doubles as the user's choice here: a radio or check control counts as chosen
// while its state is kChosen, so the panel's choices are read back from control states.
constexpr int kChosen = UI_FOCUS;
constexpr int kOffered = UI_NORMAL;
constexpr int kDisabled = UI_DISABLE;
constexpr int kHidden = UI_INVISIBLE;
// This only limits what can be typed. It says nothing about the document, whose real page count is
// compared with the range in CheckTypedRange.
constexpr int kMaxPage = 98901;
constexpr int kMaxCopies = 99;
// The area of the quality controls and their note, repainted when a choice changes them.
constexpr RECT kQualityArea{200, 308, 765, 342};
// The Tab event passes this list on with a literal count of 3, so adding or removing an edit means
// changing that count too.
const int kRangeEdits[3] = {UI_PRINT_FIRST_PAGE, UI_PRINT_LAST_PAGE, UI_PRINT_COPIES};

// These are the messages whose first button lets the print go on. For a number that is not listed
// here, OnAnswer does nothing, except for the paper confirmation, which it tests by itself.
bool IsCorrectionWarning(int number)
{
    return number == UI_MESSAGE_CORRECTION_SMALL || number == UI_MESSAGE_CORRECTION_SLOW ||
           number == UI_MESSAGE_CORRECTION_DRIVER;
}

} // namespace

PanelPrint::PanelPrint(PanelContext& context, const PanelRequest& request)
    : Panel(context, request.id, request.helpTopic)
{
    const int runMode = ctx.RunMode();
    panelNumber = runMode == RUNMODE_DIDOVORED ? UI_PANEL_PRINT : UI_PANEL_PRINT_RUNMODE2;
    if (ui == nullptr)
        return;
    // The captions are copied now because SetControlText later replaces them: UpdateMarginGroup
    // empties the margin caption and SetQualityTexts swaps the quality ones. They are read from
    // UI_PANEL_PRINT in each run mode, and a missing control gives an empty text.
    auto caption = [this](int control) {
        UiControl* c = ui->GetControl(UI_PANEL_PRINT, control);
        return c != nullptr ? c->caption : std::string();
    };
    marginCaption_ = caption(UI_PRINT_MARGIN_CAPTION);
    qualityText_[0] = caption(UI_PRINT_SPEED);
    qualityText_[1] = caption(UI_PRINT_QUALITY);
    qualityText_[2] = caption(UI_PRINT_BEST);
    fourthQualityText_ = ui->GetString("cap235");
    if (fourthQualityText_.empty())
        fourthQualityText_ = "ERROR";
    if (UiControl* c = ui->GetControl(panelNumber, UI_PRINT_CAPTION))
        CopyString(captionPrefix, sizeof(captionPrefix), c->caption.c_str());
    // The "1" in the last-page edit matches the initial followedPageCount_ of 1. That equality
    // tells the first FollowPageCount that nobody has chosen a last page yet.
    if (runMode == RUNMODE_DIDOVORED)
        for (int control : kRangeEdits)
            ui->SetEditText("1", panelNumber, control);
}

PanelPrint::~PanelPrint()
{
    // Members are destroyed in reverse order of declaration, which would release the job last. The
    // explicit reset ends it while the catalogue and the photo records still exist.
    printLayout_.reset();
    FreeLayoutCatalogue();
}

void PanelPrint::FreeLayoutCatalogue()
{
    catalogue_.reset();
    catalogueRows_.clear();
    records_.clear();
}

// Without a user interface, or when the control's state cannot be read, the answer is 0 and no
// error is reported.
int PanelPrint::State(int control) const
{
    int state = 0;
    if (ui == nullptr || !ui->GetControlState(&state, panelNumber, control))
        return 0;
    return state;
}

void PanelPrint::SetState(int control, int state, int redraw)
{
    if (ui != nullptr)
        ui->SetControlState(panelNumber, control, state, redraw);
}

// Without a user interface the answer is 0, a value GetPrintRequest refuses as a copy count or as
// an end of a chosen range.
int PanelPrint::EditNumber(int control) const
{
    char text[32] = {};
    if (ui == nullptr)
        return 0;
    ui->GetControlText(text, sizeof(text), panelNumber, control);
    return ParseDecimal(text);
}

int PanelPrint::PageCount() const
{
    UtilDocument* doc = ctx.document.Get();
    return doc != nullptr ? doc->GetPageCount() : 0;
}

// The result stays 0 when no kind is filled in. The callers test only for 1 and 3, so 0 puts no
// margin restriction on the paper kinds.
int PanelPrint::MarginKind()
{
    int kind = 0;
    GetLayoutMarginKind(ctx.document.Get(), &kind);
    return kind;
}

// The controls are asked, not the state column of the shared table, which lags behind until
// SavePaperKindStates copies the states over. The first chosen row wins, and -1 means that none is
// chosen.
int PanelPrint::ChosenKindIndex() const
{
    for (int i = 0; i < kPaperKindRows; ++i)
        if (State(UiPrintKindControl(i)) == kChosen)
            return i;
    return -1;
}

// The pointer leads into the shared printer tables, so the caller must not free it, and it is null
// when no kind is chosen.
const PaperKindEntry* PanelPrint::ChosenKind() const
{
    const int i = ChosenKindIndex();
    return i >= 0 ? &ctx.printerTables.paperKinds[i] : nullptr;
}

QualityStates PanelPrint::ReadQualityStates() const
{
    QualityStates s;
    s.speed = State(UI_PRINT_SPEED);
    s.quality = State(UI_PRINT_QUALITY);
    s.best = State(UI_PRINT_BEST);
    return s;
}

void PanelPrint::WriteQualityStates(const QualityStates& s, int redraw)
{
    SetState(UI_PRINT_SPEED, s.speed, redraw);
    SetState(UI_PRINT_QUALITY, s.quality, redraw);
    SetState(UI_PRINT_BEST, s.best, redraw);
}

// ---- Show ----

void PanelPrint::Show()
{
    AppState& s = ctx.app;
    const int runMode = ctx.RunMode();
    // A document already held by the context is printed as it is; one is built from the start
    // layout only when there is none. If that fails, no panel is shown: the hidden run mode posts
    // the quit message, the others set the saved panel back to the previous one.
    if (!ctx.document) {
        UtilDocument* doc = BuildDocumentFromLayout(s.startLayoutId);
        if (doc == nullptr) {
            ShowMessage(UI_MESSAGE_ERROR);
            if (runMode == RUNMODE_HIDDEN)
                PostToWindow(WM_PANEL_QUIT, static_cast<uintptr_t>(id), 0);
            else
                s.savedPanel = s.previousPanel;
            return;
        }
        ctx.document.Set(doc);
        builtDocument_ = doc;
        s.photoRecordsStale = 1;
        s.documentEdited = 1;
    }
    // The hidden run mode shows no panel. The print is requested by a posted message, so it starts
    // after Show has returned and comes back through OnEvent as a click on the print control.
    if (runMode == RUNMODE_HIDDEN) {
        PostToWindow(WM_PANEL_AUTOPRINT, static_cast<uintptr_t>(id), 0);
        return;
    }
    if (runMode == RUNMODE_DIDOVORED) {
        panelNumber = UI_PANEL_PRINT;
        ShowPanel15();
    } else {
        panelNumber = UI_PANEL_PRINT_RUNMODE2;
    }
    SetPrinterCaption(UI_PRINT_CAPTION, 0);
    if (ui != nullptr)
        ui->ShowPanel(panelNumber, 1,
                      [this](DibSurface* canvas, intptr_t) { PaintCallback(canvas); });
}

// Fills the full panel from the shared tables before it is shown. The paper kinds must be settled
// first, because the notes, the quality texts and the quality controls all look up the chosen kind
// through the control states.
void PanelPrint::ShowPanel15()
{
    AppState& s = ctx.app;
    PrinterCapabilityTables& t = ctx.printerTables;
    PaperKindEntry* kinds = t.paperKinds;
    s.defaultControlStates[4] = 1;
    s.defaultControlStates[5] = 1;
    for (int k = 0; k < 3; ++k)
        SetState(CMD_GOTO_SELECTPHOTO + k, s.defaultControlStates[k + 1], 0);
    SetState(CMD_GOTO_PRINT, kChosen, 0); // the panel's own step is lit
    // A kind disabled at an earlier showing is offered again, because SavePaperKindStates stored
    // that state in the table while the reasons for it depend on the current layout and paper.
    // Without this step a kind barred by one layout would stay barred for the next.
    for (int i = 0; i < kPaperKindRows; ++i) {
        if (kinds[i].state == kDisabled)
            kinds[i].state = kOffered;
        SetState(UiPrintKindControl(i), kinds[i].state, 0);
    }
    UtilDocument* doc = ctx.document.Get();
    const int unique = doc != nullptr ? doc->GetUniqueNo() : 0;
    if (unique == 261 || unique == 304 || unique == 305) {
        // These layouts print borderless: the kind of the borderless paper code is chosen.
        const int chosen = ChosenKindIndex();
        // The old choice steps back first so that two kinds are never lit together. If no row
        // carries the wanted code, nothing is chosen at this point and the fallback to row 1
        // further down applies.
        if (chosen >= 0)
            SetState(UiPrintKindControl(chosen), kOffered, 0);
        for (int i = 0; i < kPaperKindRows; ++i) {
            if (kinds[i].mediaKind == 259) {
                SetState(UiPrintKindControl(i), kChosen, 0);
                break;
            }
        }
    }
    WriteQualityStates({t.options.speed, t.options.quality, t.options.best}, 0);
    if (ui != nullptr)
        ui->SetControlText(panelNumber, UI_PRINT_KIND_NOTE, "", 0);
    const int marginKind = MarginKind();
    const bool roll = ctx.printSettings.paperCode == kRollPaperCode;
    for (int i = 0; i < kPaperKindRows; ++i) {
        const int control = UiPrintKindControl(i);
        const int state = State(control);
        if (state == kHidden)
            continue;
        // Each reason is enough by itself. With margin kind 3 on roll paper, a row flagged only
        // KIND_NO_ROLL is disabled, while a row flagged only KIND_NO_FULL stays available, since
        // that flag counts for margin kind 1 alone.
        bool disable = kinds[i].flags[KIND_NOT_OFFERED] != 0;
        disable = disable || (marginKind == 1 && kinds[i].flags[KIND_NO_FULL] != 0);
        disable = disable || (marginKind == 3 && kinds[i].flags[KIND_NO_MARGINS] != 0);
        disable = disable || (roll && kinds[i].flags[KIND_NO_ROLL] != 0);
        if (!disable)
            continue;
        if (marginKind == 1 && kinds[i].flags[KIND_NO_FULL] != 0 && state == kChosen) {
            // The chosen kind cannot print a full page: plain paper takes its place.
            for (int j = 0; j < kPaperKindRows; ++j) {
                if (kinds[j].mediaKind == 273 && State(UiPrintKindControl(j)) != kHidden) {
                    kinds[j].state = kChosen;
                    SetState(UiPrintKindControl(j), kChosen, 0);
                }
            }
        }
        SetState(control, kDisabled, 0);
    }
    // Row 1 is the last resort when the steps above left no kind chosen, for instance after the
    // chosen one was disabled for roll paper. With no choice at all, GetPrintRequest would leave
    // the caller's paper kind code untouched.
    if (ChosenKindIndex() < 0 && State(UiPrintKindControl(1)) != kHidden) {
        kinds[1].state = kChosen;
        SetState(UiPrintKindControl(1), kChosen, 0);
    }
    UpdatePaperKindNote();
    UpdateCorrectionNote();
    if (ui != nullptr) {
        // An index outside the size table shows an empty name instead of reading past the rows.
        const char* name = t.paperSizeIndex >= 0 && t.paperSizeIndex < kPaperSizeRows
                               ? t.paperSizes[t.paperSizeIndex].displayName
                               : "";
        ui->SetControlText(panelNumber, UI_PRINT_PAPER_NAME, name, 0);
    }
    FollowPageCount();
    UpdateSheetCount(0);
    if (ui != nullptr) {
        // The first hidden row ends the loop, so the rows in use must stand together at the front
        // of the table. DrawPaperKindPictures relies on the same rule.
        for (int i = 0; i < kPaperKindRows; ++i) {
            if (State(UiPrintKindControl(i)) == kHidden)
                break;
            ui->SetControlText(panelNumber, UiPrintKindControl(i), kinds[i].title, 0);
        }
    }
    if (s.flowTable[PANEL_PRINT].back == -1)
        SetState(CMD_BACK, kDisabled, 0);
    UpdateMarginGroup();
    // A nonzero option asks for the quality choice to be reset to suit the chosen kind. It is
    // cleared right after use, so the next showing keeps what the user picked unless the option is
    // set again.
    SetQualityTexts(t.options.option);
    t.options.option = 0;
    UpdateQualityControls(0);
}

// The range's last page shows the document's page count while nobody chose another, and is
// lowered with the first page when the document has fewer pages than the range names.
void PanelPrint::FollowPageCount()
{
    const int pages = PageCount();
    if (ui == nullptr || pages < 1)
        return;
    int last = EditNumber(UI_PRINT_LAST_PAGE);
    // An edit still equal to the last followed count is taken as not chosen by the user. With "1"
    // in the edit and a document of 5 pages it becomes 5, and with a later document of 8 pages it
    // becomes 8. Had the user typed 3 in between, 3 would stay, as it differs from 5 and lies
    // within 8.
    if (last == followedPageCount_ || last < 1 || last > pages) {
        last = pages;
        ui->SetEditText(std::to_string(last).c_str(), panelNumber, UI_PRINT_LAST_PAGE);
    }
    // The first page is read after the last page is settled, so a range of 6 to 9 in a document
    // that shrank to 4 pages ends up as 4 to 4.
    const int first = EditNumber(UI_PRINT_FIRST_PAGE);
    if (first > last)
        ui->SetEditText(std::to_string(last).c_str(), panelNumber, UI_PRINT_FIRST_PAGE);
    followedPageCount_ = pages;
}

void PanelPrint::UpdateMarginGroup()
{
    PrintSettings& p = ctx.printSettings;
    int flags[2] = {0, 0};
    // The driver is asked only for roll paper, and the margin group appears only if it answers
    // with its first flag set to 1. Otherwise the caption is emptied and the three controls are
    // hidden, so GetPrintRequest reports -1 as the margin choice.
    const bool shown = p.paperCode == kRollPaperCode &&
                       GetDriverMediaFlags(&p, p.printerInfo, &flags[0], &flags[1]) == 1 &&
                       flags[0] == 1;
    if (!shown) {
        if (ui != nullptr)
            ui->SetControlText(panelNumber, UI_PRINT_MARGIN_CAPTION, "", 0);
        for (int k = 0; k < 3; ++k)
            SetState(UI_PRINT_MARGIN_FIRST + k, kHidden, 0);
        return;
    }
    // The adjustments below work on a copy. If the third choice was picked and this layout bars
    // it, the middle one is lit for now, but marginStates_ still remembers the third, which
    // returns with a layout that allows it unless the user clicks a margin control meanwhile.
    int states[3] = {marginStates_[0], marginStates_[1], marginStates_[2]};
    UtilDocument* doc = ctx.document.Get();
    PageSettings page;
    LayoutHeader header;
    // The two calls report success in opposite ways: GetPageSettings with 0, GetLayoutHeader with
    // a nonzero value. The structures are read only after success.
    const bool rollMargin = doc != nullptr && doc->GetPageSettings(&page) == 0 &&
                            page.rollMarginFlag == 1;
    const bool noSideMargins = doc != nullptr && doc->GetLayoutHeader(&header) != 0 &&
                               header.marginBottom == 0 && header.marginRight == 0;
    if (rollMargin || noSideMargins) {
        if (states[2] == kChosen)
            states[1] = kChosen;
        states[2] = kDisabled;
    } else if (states[2] == kDisabled) {
        states[2] = kOffered;
    }
    for (int k = 0; k < 3; ++k)
        SetState(UI_PRINT_MARGIN_FIRST + k, states[k], 0);
    if (ui != nullptr)
        ui->SetControlText(panelNumber, UI_PRINT_MARGIN_CAPTION, marginCaption_.c_str(), 0);
}

// ---- Paint ----

void PanelPrint::Paint(const RECT* clip)
{
    if (ui == nullptr)
        return;
    // An empty or inverted rectangle is passed on as no rectangle at all.
    if (clip != nullptr && (clip->right <= clip->left || clip->bottom <= clip->top))
        clip = nullptr;
    ui->Paint(clip, 0);
}

void PanelPrint::PaintCallback(DibSurface* canvas)
{
    DrawPaperKindPictures(canvas);
}

void PanelPrint::DrawPaperKindPictures(DibSurface* canvas)
{
    if (panelNumber != UI_PANEL_PRINT || ui == nullptr || canvas == nullptr)
        return;
    for (int i = 0; i < kPaperKindRows; ++i) {
        UiControl* c = ui->GetControl(panelNumber, UiPrintKindControl(i));
        if (c == nullptr || c->state == kHidden)
            break;
        const auto* picture = static_cast<const DibImage*>(ctx.printerTables.paperKinds[i].picture);
        if (picture == nullptr || picture->pixels == nullptr)
            continue;
        const int w = picture->header.biWidth;
        // A negative height marks a bitmap stored from the top row down, so its magnitude is used
        // for placing the picture.
        const int h = picture->header.biHeight < 0 ? -picture->header.biHeight
                                                   : picture->header.biHeight;
        const int left = c->rect.left + 28;
        // The picture is centred on the height of its control: with a control from 100 to 140 and
        // a picture 20 high, the top is 120 - 10 = 110.
        const int top = (c->rect.top + c->rect.bottom) / 2 - h / 2;
        DrawDibMasked(*canvas, RECT{left, top, left + w, top + h}, *picture, RECT{0, 0, w, h});
    }
}

// ---- Notes, sheet count and quality ----

void PanelPrint::UpdatePaperKindNote()
{
    if (ui == nullptr)
        return;
    const int kind = MarginKind();
    const PaperKindEntry* chosen = ChosenKind();
    // Null means that the note is left alone, which happens for margin kinds other than 1 and 3.
    // For those two the note is either set or emptied, so a warning about the previously chosen
    // paper kind disappears.
    const char* text = nullptr;
    if (kind == 1)
        text = chosen != nullptr && chosen->flags[KIND_ALERT1] != 0
                   ? ctx.app.errorStrings[ERRSTR_PRINTALERT1]
                   : "";
    else if (kind == 3)
        text = chosen != nullptr && chosen->flags[KIND_ALERT2] != 0
                   ? ctx.app.errorStrings[ERRSTR_PRINTALERT2]
                   : "";
    if (text != nullptr)
        ui->SetControlText(panelNumber, UI_PRINT_KIND_NOTE, text, 1);
}

void PanelPrint::UpdateCorrectionNote()
{
    // The result of the request is ignored on purpose of the note: an invalid range or copy count
    // does not matter here, only the kind and the quality do. Both start at 0 because the request
    // leaves them untouched when nothing is chosen.
    int code = 0, quality = 0;
    GetPrintRequest(&code, &quality, nullptr, nullptr, nullptr, nullptr);
    const int answer =
        CheckCorrectionPrintable(ctx, ctx.document.Get(), 1, &ctx.printSettings, code, quality);
    if (ui != nullptr)
        ui->SetControlText(panelNumber, UI_PRINT_CORRECTION_NOTE,
                           answer == UI_MESSAGE_CORRECTION_DRIVER
                               ? ctx.app.errorStrings[ERRSTR_CMXPARTALERT]
                               : "",
                           0);
}

void PanelPrint::UpdateSheetCount(int redraw)
{
    if (!ctx.document || ui == nullptr)
        return;
    const int sheets =
        SheetCount(PageCount(), State(UI_PRINT_PAGE_RANGE) != kChosen,
                   EditNumber(UI_PRINT_FIRST_PAGE), EditNumber(UI_PRINT_LAST_PAGE),
                   EditNumber(UI_PRINT_COPIES));
    // A count below 1 is not shown; the number from the last valid input stays on the panel.
    if (sheets < 1)
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", sheets);
    ui->SetControlText(panelNumber, UI_PRINT_SHEETS, text, redraw);
}

void PanelPrint::SetQualityTexts(int apply)
{
    const PaperKindEntry* kind = ChosenKind();
    QualityTexts texts;
    // The saved original captions are the source, not the controls' present texts, which an
    // earlier call may already have replaced with those of another paper kind.
    texts.speed = qualityText_[0].c_str();
    texts.quality = qualityText_[1].c_str();
    texts.best = qualityText_[2].c_str();
    texts.fourth = fourthQualityText_.c_str();
    const char* speed = nullptr;
    const char* quality = nullptr;
    QualityCaptionsFor(kind, texts, &speed, &quality);
    if (ui != nullptr) {
        ui->SetControlText(panelNumber, UI_PRINT_SPEED, speed, 0);
        ui->SetControlText(panelNumber, UI_PRINT_QUALITY, quality, 0);
    }
    // Only speed and quality are written back here. The state of the best control is settled
    // afterwards by UpdateQualityControls or UpdateQualityCheck.
    if (apply != 0) {
        QualityStates s = ReadQualityStates();
        ResetQualityChoice(kind, &s);
        SetState(UI_PRINT_SPEED, s.speed, 0);
        SetState(UI_PRINT_QUALITY, s.quality, 0);
        ctx.printerTables.options.speed = s.speed;
        ctx.printerTables.options.quality = s.quality;
    }
}

// Both rule functions work on the same set of states, so the best control is decided with the
// speed control already adjusted. The states are then written to the controls before being saved,
// since the save methods read the controls.
void PanelPrint::UpdateQualityControls(int redraw)
{
    const PaperKindEntry* kind = ChosenKind();
    QualityStates s = ReadQualityStates();
    UpdateSpeedControl(kind, &s);
    UpdateBestControl(kind, &s);
    WriteQualityStates(s, 0);
    if (redraw != 0)
        RepaintQualityArea();
    SavePaperKindStates();
    SaveQualityStates();
}

void PanelPrint::UpdateQualityCheck(int redraw)
{
    QualityStates s = ReadQualityStates();
    UpdateBestCheck(ChosenKind(), &s);
    SetState(UI_PRINT_BEST, s.best, redraw);
}

void PanelPrint::SavePaperKindStates()
{
    for (int i = 0; i < kPaperKindRows; ++i)
        ctx.printerTables.paperKinds[i].state = State(UiPrintKindControl(i));
}

void PanelPrint::SaveQualityStates()
{
    const QualityStates s = ReadQualityStates();
    ctx.printerTables.options.speed = s.speed;
    ctx.printerTables.options.quality = s.quality;
    ctx.printerTables.options.best = s.best;
}

void PanelPrint::RepaintQualityArea()
{
    if (ui != nullptr)
        ui->Paint(&kQualityArea, 0);
}

// ---- The print request and its start ----

int PanelPrint::GetPrintRequest(int* paperKind, int* quality, int* firstPage, int* lastPage,
                                int* copies, int* marginChoice)
{
    PrinterCapabilityTables& t = ctx.printerTables;
    const int pages = PageCount();
    if (ctx.RunMode() != RUNMODE_DIDOVORED) {
        // Every value from the tables. A print always asks for a paper kind the driver can
        // take: with the driver's library serving the printer, no usable kind refuses it.
        const bool served =
            IsDriverSettingsAvailable(ctx.printSettings.printerInfo) != 0 || t.fromQueue;
        const int code = PrintPaperKindCode(t.paperKinds, kPaperKindRows, MarginKind(), served);
        if (paperKind)
            *paperKind = code;
        if (quality) {
            // The order decides when more than one state is chosen: best wins over quality, and
            // quality over speed. With none chosen the caller's value is left as it was.
            if (t.options.best == kChosen)
                *quality = 3;
            else if (t.options.quality == kChosen)
                *quality = 1;
            else if (t.options.speed == kChosen)
                *quality = 2;
        }
        if (marginChoice)
            *marginChoice = -1;
        if (firstPage)
            *firstPage = 1;
        if (lastPage)
            *lastPage = pages;
        if (copies)
            *copies = 1;
        // A code of 0 refuses the print only when the printer is served; otherwise the print goes
        // on with that code.
        return served && code == 0 ? 0 : 1;
    }
    // From here on the values come from the panel's controls. An output with no choice behind it
    // keeps the caller's value, so callers must initialise the kind and the quality before the
    // call.
    const int chosen = ChosenKindIndex();
    if (paperKind && chosen >= 0)
        *paperKind = t.paperKinds[chosen].mediaKind;
    if (quality) {
        const QualityStates s = ReadQualityStates();
        const int q = QualityOfStates(s);
        if (q != 0)
            *quality = q;
    }
    // Exactly the control's offset from UI_PRINT_MARGIN_FIRST is reported, 0 to 2, or -1 when no
    // margin control is chosen.
    if (marginChoice) {
        *marginChoice = -1;
        for (int k = 0; k < 3; ++k)
            if (State(UI_PRINT_MARGIN_FIRST + k) == kChosen)
                *marginChoice = k;
    }
    int first = 1, last = pages;
    if (State(UI_PRINT_PAGE_RANGE) == kChosen) {
        // Both ends are capped at the page count: in a document of 10 pages, 3 to 20 becomes 3 to
        // 10, but 20 to 30 would become 10 to 10. That is why OnPrintClick calls CheckTypedRange
        // first.
        first = std::min(EditNumber(UI_PRINT_FIRST_PAGE), pages);
        last = std::min(EditNumber(UI_PRINT_LAST_PAGE), pages);
    }
    if (firstPage)
        *firstPage = first;
    if (lastPage)
        *lastPage = last;
    const int n = EditNumber(UI_PRINT_COPIES);
    if (copies)
        *copies = n;
    // The outputs have already been written at this point, even for a refused request, so they
    // count only when the result is 1. A document without pages is refused too, because its last
    // page is 0.
    if (first < 1 || last < 1 || first > last || n < 1)
        return 0;
    return 1;
}

int PanelPrint::StartPrint(bool direct)
{
    builtDocument_ = nullptr;
    PrintRequest r;
    if (GetPrintRequest(&r.paperKindCode, &r.quality, &r.firstPage, &r.lastPage, &r.copies,
                        &r.marginChoice) == 0)
        return 0;
    // The old job is destroyed before the new one is constructed. The assignment alone would build
    // the new job first and have both alive for a moment.
    printLayout_.reset();
    printLayout_ = std::make_unique<PrintLayout>(ctx.document.Get(), r, ctx.PrintJobContext());
    if (direct)
        printLayout_->StartDirect();
    else
        printLayout_->StartWithSetupDialog();
    return 1;
}

int PanelPrint::StartPrintDirect()
{
    return StartPrint(true);
}

int PanelPrint::StartPrintWithSetupDialog()
{
    return StartPrint(false);
}

void PanelPrint::RefusePrint()
{
    ShowMessage(UI_MESSAGE_ERROR);
    if (ctx.RunMode() == RUNMODE_HIDDEN)
        PostToWindow(WM_PANEL_QUIT, static_cast<uintptr_t>(id), 0);
}

bool PanelPrint::CheckTypedRange()
{
    // Only a chosen page range on the full panel needs the check; the other run modes and the
    // choice of all pages take their range from the document itself.
    if (ctx.RunMode() != RUNMODE_DIDOVORED || State(UI_PRINT_PAGE_RANGE) != kChosen)
        return true;
    if (IsPageRangeInDocument(PageCount(), EditNumber(UI_PRINT_FIRST_PAGE),
                              EditNumber(UI_PRINT_LAST_PAGE)))
        return true;
    // A range the document does not have is refused, never printed as another one; the
    // edits keep what the user typed.
    ShowMessage(UI_MESSAGE_ERROR);
    return false;
}

void PanelPrint::OnPrintClick(int control)
{
    AppState& s = ctx.app;
    s.printOrigin = PANEL_PRINT;
    if (!CheckTypedRange())
        return;
    if (ctx.RunMode() == RUNMODE_DIDOVORED)
        UpdateSheetCount(1);
    // This request serves the correction check, which needs only the kind and the quality.
    // StartPrint makes its own complete request when the job is created.
    int code = 0, quality = 0;
    if (GetPrintRequest(&code, &quality, nullptr, nullptr, nullptr, nullptr) == 0) {
        RefusePrint();
        return;
    }
    // UI_PRINT_NOW is always direct and UI_PRINT_WITH_SETUP always goes through the dialog.
    // UI_PRINT_BUTTON is direct only when the printer model is known.
    bool direct = control == UI_PRINT_NOW;
    if (control == UI_PRINT_BUTTON)
        direct = ctx.printerTables.words.modelKnown != 0;
    // The mode is remembered because the answer to a warning arrives later as a separate event,
    // and OnAnswer must continue the same way of printing.
    lastCheckDirect_ = direct ? 1 : 0;
    const int message = CheckCorrectionPrintable(ctx, ctx.document.Get(), lastCheckDirect_,
                                                 &ctx.printSettings, code, quality);
    if (message != 0) {
        ShowMessage(message);
        return;
    }
    if (direct)
        StartPrintDirect();
    else
        StartPrintWithSetupDialog();
}

void PanelPrint::OnAnswer(int number, int button)
{
    if (button != UI_MSG_BUTTON1)
        return;
    // An accepted warning leads straight to the print if the check was for a direct one. Otherwise
    // printer class 1 opens the setup dialog at once, while other classes first get the paper
    // confirmation, whose own first button then opens the dialog.
    if (IsCorrectionWarning(number)) {
        if (lastCheckDirect_ == 1)
            StartPrintDirect();
        else if (ctx.printerTables.words.printerClass == 1)
            StartPrintWithSetupDialog();
        else
            ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
    } else if (number == UI_MESSAGE_PAPER_CONFIRM) {
        StartPrintWithSetupDialog();
    }
}

// ---- Events ----

int PanelPrint::OnEvent(PanelEvent& event)
{
    const uint32_t kind = event.Kind();
    if (kind == EVENT_TAB) {
        FocusNextControl(kRangeEdits, 3);
        return 1;
    }
    // The end of a job is handled before the busy test below, which would otherwise swallow the
    // event while the job still reports itself busy and leave the job unreleased.
    if (kind == EVENT_PRINTDONE || kind == EVENT_PRINTABORTED) {
        if (builtDocument_ != nullptr)
            FreeLayoutCatalogue();
        printLayout_.reset();
        return 1;
    }
    // While a job is busy, the remaining events are consumed without effect, so a second click
    // cannot start another print or change the choices.
    if (printLayout_ && printLayout_->Busy())
        return 1;
    // The window's automatic print in the hidden run mode is a bare click on the print
    // control, without the engine's control bit: it counts as that control's click.
    const bool automaticPrint = kind == EVENT_CLICKED && event.Control() == UI_PRINT_BUTTON;
    const bool controlEvent = event.IsControlEvent() || automaticPrint;
    const int control = controlEvent ? event.Control() : 0;
    if (ctx.RunMode() == RUNMODE_DIDOVORED) {
        // An edit is held to its limits only when the event belongs to another control, so a
        // number is not altered while it is being typed. A copy count of 150 is therefore
        // corrected to 99 on the next event from elsewhere.
        if (control != UI_PRINT_COPIES)
            ClampEditNumber(UI_PRINT_COPIES, 1, kMaxCopies);
        for (int edit : {UI_PRINT_FIRST_PAGE, UI_PRINT_LAST_PAGE}) {
            if (control != edit)
                ClampEditNumber(edit, 1, kMaxPage);
            else
                FilterDigits(edit);
        }
        UpdateSheetCount(1);
    }
    if (event.IsControlEvent() && event.Has(EVENT_EDITCHANGED) &&
        (control == UI_PRINT_FIRST_PAGE || control == UI_PRINT_LAST_PAGE ||
         control == UI_PRINT_COPIES)) {
        FilterDigits(control);
        UpdateSheetCount(1);
        return 1;
    }
    // The best control reports its change as checked or unchecked, unlike the speed and quality
    // controls, which are handled as clicks further down.
    if (event.IsControlEvent() && control == UI_PRINT_BEST &&
        event.Has(EVENT_CHECKED | EVENT_UNCHECKED)) {
        UpdateCorrectionNote();
        RepaintQualityArea();
        SaveQualityStates();
        return 1;
    }
    if (!controlEvent || !event.Has(EVENT_CLICKED | EVENT_OPTIONCHOSEN | EVENT_COMMAND))
        return 0;
    // An answer to a message arrives as a click on one of the message buttons with the message
    // number as its value; a value of 0 is not taken as an answer.
    if (event.Has(EVENT_CLICKED) && event.Value() != 0 && control <= UI_MSG_BUTTON2 &&
        control >= UI_MSG_BUTTON1) {
        OnAnswer(event.Value(), control);
        return 1;
    }
    switch (control) {
    case UI_PRINT_NOW:
    case UI_PRINT_WITH_SETUP:
    case UI_PRINT_BUTTON:
        OnPrintClick(control);
        return 1;
    case UI_PRINT_SPEED:
    case UI_PRINT_QUALITY:
        UpdateCorrectionNote();
        RepaintQualityArea();
        // The choice just made can change the best control, so the states are saved after this
        // call and not before it.
        UpdateQualityCheck(1);
        SaveQualityStates();
        return 1;
    case UI_PRINT_ALL_PAGES:
        SetState(UI_PRINT_FIRST_PAGE, kDisabled, 1);
        SetState(UI_PRINT_LAST_PAGE, kDisabled, 1);
        UpdateSheetCount(1);
        return 1;
    case UI_PRINT_PAGE_RANGE:
        SetState(UI_PRINT_FIRST_PAGE, kOffered, 1);
        SetState(UI_PRINT_LAST_PAGE, kOffered, 1);
        UpdateSheetCount(1);
        ClickControl(UI_PRINT_FIRST_PAGE);
        return 1;
    case UI_PRINT_MARGIN_FIRST:
    case UI_PRINT_MARGIN_FIRST + 1:
    case UI_PRINT_MARGIN_FIRST + 2:
        // All three states are kept, since a click on one margin control also changes the others;
        // UpdateMarginGroup starts from them at the next showing.
        for (int k = 0; k < 3; ++k)
            marginStates_[k] = State(UI_PRINT_MARGIN_FIRST + k);
        return 1;
    default:
        break;
    }
    if (UiPrintKindIndex(control) >= 0) {
        // A new paper kind first gets its captions and a reset quality choice, and only then are
        // the controls that depend on them updated. The new kind itself reaches the shared table
        // through UpdateQualityControls.
        SetQualityTexts(1);
        UpdateQualityControls(1);
        UpdatePaperKindNote();
        UpdateCorrectionNote();
        RepaintQualityArea();
        UpdateQualityCheck(1);
        SaveQualityStates();
        return 1;
    }
    return Panel::OnEvent(event);
}

// ---- The document of a layout ----

UtilDocument* PanelPrint::BuildDocumentFromLayout(const char* layoutName)
{
    AppState& s = ctx.app;
    FreeLayoutCatalogue();
    // A negative layout index means that no layout was chosen in the panels, so the start file
    // named by the caller is used; otherwise layoutName is ignored.
    const bool fromStartFile = s.currentLayoutIndex < 0;
    char path[1024] = {};
    if (fromStartFile) {
        if (layoutName == nullptr || layoutName[0] == '\0')
            return nullptr;
        // A name containing a path separator is used as a path as it stands, while a bare file
        // name is looked up in the layout folder.
        if (std::strchr(layoutName, kPathSep) != nullptr)
            CopyString(path, sizeof(path), layoutName);
        else if (JoinPath(path, sizeof(path), s.kvtFolder, layoutName) != 0)
            return nullptr;
    }
    // One record per printed copy of each photo, numbered by the photos that print.
    try {
        // The records go into a member, so the array handed to the new document outlives this
        // call. Running out of memory is turned into the null result that other failures give.
        BuildPhotoRecords(ctx.photos, &records_);
    } catch (const std::bad_alloc&) {
        records_.clear();
        return nullptr;
    }
    const int total = static_cast<int>(records_.size());
    s.documentPhotoCount = total;
    catalogue_ = std::make_unique<UtilLayoutList>(s.kvtFolder, s.kvtVersionRange);
    int count = 0;
    catalogue_->Enumerate(&catalogueRows_, &count);
    DocumentResources resources = LayoutDocumentResources(s);
    PageSettings page;
    FrameSettings frame;
    UtilDocument* doc = nullptr;
    int rc = 0;
    if (fromStartFile) {
        // A result of 0 means success. The settings are read first, and the document is created
        // only if that worked.
        rc = catalogue_->GetLayoutSettingsFromFile(path, &page, &frame);
        if (rc == 0)
            rc = catalogue_->CreateDocumentFromFile(&doc, path, 0, 0, records_.data(), total,
                                                    &resources);
    } else {
        rc = catalogue_->GetLayoutSettings(s.currentLayoutIndex, &page, &frame);
        if (rc == 0)
            rc = catalogue_->CreateDocument(&doc, s.currentLayoutIndex, 0, 0, records_.data(),
                                            total, &resources);
    }
    if (rc != 0 || doc == nullptr) {
        // A failed creation may still have delivered a document, which is destroyed here since the
        // caller gets only null.
        if (doc != nullptr) {
            doc->Destroy();
            delete doc;
        }
        FreeLayoutCatalogue();
        return nullptr;
    }
    SetStandardLabelPicture(s, doc, &page);
    // The layout the layout panels last built is printed with the settings applied there;
    // a start file's layout, which they never built, with its own.
    const bool kept =
        !fromStartFile && ApplyKeptLayoutSettings(s, doc, frame, doc->GetUniqueNo() != 0, &page);
    // The page settings are written back only when the kept settings were not applied and the
    // number template was actually set from the style text.
    if (!kept && SetNumberTemplateFromStyle(&page, &s.strings[STR_PAGENUMBERINGSTYLE1]))
        doc->SetPageSettings(page);
    if (fromStartFile) {
        LayoutHeader header;
        if (doc->GetLayoutHeader(&header) != 0) {
            // The paper words of the layout's own paper, its name compared without case.
            if (const PaperTypeRow* row = FindPaperTypeRowByName(header.paperName, false)) {
                int marginKind = 0;
                GetLayoutMarginKindOf(MarginInfoOf(header), &marginKind);
                WritePaperWords(&ctx.printSettings, row->paperType, header.rollLength, marginKind);
                // The paper size shown is the one printed on.
                PrinterCapabilityTables& t = ctx.printerTables;
                // The search is bounded by both the reported count and the table's capacity. It
                // runs to the end, so the last row with the same paper type wins, and the index
                // stays unchanged when none matches.
                for (int i = 0; i < t.paperSizeCount && i < kPaperSizeRows; ++i)
                    if (t.paperSizes[i].paperType == row->paperType)
                        t.paperSizeIndex = i;
            }
        }
    }
    return doc;
}
