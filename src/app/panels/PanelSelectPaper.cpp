// The select-paper panel and the job-by-job printing of a camera print order.
#include "app/panels/PanelSelectPaper.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "app/panels/CorrectionCheck.h"
#include "app/panels/MarginKind.h"
#include "app/panels/PaperTypeTable.h"
#include "app/panels/PrintChoiceRules.h"
#include "app/panels/PrinterChange.h"
#include "common/DibSurface.h"
#include "common/DrawHelpers.h"
#include "common/Rect.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "layout/UtilLayoutList.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintCapabilities.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "printing/SelectPrinterDlg.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// Control states double as the panel's record of the user's choices: the chosen paper kind, paper
// cell or margin is found by looking for the control in the focus state.
constexpr int kChosen = UI_FOCUS;
constexpr int kOffered = UI_NORMAL;
constexpr int kDisabled = UI_DISABLE;
constexpr int kHidden = UI_INVISIBLE;

// The three correction numbers are results of CheckCorrectionPrintable. OnPrintClick shows them as
// messages, and the number comes back to OnAnswer as the value of the button event.
constexpr int kMessageCorrectionSmall = 52;
constexpr int kMessageCorrectionSlow = 54;
constexpr int kMessageCorrectionDriver = 56;
// Shown when a job cannot be laid out while the pages are counted; the other count failures use
// the general error message.
constexpr int kMessageLayoutFailed = 64;
constexpr int kMediaPlainFull = 273;

// The notes and quality controls, repainted when a choice changes them.
constexpr RECT kQualityArea{176, 483, 780, 515};

// No order asks for more pages than this: a total beyond it is refused as a bad order.
constexpr int64_t kMaxOrderPages = 1000000;

// Tells the answer to a correction warning from the answer to the paper confirmation, since both
// reach OnAnswer as a plain number.
bool IsCorrectionWarning(int number)
{
    return number == kMessageCorrectionSmall || number == kMessageCorrectionSlow ||
           number == kMessageCorrectionDriver;
}

// The kind controls are numbered without gaps in the order of the paperKinds rows, so row and
// control convert by adding or subtracting the first number.
int KindControl(int index)
{
    return UI_PAPER_FIRST_KIND + index;
}

// The inverse of KindControl; -1 marks a control that is no paper kind, which OnEvent uses to tell
// kind events from the others.
int KindIndexOf(int control)
{
    const int i = control - UI_PAPER_FIRST_KIND;
    return i >= 0 && i < kPaperKindRows ? i : -1;
}

// ReadLayoutPaper gives these types margin kind 0, so a roll layout needs none of the printer's
// margin capabilities in FindPaperSizeIndex.
bool IsRollType(int32_t type)
{
    return type >= 7 && type <= 12;
}

// Byte strings compared as unsigned bytes.
int CompareBytes(const char* a, const char* b)
{
    return std::strcmp(a, b); // strcmp compares as unsigned char
}

// Sort kind 2 and unknown kinds both end at the file name, but BuildJobPhotoList sorts for kinds 0
// to 2 only.
const char* SortKeyOf(const PhotoRecord& r, int kind)
{
    switch (kind) {
    case 0:
        return r.shootingDate;
    case 1:
        return r.fileDate;
    default:
        return r.fileName;
    }
}

} // namespace

// The order of a print list: by the user's sort kind and order; equal keys keep file order
// (the list is sorted stably), and an unknown sort kind keeps file order altogether.
static bool CompareJobPhotos(const PhotoRecord& a, const PhotoRecord& b, int kind, int order)
{
    // Order 0 puts the larger key first, any other order the smaller: with names "B" and "A",
    // order 0 gives diff > 0 and "B" leads. Equal keys give false both ways round, which
    // std::stable_sort needs to keep them in list order.
    const int diff = CompareBytes(SortKeyOf(a, kind), SortKeyOf(b, kind));
    return order == 0 ? diff > 0 : diff < 0;
}

// Hands the hook to the free function of the same name. The leading :: is needed, as the plain
// name would find this method and call itself without end.
void PanelSelectPaper::SetPrinterDialogHook(std::function<int(SelectPrinterDlg&)> hook)
{
    ::SetPrinterDialogHook(std::move(hook));
}

// Takes the captions while the controls still hold their original texts. Later calls overwrite or
// blank those controls, and UpdatePaperNote and SetQualityTexts put the texts back from these
// copies.
PanelSelectPaper::PanelSelectPaper(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
    panelNumber = UI_PANEL_SELECT_PAPER;
    if (ui != nullptr) {
        auto caption = [this](int control) {
            UiControl* c = ui->GetControl(panelNumber, control);
            return c != nullptr ? c->caption : std::string();
        };
        CopyString(captionPrefix, sizeof(captionPrefix), caption(UI_PAPER_CAPTION).c_str());
        marginCaption_ = caption(UI_PAPER_MARGIN_CAPTION);
        qualityText_[0] = caption(UI_PAPER_SPEED);
        qualityText_[1] = caption(UI_PAPER_QUALITY);
        qualityText_[2] = caption(UI_PAPER_BEST);
        fourthQualityText_ = ui->GetString("cap235");
    }
    // Also covers a panel without a UI, so the fourth text passed to QualityCaptionsFor is never
    // empty.
    if (fourthQualityText_.empty())
        fourthQualityText_ = "ERROR";
    // The order's layout file is read once here. Whether a printer can take its paper is decided
    // again for each printer in FindPaperSizeIndex.
    layoutRead_ = ReadLayoutPaper() != 0;
}

PanelSelectPaper::~PanelSelectPaper()
{
    // The print object goes first because it works on the job's document. DeleteJobDocument also
    // refuses while a print is busy, so in the other order the document could be left behind.
    printLayout_.reset();
    DeleteJobDocument();
    catalogue_.reset();
    // The panel lives as long as the order does in the wizard: the order goes with it.
    ReleaseDpofOrder(ctx.app);
}

// ---- Small helpers ----

int PanelSelectPaper::State(int control) const
{
    // A missing UI or a failed query reads as 0, so callers can compare states without checking
    // for either.
    int state = 0;
    if (ui == nullptr || !ui->GetControlState(&state, panelNumber, control))
        return 0;
    return state;
}

void PanelSelectPaper::SetState(int control, int state, int redraw)
{
    if (ui != nullptr)
        ui->SetControlState(panelNumber, control, state, redraw);
}

int PanelSelectPaper::Columns() const
{
    // At least 1, because other methods divide by the column count, and at most the cell capacity,
    // so one row always fits.
    return std::clamp(ctx.app.gridUnits[0], 1, kPaperCellCapacity);
}

int PanelSelectPaper::VisibleRows() const
{
    // The upper limit keeps columns times rows within the cell capacity. It cannot fall below 1,
    // since Columns() never exceeds that capacity.
    return std::clamp(ctx.app.gridUnits[1], 1, kPaperCellCapacity / Columns());
}

int PanelSelectPaper::CellCount() const
{
    return Columns() * VisibleRows();
}

int PanelSelectPaper::MaxTopRow() const
{
    // The highest row that may stand at the top of the grid. With 10 sizes, 3 columns and 2
    // visible rows, the sizes fill (10 + 2) / 3 = 4 rows, so the top row goes up to 2. When
    // everything fits the result is 0.
    const int n = std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows);
    const int rows = (n + Columns() - 1) / Columns();
    return std::max(0, rows - VisibleRows());
}

int PanelSelectPaper::ChosenKindIndex() const
{
    // Reads the choice from the controls, not from a field, so it follows each SetState at once.
    // -1 means no kind is chosen, a case the callers have to handle.
    for (int i = 0; i < kPaperKindRows; ++i)
        if (State(KindControl(i)) == kChosen)
            return i;
    return -1;
}

const PaperKindEntry* PanelSelectPaper::ChosenKind() const
{
    const int i = ChosenKindIndex();
    return i >= 0 ? &ctx.printerTables.paperKinds[i] : nullptr;
}

bool PanelSelectPaper::IsRollPaper() const
{
    // The paper code is written by ApplyPaperSize, so this answers for the row last applied, not
    // for a chosenIndex_ changed since then.
    return ctx.printSettings.paperCode == kRollPaperCode;
}

const DpofJob* PanelSelectPaper::CurrentJob() const
{
    const DpofResult* r = ctx.app.dpofResult;
    // The option word of flow step 5 is the job counter shared by counting, printing and the
    // events. A counter outside the job list gives null, as it does once all jobs are done.
    const int counter = ctx.app.flowTable[5].option;
    if (r == nullptr || counter < 0 || counter >= r->jobCount)
        return nullptr;
    return &r->jobs[counter];
}

// ---- Choices ----

void PanelSelectPaper::GetPrintChoices(int* paperKind, int* quality, int* marginChoice)
{
    // With no kind chosen the media kind is 0. The margin choice is 0 to 2, or -1 when none of the
    // three is chosen, and callers that do not need it pass null.
    const PaperKindEntry* kind = ChosenKind();
    *paperKind = kind != nullptr ? kind->mediaKind : 0;
    *quality = QualityOfStates({State(UI_PAPER_SPEED), State(UI_PAPER_QUALITY), State(UI_PAPER_BEST)});
    if (marginChoice != nullptr) {
        *marginChoice = -1;
        for (int k = 0; k < 3; ++k)
            if (State(UI_PAPER_FIRST_MARGIN + k) == kChosen)
                *marginChoice = k;
    }
}

void PanelSelectPaper::SelectPaperSize(int index)
{
    chosenIndex_ = index;
    const int columns = Columns();
    const int rows = VisibleRows();
    // The top row is the start of the page of rows that holds the index, held back at the end of
    // the list. With 3 columns and 2 rows, index 10 is in row 3, so the page starts at row 2 and
    // the cell is 10 - 6 = 4. With 14 sizes, index 12 would start at row 4 but is held at 3, which
    // gives cell 3.
    topRow_ = std::min((index / columns) / rows * rows, MaxTopRow());
    const int cell = index - topRow_ * columns;
    // Moves the mark from the cell that had it to the one now showing the chosen row. The cell
    // texts are not touched here; SetUpForPrinter refreshes them through UpdatePaperControls.
    for (int k = 0; k < CellCount(); ++k) {
        if (k != cell && State(UI_PAPER_FIRST_CELL + k) == kChosen) {
            SetState(UI_PAPER_FIRST_CELL + k, kOffered, 0);
            SetState(UI_PAPER_FIRST_CELL + cell, kChosen, 0);
        }
    }
    UpdateScrollButtons();
}

void PanelSelectPaper::ApplyPaperSize()
{
    // Carries chosenIndex_ into the printer tables and the print settings. Whatever depends on the
    // paper, such as IsRollPaper and the job layouts, must run after this.
    PrinterCapabilityTables& t = ctx.printerTables;
    PrintSettings& p = ctx.printSettings;
    if (chosenIndex_ < 0 || chosenIndex_ >= std::min(t.paperSizeCount, kPaperSizeRows))
        chosenIndex_ = 0; // after a printer change the first row, as the order's paper is not there
    t.paperSizeIndex = chosenIndex_;
    paperType_ = t.paperSizes[chosenIndex_].paperType;
    // A paper type without a row leaves the paper code and the roll width as they were.
    const PaperTypeRow* row = FindPaperTypeRow(paperType_);
    if (row != nullptr) {
        p.paperCode = row->paperCode;
        if (row->paperCode == kRollPaperCode)
            rollWidth_ = row->rollWidth;
    }
    // Tests the code just written. Sheet paper also drops the no-margins flag; for sheets PrintJob
    // writes the source words again from the margin kind of each job.
    if (p.paperCode == kRollPaperCode) {
        p.paperSource = kRollPaperSource;
    } else {
        p.paperSource = 7;
        p.noMarginsFlag = 0;
    }
    UpdatePaperButtons(0);
}

// ---- Controls ----

void PanelSelectPaper::GiveUpKind(int index, bool moveChoice)
{
    // Takes a kind out of the choice. Setting up the panel passes false for moveChoice; picking
    // another paper passes true, so that a chosen kind hands its mark on before it is disabled.
    const int control = KindControl(index);
    if (moveChoice && State(control) == kChosen) {
        // The neighbour before it takes the choice (the one after it, for the first kind).
        const int other = index > 0 ? index - 1 : index + 1;
        // Guards the case of a single row, where the first kind has no neighbour after it.
        if (other < kPaperKindRows)
            SetState(KindControl(other), kChosen, 0);
    }
    // Must come after the test above, which relies on the control still showing as chosen.
    SetState(control, kDisabled, 0);
}

void PanelSelectPaper::ExcludeKindsForMargins(bool moveChoice)
{
    // jobsMarginKind_ comes from CountJobPages, so the jobs must be counted before this. Kind 1
    // rules out entries flagged for no full print, kind 3 those flagged for no margin-free print,
    // and other values rule out none.
    const PaperKindEntry* kinds = ctx.printerTables.paperKinds;
    for (int i = 0; i < kPaperKindRows; ++i) {
        // A hidden kind is left alone, because setting it to disabled would bring it into view.
        if (State(KindControl(i)) == kHidden)
            continue;
        const bool excluded = (jobsMarginKind_ == 1 && kinds[i].flags[KIND_NO_FULL] != 0) ||
                              (jobsMarginKind_ == 3 && kinds[i].flags[KIND_NO_MARGINS] != 0);
        if (excluded)
            GiveUpKind(i, moveChoice);
        // Applies whatever the margins are. It is repeated on each call because OnPaperCellChosen
        // first turns all disabled kinds back to offered.
        if (kinds[i].flags[KIND_NOT_OFFERED] != 0)
            SetState(KindControl(i), kDisabled, 0);
    }
}

void PanelSelectPaper::DisableRollKinds(bool moveChoice)
{
    // Does nothing for sheet paper, so kinds disabled for a roll come back only when the caller
    // has restored them first, as OnPaperCellChosen does.
    if (!IsRollPaper())
        return;
    const PaperKindEntry* kinds = ctx.printerTables.paperKinds;
    for (int i = 0; i < kPaperKindRows; ++i)
        if (kinds[i].flags[KIND_NO_ROLL] != 0 && State(KindControl(i)) != kHidden)
            GiveUpKind(i, moveChoice);
}

void PanelSelectPaper::UpdatePaperControls()
{
    // Writes the controls from the printer tables anew. It needs jobsMarginKind_ and printable_
    // from CountJobPages, and it undoes earlier changes to the kind controls, so further
    // exclusions have to follow it.
    PrinterCapabilityTables& t = ctx.printerTables;
    PaperKindEntry* kinds = t.paperKinds;
    const bool known = t.words.modelKnown != 0;
    SetPrinterCaption(UI_PAPER_CAPTION, 0);
    const int stored[3] = {t.options.speed, t.options.quality, t.options.best};
    if (known) {
        for (int i = 0; i < kPaperKindRows; ++i)
            SetState(KindControl(i), kinds[i].state, 0);
        SetState(UI_PAPER_SPEED, stored[0], 0);
        SetState(UI_PAPER_QUALITY, stored[1], 0);
        SetState(UI_PAPER_BEST, stored[2], 0);
    } else {
        // For an unknown model nothing can be chosen here: visible controls are disabled, and
        // hidden ones stay hidden.
        for (int i = 0; i < kPaperKindRows; ++i)
            SetState(KindControl(i), kinds[i].state == kHidden ? kHidden : kDisabled, 0);
        for (int k = 0; k < 3; ++k)
            SetState(UI_PAPER_SPEED + k, stored[k] == kHidden ? kHidden : kDisabled, 0);
    }
    UpdatePaperButtons(0);
    if (jobsMarginKind_ == 1) {
        // Kinds that cannot print a full page hand the choice to plain paper.
        for (int i = 0; i < kPaperKindRows; ++i) {
            if (kinds[i].flags[KIND_NO_FULL] == 0 || State(KindControl(i)) != kChosen)
                continue;
            // Marks plain paper while the unsuitable kind still has its own mark; the exclusion
            // further down then disables that kind and takes the mark away.
            for (int j = 0; j < kPaperKindRows; ++j)
                if (kinds[j].mediaKind == kMediaPlainFull && State(KindControl(j)) != kHidden)
                    SetState(KindControl(j), kChosen, 0);
        }
    }
    // The choice has already been handed to plain paper, so it must not move on to a neighbour as
    // well.
    ExcludeKindsForMargins(false);
    if (known) {
        UpdatePaperKindNote(0);
        UpdateCorrectionNote(nullptr);
    } else if (ui != nullptr) {
        ui->SetControlText(panelNumber, UI_PAPER_KIND_NOTE, "", 0);
        ui->SetControlText(panelNumber, UI_PAPER_CORRECTION_NOTE, "", 0);
    }
    UpdatePaperButtonTexts();
    if (ui != nullptr) {
        for (int i = 0; i < kPaperKindRows; ++i) {
            // The used kinds stand before the hidden ones in the table, so the first hidden entry
            // ends the list. DrawPaperKindIcons stops at the same place.
            if (kinds[i].state == kHidden)
                break;
            ui->SetControlText(panelNumber, KindControl(i), kinds[i].title, 0);
        }
    }
    // A nonzero option asks once for the quality choice to be reset to suit the kind. It is
    // cleared after use so that the next refresh keeps what the user picked.
    SetQualityTexts(t.options.option);
    t.options.option = 0;
    OnPaperKindChanged(0);
    UpdatePrintButtons();
}

void PanelSelectPaper::UpdatePrintButtons()
{
    // Printing directly needs a known model as well as a good page count; printing through the
    // setup dialog needs only the count. Call this after CountJobPages, which sets printable_.
    const bool known = ctx.printerTables.words.modelKnown != 0;
    SetState(UI_PAPER_PRINT, printable_ && known ? kOffered : kDisabled, 0);
    SetState(UI_PAPER_PRINT_WITH_SETUP, printable_ ? kOffered : kDisabled, 0);
}

void PanelSelectPaper::UpdatePaperKindNote(int redraw)
{
    if (ui == nullptr)
        return;
    const AppState& s = ctx.app;
    const PaperKindEntry* kind = ChosenKind();
    const char* text = "";
    // Only margin kinds 1 and 3 have an alert, each with its own flag on the paper kind. In kind
    // 0, or with no flag set, the note is blanked so that an earlier alert does not stay on.
    switch (jobsMarginKind_) {
    case 0:
        break;
    case 1:
        if (kind != nullptr && kind->flags[KIND_ALERT1] != 0)
            text = s.errorStrings[ERRSTR_PRINTALERT1];
        break;
    case 3:
        if (kind != nullptr && kind->flags[KIND_ALERT2] != 0)
            text = s.errorStrings[ERRSTR_PRINTALERT2];
        break;
    default:
        return; // margin kind 2 leaves the note as it is
    }
    ui->SetControlText(panelNumber, UI_PAPER_KIND_NOTE, text, redraw);
}

void PanelSelectPaper::UpdateCorrectionNote(UtilDocument* document)
{
    int code = 0, quality = 0;
    GetPrintChoices(&code, &quality, nullptr);
    // Only the driver message becomes a note on the panel. The other warnings are left to
    // OnPrintClick, which shows any nonzero result as a message.
    const int message =
        CheckCorrectionPrintable(ctx, document, 1, &ctx.printSettings, code, quality);
    if (ui != nullptr)
        ui->SetControlText(panelNumber, UI_PAPER_CORRECTION_NOTE,
                           message == kMessageCorrectionDriver
                               ? ctx.app.errorStrings[ERRSTR_CMXPARTALERT]
                               : "",
                           0);
}

void PanelSelectPaper::UpdatePaperNote(int redraw)
{
    PrintSettings& p = ctx.printSettings;
    int flags[2] = {0, 0};
    // The tests are ordered so that the driver is asked only for roll paper with a laid-out
    // document. That document is the one CountJobPages leaves behind, so this must run after the
    // count.
    const bool shown = IsRollPaper() && jobDocument_ != nullptr &&
                       GetDriverMediaFlags(&p, p.printerInfo, &flags[0], &flags[1]) == 1 &&
                       flags[0] == 1;
    if (!shown) {
        if (ui != nullptr)
            ui->SetControlText(panelNumber, UI_PAPER_MARGIN_CAPTION, "", 0);
        // Only the controls are hidden. marginStates_ keeps the choice, which returns when a roll
        // is chosen again.
        for (int k = 0; k < 3; ++k)
            SetState(UI_PAPER_FIRST_MARGIN + k, kHidden, 0);
    } else {
        PageSettings page;
        LayoutHeader header;
        // The two document calls report success differently: GetPageSettings with 0,
        // GetLayoutHeader with a nonzero value.
        const bool rollMargin =
            jobDocument_->GetPageSettings(&page) == 0 && page.rollMarginFlag == 1;
        const bool noEnds = jobDocument_->GetLayoutHeader(&header) != 0 &&
                            header.marginTop == 0 && header.marginBottom == 0;
        // Either a roll margin in the page settings or a layout with zero top and bottom margins
        // rules out the third margin choice.
        if (rollMargin || noEnds) {
            // A choice on the third button moves to the second before the third is disabled, so
            // states of offered, offered, chosen become offered, chosen, disabled.
            if (marginStates_[2] == kChosen)
                marginStates_[1] = kChosen;
            marginStates_[2] = kDisabled;
        } else if (marginStates_[2] == kDisabled) {
            // The third button is offered again when the layout allows it, but the choice does not
            // move back by itself.
            marginStates_[2] = kOffered;
        }
        for (int k = 0; k < 3; ++k)
            SetState(UI_PAPER_FIRST_MARGIN + k, marginStates_[k], 0);
        if (ui != nullptr)
            ui->SetControlText(panelNumber, UI_PAPER_MARGIN_CAPTION, marginCaption_.c_str(), 0);
    }
    if (redraw && ui != nullptr) {
        // Collects one rectangle around the caption and the three buttons, so they are painted in
        // a single call. The first control found starts the area.
        RECT area{};
        bool any = false;
        for (int control : {UI_PAPER_MARGIN_CAPTION, UI_PAPER_FIRST_MARGIN,
                            UI_PAPER_FIRST_MARGIN + 1, UI_PAPER_FIRST_MARGIN + 2}) {
            if (UiControl* c = ui->GetControl(panelNumber, control)) {
                if (any)
                    UnionRects(&area, area, c->rect);
                else
                    area = c->rect;
                any = true;
            }
        }
        if (any)
            ui->Paint(&area, 0);
    }
}

void PanelSelectPaper::SetQualityTexts(int apply)
{
    const PaperKindEntry* kind = ChosenKind();
    // Without a chosen kind there is nothing to pick captions by, so speed and quality get their
    // own texts back and are disabled.
    if (kind == nullptr) {
        if (ui != nullptr) {
            ui->SetControlText(panelNumber, UI_PAPER_SPEED, qualityText_[0].c_str(), 0);
            ui->SetControlText(panelNumber, UI_PAPER_QUALITY, qualityText_[1].c_str(), 0);
        }
        SetState(UI_PAPER_SPEED, kDisabled, 0);
        SetState(UI_PAPER_QUALITY, kDisabled, 0);
        return;
    }
    const QualityTexts texts{qualityText_[0].c_str(), qualityText_[1].c_str(),
                             qualityText_[2].c_str(), fourthQualityText_.c_str()};
    const char* speed = nullptr;
    const char* quality = nullptr;
    QualityCaptionsFor(kind, texts, &speed, &quality);
    if (ui != nullptr) {
        ui->SetControlText(panelNumber, UI_PAPER_SPEED, speed, 0);
        ui->SetControlText(panelNumber, UI_PAPER_QUALITY, quality, 0);
    }
    // With `apply` set, the choice is reset to suit the kind and stored in the printer tables.
    // UpdatePaperControls takes its quality states from there, so leaving out the store would
    // bring the old choice back at the next refresh.
    if (apply) {
        QualityStates states{State(UI_PAPER_SPEED), State(UI_PAPER_QUALITY), State(UI_PAPER_BEST)};
        ResetQualityChoice(kind, &states);
        SetState(UI_PAPER_SPEED, states.speed, 0);
        SetState(UI_PAPER_QUALITY, states.quality, 0);
        PrintOptionStates& o = ctx.printerTables.options;
        o.speed = states.speed;
        o.quality = states.quality;
        o.best = State(UI_PAPER_BEST);
    }
}

void PanelSelectPaper::OnPaperKindChanged(int repaint)
{
    const PaperKindEntry* kind = ChosenKind();
    if (kind == nullptr)
        return;
    // The three states are read together, adjusted by both rules on the same copy and then written
    // back, so the second rule sees what the first one changed.
    QualityStates states{State(UI_PAPER_SPEED), State(UI_PAPER_QUALITY), State(UI_PAPER_BEST)};
    UpdateSpeedControl(kind, &states);
    UpdateBestControl(kind, &states);
    SetState(UI_PAPER_SPEED, states.speed, 0);
    SetState(UI_PAPER_QUALITY, states.quality, 0);
    SetState(UI_PAPER_BEST, states.best, 0);
    if (repaint)
        RepaintQualityArea();
}

void PanelSelectPaper::RepaintQualityArea()
{
    if (ui == nullptr)
        return;
    // Starts from the fixed notes area and grows it by the three quality controls, so one paint
    // covers the notes and the buttons.
    RECT area = kQualityArea;
    for (int control : {UI_PAPER_SPEED, UI_PAPER_QUALITY, UI_PAPER_BEST})
        if (UiControl* c = ui->GetControl(panelNumber, control))
            UnionRects(&area, area, c->rect);
    ui->Paint(&area, 0);
}

void PanelSelectPaper::UpdatePaperButtons(int redraw)
{
    const int cells = CellCount();
    const int sizes = std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows);
    bool anyChosen = false;
    // A grid without any mark gets one on its first cell.
    for (int k = 0; k < cells; ++k)
        anyChosen = anyChosen || State(UI_PAPER_FIRST_CELL + k) == kChosen;
    if (!anyChosen)
        SetState(UI_PAPER_FIRST_CELL, kChosen, redraw);
    // With fewer sizes than cells the spare cells are hidden, and a mark on one of them goes to
    // the last filled cell. With 4 sizes, 6 cells and the mark on cell 5, cell 3 takes the mark
    // and cells 4 and 5 disappear. With no sizes at all every cell is hidden.
    if (sizes < cells) {
        for (int k = sizes; k < cells; ++k) {
            if (State(UI_PAPER_FIRST_CELL + k) == kChosen && sizes > 0)
                SetState(UI_PAPER_FIRST_CELL + sizes - 1, kChosen, redraw);
            SetState(UI_PAPER_FIRST_CELL + k, kHidden, redraw);
        }
    } else {
        // Brings back cells that a shorter list had hidden, for example under the printer chosen
        // before.
        for (int k = 0; k < cells; ++k)
            if (State(UI_PAPER_FIRST_CELL + k) == kHidden)
                SetState(UI_PAPER_FIRST_CELL + k, kOffered, redraw);
    }
}

void PanelSelectPaper::UpdatePaperButtonTexts()
{
    if (ui == nullptr)
        return;
    const PrinterCapabilityTables& t = ctx.printerTables;
    const int sizes = std::clamp(t.paperSizeCount, 0, kPaperSizeRows);
    for (int k = 0; k < CellCount(); ++k) {
        // A cell shows the table row at top row times columns plus its own number; the icons and
        // the cell events use the same sum.
        const int entry = topRow_ * Columns() + k;
        if (entry < sizes)
            ui->SetControlText(panelNumber, UI_PAPER_FIRST_CELL + k, t.paperSizes[entry].displayName,
                               0);
    }
}

void PanelSelectPaper::UpdateScrollButtons()
{
    const int sizes = std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows);
    // Sets a state only when it differs from the present one, so buttons that keep their state are
    // not written again.
    auto set = [this](int control, int state) {
        if (State(control) != state)
            SetState(control, state, 0);
    };
    if (sizes <= CellCount()) {
        // Runs over the four scroll buttons as one range of control numbers, which relies on row
        // up being the first and row down the last.
        for (int control = UI_PAPER_ROW_UP; control <= UI_PAPER_ROW_DOWN; ++control)
            set(control, kDisabled);
        return;
    }
    const int up = topRow_ == 0 ? kDisabled : kOffered;
    const int down = topRow_ >= MaxTopRow() ? kDisabled : kOffered;
    set(UI_PAPER_ROW_UP, up);
    set(UI_PAPER_PAGE_UP, up);
    set(UI_PAPER_PAGE_DOWN, down);
    set(UI_PAPER_ROW_DOWN, down);
}

void PanelSelectPaper::ScrollPapers(int button)
{
    const int rows = VisibleRows();
    int top = topRow_;
    switch (button) {
    case UI_PAPER_ROW_UP:
        top = std::max(0, top - 1);
        break;
    case UI_PAPER_PAGE_UP:
        top = std::max(0, top - rows);
        break;
    case UI_PAPER_PAGE_DOWN:
        top = std::min(MaxTopRow(), top + rows);
        break;
    case UI_PAPER_ROW_DOWN:
        top = std::min(MaxTopRow(), top + 1);
        break;
    default:
        return;
    }
    // At either end of the list nothing moves, so the repaint is saved.
    if (top == topRow_)
        return;
    topRow_ = top;
    UpdatePaperButtonTexts();
    const int first = topRow_ * Columns();
    const int cells = CellCount();
    // Scrolling moves the view and leaves chosenIndex_ alone, so all marks are cleared first and
    // set again only if the chosen row is in view. With 3 columns, 6 cells and top row 1, chosen
    // row 7 is marked on cell 7 - 3 = 4. Otherwise no cell has a mark.
    for (int k = 0; k < cells; ++k)
        if (State(UI_PAPER_FIRST_CELL + k) != kHidden)
            SetState(UI_PAPER_FIRST_CELL + k, kOffered, 0);
    if (chosenIndex_ >= first && chosenIndex_ < first + cells)
        SetState(UI_PAPER_FIRST_CELL + chosenIndex_ - first, kChosen, 0);
    UpdateScrollButtons();
    Paint(nullptr);
}

void PanelSelectPaper::ShowTotalPages(int redraw)
{
    if (ui == nullptr)
        return;
    char text[32];
    std::snprintf(text, sizeof(text), "%d", totalPages_);
    ui->SetControlText(panelNumber, UI_PAPER_TOTAL_PAGES, text, redraw);
}

// ---- Show, paint ----

// The order layout's paper when this printer has it, the page total on the chosen paper, and
// the controls for the printer: what showing the panel and a printer change both do.
void PanelSelectPaper::SetUpForPrinter()
{
    // The index is used only when layoutFound_ is set, so the -1 never reaches SelectPaperSize.
    int index = -1;
    FindPaperSizeIndex(&index);
    if (layoutFound_)
        SelectPaperSize(index);
    // The page total needs the chosen paper's layouts.
    ApplyPaperSize();
    // The count picks layouts by the applied paper row and leaves behind the margin kind, the
    // printable flag and a job document. The control updates below depend on all three.
    CountJobPages();
    ShowTotalPages(0);
    UpdatePaperControls();
    ApplyPaperSize();
    // Comes after UpdatePaperControls, which writes every kind from the tables and would undo it.
    DisableRollKinds(false);
    UpdatePaperNote(0);
}

void PanelSelectPaper::Show()
{
    if (ui != nullptr) {
        ui->SetControlText(panelNumber, UI_PAPER_KIND_NOTE, "", 0);
        ui->SetControlText(panelNumber, UI_PAPER_CORRECTION_NOTE, "", 0);
    }
    // Back is switched off for as long as the panel is shown; OnEvent has no step of its own for
    // it either.
    SetState(CMD_BACK, kDisabled, 0);
    // The icon and kind rectangles are worked out once here, before the paint callback that draws
    // into them is handed over.
    for (int k = 0; k < CellCount(); ++k) {
        UiControl* c = ui != nullptr ? ui->GetControl(panelNumber, UI_PAPER_FIRST_CELL + k) : nullptr;
        // The icon takes a 55 by 55 square, 20 in from the left edge of the cell: a cell at left
        // 100, top 40 gets 120 to 175 across and 40 to 95 down.
        iconRects_[k] = c != nullptr ? RECT{c->rect.left + 20, c->rect.top, c->rect.left + 75,
                                            c->rect.top + 55}
                                     : RECT{};
    }
    for (int i = 0; i < kPaperKindRows; ++i) {
        UiControl* c = ui != nullptr ? ui->GetControl(panelNumber, KindControl(i)) : nullptr;
        kindRects_[i] = c != nullptr ? c->rect : RECT{};
    }
    SetUpForPrinter();
    if (ui != nullptr)
        ui->ShowPanel(panelNumber, 1, [this](DibSurface* canvas, intptr_t) { PaintCallback(canvas); });
    // Reported only once the panel is up. The panel stays open after a failed count, with its
    // print buttons disabled.
    if (countFailure_ != 0)
        ShowMessage(countFailure_);
}

void PanelSelectPaper::Paint(const RECT* clip)
{
    if (ui == nullptr)
        return;
    // An empty or inverted rectangle is treated as no clip at all.
    if (clip != nullptr && (clip->right <= clip->left || clip->bottom <= clip->top))
        clip = nullptr;
    ui->Paint(clip, 0);
}

void PanelSelectPaper::PaintCallback(DibSurface* canvas)
{
    if (canvas == nullptr)
        return;
    DrawPaperSizeIcons(canvas);
    DrawPaperKindIcons(canvas);
}

static void DrawPicture(DibSurface* canvas, const DibImage* picture, int left, int top)
{
    if (picture == nullptr || picture->pixels == nullptr)
        return;
    const int w = picture->header.biWidth;
    // A bitmap stored top-down has a negative height, so the sign is dropped before sizes are
    // worked out.
    const int h = picture->header.biHeight < 0 ? -picture->header.biHeight : picture->header.biHeight;
    DrawDibMasked(*canvas, RECT{left, top, left + w, top + h}, *picture, RECT{0, 0, w, h});
}

void PanelSelectPaper::DrawPaperSizeIcons(DibSurface* canvas)
{
    const PrinterCapabilityTables& t = ctx.printerTables;
    const int sizes = std::clamp(t.paperSizeCount, 0, kPaperSizeRows);
    for (int k = 0; k < CellCount(); ++k) {
        const int entry = topRow_ * Columns() + k;
        // The last page of the grid may have cells beyond the last size; they get no picture.
        if (entry >= sizes || State(UI_PAPER_FIRST_CELL + k) == kHidden)
            continue;
        const DibImage& picture = t.paperSizes[entry].thumbnail;
        if (picture.pixels == nullptr)
            continue;
        const int w = picture.header.biWidth;
        const int h = picture.header.biHeight < 0 ? -picture.header.biHeight : picture.header.biHeight;
        // The whole picture goes into the fixed icon rectangle whatever its own size, unlike the
        // kind pictures, which are drawn at their own size.
        DrawDibMasked(*canvas, iconRects_[k], picture, RECT{0, 0, w, h});
    }
}

void PanelSelectPaper::DrawPaperKindIcons(DibSurface* canvas)
{
    const PaperKindEntry* kinds = ctx.printerTables.paperKinds;
    for (int i = 0; i < kPaperKindRows; ++i) {
        if (kinds[i].state == kHidden)
            break;
        const auto* picture = static_cast<const DibImage*>(kinds[i].picture);
        if (picture == nullptr)
            continue;
        const int h = picture->header.biHeight < 0 ? -picture->header.biHeight : picture->header.biHeight;
        const RECT& r = kindRects_[i];
        // Centres the picture on the height of its button: a button from 100 to 130 with a picture
        // 20 high puts the top at 115 - 10 = 105.
        DrawPicture(canvas, picture, r.left + 28, (r.top + r.bottom) / 2 - h / 2);
    }
}

// ---- Events ----

int PanelSelectPaper::OnEvent(PanelEvent& event)
{
    // The order of the tests matters: print progress first, then choices, then message answers,
    // and only after these the disabled check and the plain clicks. Each path returns 1.
    const uint32_t kind = event.Kind();
    if (kind == EVENT_PRINTNEXTJOB) {
        OnNextJob();
        return 1;
    }
    if (kind == EVENT_PRINTABORTED) {
        // An aborted print puts the job counter back to the first job.
        ctx.app.flowTable[5].option = 0;
        return 1;
    }
    if (!event.IsControlEvent())
        return 1;
    const int control = event.Control();
    // The document left from counting is not needed by a direct print, since PrintJob lays the job
    // out again. While a print is still busy the call leaves it in place.
    if (control == CMD_BACK || control == UI_PAPER_PRINT)
        DeleteJobDocument();
    if (event.Has(EVENT_OPTIONCHOSEN)) {
        if (control >= UI_PAPER_FIRST_CELL && control < UI_PAPER_FIRST_CELL + CellCount()) {
            OnPaperCellChosen(control);
            return 1;
        }
        if (KindIndexOf(control) >= 0) {
            // Captions and reset come first, then the rules for the speed and best controls, which
            // start from the states the reset has written.
            SetQualityTexts(1);
            OnPaperKindChanged(1);
            UpdatePaperKindNote(0);
        } else if (control >= UI_PAPER_FIRST_MARGIN && control < UI_PAPER_FIRST_MARGIN + 3) {
            // Copies the buttons into marginStates_, because UpdatePaperNote sets the buttons from
            // there and would otherwise bring back the earlier choice. The margin has no part in
            // the correction note, so the event ends here.
            for (int k = 0; k < 3; ++k)
                marginStates_[k] = State(UI_PAPER_FIRST_MARGIN + k);
            return 1;
        } else if (control != UI_PAPER_SPEED && control != UI_PAPER_QUALITY) {
            return 1;
        }
        UpdateCorrectionNote(ctx.document.Get());
        RepaintQualityArea();
        return 1;
    }
    if (control == UI_PAPER_BEST && event.Has(EVENT_CHECKED | EVENT_UNCHECKED)) {
        // Stored in the printer tables too, so a later refresh of the controls keeps the check
        // mark.
        ctx.printerTables.options.best = State(UI_PAPER_BEST);
        UpdateCorrectionNote(ctx.document.Get());
        RepaintQualityArea();
        return 1;
    }
    if (!event.Has(EVENT_CLICKED | EVENT_COMMAND))
        return 1;
    // The answer to a message arrives as a click on a message button, with the message number as
    // its value. Button 1 goes on with the print; button 2 ends the matter here.
    if (event.Has(EVENT_CLICKED) && event.Value() != 0 &&
        (control == UI_MSG_BUTTON1 || control == UI_MSG_BUTTON2)) {
        if (control == UI_MSG_BUTTON1)
            OnAnswer(event.Value());
        return 1;
    }
    if (State(control) == kDisabled)
        return 1;
    const uintptr_t me = static_cast<uintptr_t>(id);
    switch (control) {
    case CMD_EXIT:
        PostToWindow(WM_PANEL_END, me, 0);
        break;
    case CMD_CONFIG:
        PostToWindow(WM_PANEL_CONFIG, me, 0);
        break;
    case CMD_HELP:
        PostToWindow(WM_PANEL_HELP, me, helpTopic);
        break;
    case UI_PAPER_PRINT:
    case UI_PAPER_PRINT_WITH_SETUP:
        OnPrintClick(control);
        break;
    case UI_PAPER_ROW_UP:
    case UI_PAPER_PAGE_UP:
    case UI_PAPER_PAGE_DOWN:
    case UI_PAPER_ROW_DOWN:
        ScrollPapers(control);
        break;
    case UI_PAPER_CHOOSE_PRINTER:
        SelectPrinter();
        break;
    default:
        break; // back and the step buttons do nothing here
    }
    return 1;
}

void PanelSelectPaper::OnPaperCellChosen(int control)
{
    const int entry = topRow_ * Columns() + (control - UI_PAPER_FIRST_CELL);
    // Choosing the same paper again is ignored, which saves laying out the whole order once more,
    // and so is a cell beyond the last size.
    if (entry == chosenIndex_ || entry >= std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows))
        return;
    chosenIndex_ = entry;
    // The paper must be applied before the count, because it decides which layouts the jobs use.
    // The count in turn supplies the margin kind for the exclusions below.
    ApplyPaperSize();
    CountJobPages();
    ShowTotalPages(0);
    UpdatePaperNote(0);
    if (ctx.printerTables.words.modelKnown != 0) {
        // Kinds disabled for the former paper are offered again first; the two calls that follow
        // then take out those that do not suit the new one.
        for (int i = 0; i < kPaperKindRows; ++i)
            if (State(KindControl(i)) == kDisabled)
                SetState(KindControl(i), kOffered, 0);
        // Here a chosen kind that is ruled out passes its mark to a neighbour.
        ExcludeKindsForMargins(true);
        DisableRollKinds(true);
        UpdatePaperKindNote(0);
    }
    UpdatePrintButtons();
    Paint(nullptr);
    if (countFailure_ != 0)
        ShowMessage(countFailure_);
}

void PanelSelectPaper::OnPrintClick(int control)
{
    // A new print starts from the first job with its progress and skipped jobs at zero. OnNextJob
    // must not reset these, as they add up over the whole order.
    pagesPrinted_ = 0;
    passedOver_ = 0;
    requests_.clear();
    ctx.app.flowTable[5].option = 0;
    int code = 0, quality = 0;
    GetPrintChoices(&code, &quality, nullptr);
    const bool direct = control == UI_PAPER_PRINT;
    // The check runs before any job is started. A message stops here, and OnAnswer takes the print
    // up again if the user agrees.
    const int message =
        CheckCorrectionPrintable(ctx, nullptr, direct ? 1 : 0, &ctx.printSettings, code, quality);
    if (message != 0) {
        ShowMessage(message);
        return;
    }
    // A known model goes straight on; an unknown one gets the paper confirmation before the setup
    // dialog, as nothing could be chosen for it on the panel.
    if (direct)
        PrintJob(1);
    else if (ctx.printerTables.words.modelKnown != 0)
        PrintJob(0);
    else
        ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
}

void PanelSelectPaper::OnAnswer(int number)
{
    const PrinterCapabilityWords& w = ctx.printerTables.words;
    if (IsCorrectionWarning(number)) {
        // After a correction warning the print goes on directly where correction is allowed.
        // Otherwise it goes through the setup dialog, with the paper confirmation in between for
        // an unknown model.
        if (w.correctionAllowed != 0)
            PrintJob(1);
        else if (w.modelKnown != 0)
            PrintJob(0);
        else
            ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
    } else if (number == UI_MESSAGE_PAPER_CONFIRM) {
        PrintJob(0);
    }
}

void PanelSelectPaper::OnNextJob()
{
    const DpofResult* r = ctx.app.dpofResult;
    // Kept because PrintJob moves the shared counter past jobs without images.
    const int before = ctx.app.flowTable[5].option;
    if (PrintJob(ctx.printerTables.words.correctionAllowed != 0 ? 1 : 0) != 0)
        return;
    // Nothing started. A job that failed has asked its message, which ends the print; when
    // only jobs without images were left, the order is done as if the last job had ended.
    const bool noneLeft = r == nullptr || ctx.app.flowTable[5].option >= r->jobCount ||
                          before >= r->jobCount;
    if (noneLeft)
        PostToWindow(WM_PANEL_NEXT, PANEL_PRINTWAIT, 0);
}

// ---- Printer change ----

void PanelSelectPaper::SelectPrinter()
{
    AppState& s = ctx.app;
    // Leaves the panel as it is when no other printer was taken.
    if (!ChooseAnotherPrinter(ctx))
        return;
    // The layout paths in the paper rows are read again for the new printer's tables before any
    // job is laid out with them.
    LoadDpofLayouts(&ctx.printerTables, s.configFolder, s.kvtFolder);
    // The chosen row stays when the new printer has it, else the first row; the grid moves to
    // it with its mark, so the mark always names the paper that prints.
    if (chosenIndex_ < 0 || chosenIndex_ >= std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows))
        chosenIndex_ = 0;
    // Places the grid on the kept row first; SetUpForPrinter moves it again if this printer has
    // the paper of the order's layout.
    SelectPaperSize(chosenIndex_);
    SetUpForPrinter();
    Paint(nullptr);
    ctx.host.SetCursor(PanelCursor::Arrow);
    if (countFailure_ != 0)
        ShowMessage(countFailure_);
}

// ---- The order's layout file ----

int PanelSelectPaper::ReadLayoutPaper()
{
    const AppState& s = ctx.app;
    layoutPaperType_ = -1;
    if (s.dpofResult == nullptr || s.dpofLayoutFile == nullptr || s.kvtVersionRange == nullptr)
        return 0;
    bool hasStandard = false;
    // Only standard jobs can use the order's own layout, so an order without one does not need the
    // file read.
    for (int j = 0; j < s.dpofResult->jobCount; ++j)
        hasStandard = hasStandard || s.dpofResult->jobs[j].type == DPOF_TYPE_STD;
    // Only the file name is taken from the second path and joined to the folder in the first. A
    // path without a separator counts as no layout.
    const char* name = std::strrchr(s.dpofLayoutFile[1], kPathSep);
    if (!hasStandard || name == nullptr)
        return 0;
    char path[512];
    if (JoinPath(path, sizeof(path), s.dpofLayoutFile[0], name + 1) != 0)
        return 0;
    // The layout reader gives the paper name as written and the margins after its
    // accepted-set replacement, so the kind found here is the kind the job's document has.
    std::unique_ptr<UtilLayoutFile> reader(UtilLayoutList::CreateLayoutFile(*s.kvtVersionRange, path));
    LayoutDefinition* def = nullptr;
    if (!reader || reader->Read(&def) != 1 || def == nullptr)
        return 0;
    const PaperTypeRow* row = FindPaperTypeRowByName(def->paperName, true);
    if (row == nullptr)
        return 0;
    layoutPaperType_ = row->paperType;
    // Roll layouts get margin kind 0, which asks nothing of the printer; the margins of a sheet
    // layout decide its kind.
    if (IsRollType(layoutPaperType_)) {
        layoutMarginKind_ = 0;
    } else {
        GetLayoutMarginKindOf(MarginInfoOf(*def), &layoutMarginKind_);
    }
    return 1;
}

void PanelSelectPaper::FindPaperSizeIndex(int* index)
{
    // Cleared first, so a match found on the former printer does not outlive a printer change.
    layoutFound_ = false;
    if (!layoutRead_)
        return;
    const PrinterCapabilityWords& w = ctx.printerTables.words;
    // Each margin kind needs its own capability: 3 printing without margins, 1 full print, 2 a
    // known model, while 0 needs none.
    const bool offered = (layoutMarginKind_ == 3 && w.noMarginsAvailable != 0) ||
                         (layoutMarginKind_ == 1 && w.fullPrintAvailable != 0) ||
                         (layoutMarginKind_ == 2 && w.modelKnown != 0) || layoutMarginKind_ == 0;
    if (!offered)
        return;
    const int sizes = std::clamp(ctx.printerTables.paperSizeCount, 0, kPaperSizeRows);
    for (int i = 0; i < sizes; ++i) {
        const PaperSizeEntry& paper = ctx.printerTables.paperSizes[i];
        // A queue's paper without a borderless size takes no borderless order layout.
        if (paper.paperType == layoutPaperType_ && PaperTakesMarginKind(paper, layoutMarginKind_)) {
            *index = i;
            layoutFound_ = true;
            return;
        }
    }
}

// ---- Jobs ----

bool PanelSelectPaper::UsesOrderLayout(const DpofJob& job) const
{
    const PrinterCapabilityTables& t = ctx.printerTables;
    // The order's layout applies only while the chosen row is still its paper type. When the user
    // picks another paper, standard jobs fall back to the standard layout of that row.
    return ctx.app.dpofLayoutFile != nullptr && job.type == DPOF_TYPE_STD && layoutFound_ &&
           chosenIndex_ >= 0 && chosenIndex_ < kPaperSizeRows &&
           t.paperSizes[chosenIndex_].paperType == layoutPaperType_;
}

void PanelSelectPaper::MakeJobCatalogue(const DpofJob& job)
{
    const AppState& s = ctx.app;
    catalogue_.reset();
    const bool own = UsesOrderLayout(job);
    // The catalogue folder and layoutPath_ are chosen by the same test, so the layout file always
    // goes with the catalogue made for it.
    catalogue_ = std::make_unique<UtilLayoutList>(own ? s.dpofLayoutFile[0] : s.kvtFolder,
                                                  s.kvtVersionRange);
    if (own) {
        layoutPath_ = s.dpofLayoutFile[1];
    } else {
        const PaperSizeEntry& row = ctx.printerTables.paperSizes[chosenIndex_];
        // Standard jobs take the standard layout of the paper row; all other job types take its
        // index layout.
        layoutPath_ = job.type == DPOF_TYPE_STD ? row.standardLayout : row.indexLayout;
    }
    workList_.clear();
}

int PanelSelectPaper::BuildJobPhotoList()
{
    AppState& s = ctx.app;
    printList_.clear();
    const DpofResult* r = s.dpofResult;
    // A reference to the shared counter, so the skipping below moves it for the callers as well;
    // they have to read it again after this call. The result is 1 with a list, 0 when no job is
    // left and negative on failure.
    int& counter = s.flowTable[5].option;
    if (r == nullptr)
        return 0;
    while (counter < r->jobCount && r->jobs[counter].imageCount <= 0) {
        ++counter;
        ++passedOver_;
    }
    if (counter >= r->jobCount)
        return 0;
    const DpofJob& job = r->jobs[counter];
    const bool standard = job.type == DPOF_TYPE_STD;
    // Copies of a standard job are repeated in the list, so its layout fills pages with them.
    // Other jobs list each photo once, and their quantity is applied to whole pages later.
    const int64_t copies = standard ? std::clamp<int>(job.quantity, kDpofMinQuantity, kDpofMaxQuantity) : 1;
    // Worked out in 64 bits and checked before memory is reserved. 3 copies of 20 images plan 60
    // records; images that are not loaded make the list shorter.
    const int64_t planned = copies * job.imageCount;
    if (planned > kMaxOrderPages)
        return ERR_NOMEMORY;
    try {
        printList_.reserve(static_cast<size_t>(planned));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (int i = 0; i < job.imageCount; ++i) {
        const PhotoEntry* found = nullptr;
        // Paths must match exactly, byte for byte, and the first matching photo wins.
        for (int p = 0; p < ctx.photos.Count() && found == nullptr; ++p)
            if (std::strcmp(ctx.photos[p].path, job.images[i].path) == 0)
                found = &ctx.photos[p];
        if (found == nullptr)
            continue; // not among the loaded photos: left out
        for (int64_t c = 0; c < copies; ++c)
            printList_.push_back(static_cast<const PhotoRecord&>(*found));
    }
    const int kind = s.userConfigs.ThumbnailSortKind;
    const int order = s.userConfigs.ThumbnailSortOrder;
    if (kind >= 0 && kind <= 2)
        std::stable_sort(printList_.begin(), printList_.end(),
                         [kind, order](const PhotoRecord& a, const PhotoRecord& b) {
                             return CompareJobPhotos(a, b, kind, order);
                         });
    // Numbered after the sort, so the numbers follow print order from 1. Each copy gets a number
    // of its own.
    for (size_t k = 0; k < printList_.size(); ++k) {
        printList_[k].ordinal = static_cast<int>(k) + 1;
        printList_[k].photoNumber = static_cast<int>(k) + 1;
    }
    s.documentPhotoCount = static_cast<int32_t>(printList_.size());
    return 1;
}

int PanelSelectPaper::LoadLayoutCatalogue()
{
    if (!catalogue_)
        return ERR_NOMEMORY;
    try {
        // The full list is read once and copied for each job. If it comes back empty, a second
        // reading goes straight into the work list, and only an empty result there counts as
        // failure.
        if (fullList_.empty()) {
            int count = 0;
            catalogue_->Enumerate(&fullList_, &count);
            if (fullList_.empty()) {
                catalogue_->Enumerate(&workList_, &count);
                return workList_.empty() ? ERR_NOMEMORY : 0;
            }
        }
        workList_ = fullList_;
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

void PanelSelectPaper::DeleteJobDocument()
{
    // Returning here leaves jobDocument_ set, which is how LoadJobLayout notices that it may not
    // build a new one yet.
    if (printLayout_ && printLayout_->Busy())
        return; // the print worker still reads it
    printLayout_.reset();
    if (jobDocument_ != nullptr) {
        jobDocument_->Destroy();
        delete jobDocument_;
        jobDocument_ = nullptr;
    }
}

int PanelSelectPaper::LoadJobLayout()
{
    AppState& s = ctx.app;
    const DpofJob* job = CurrentJob();
    if (job == nullptr || !catalogue_ || layoutPath_.empty())
        return 0;
    // Both settings start from their defaults, so nothing of the previous job carries over into
    // this one.
    pageSettings_ = PageSettings();
    frameSettings_ = FrameSettings();
    if (catalogue_->GetLayoutSettingsFromFile(layoutPath_.c_str(), &pageSettings_, &frameSettings_) != 0)
        return 0;
    DeleteJobDocument();
    if (jobDocument_ != nullptr)
        return 0; // a print still reads the last job's document
    DocumentResources resources;
    CopyString(resources.thumbnailFolder, sizeof(resources.thumbnailFolder),
               s.thumbnailCache.folder.c_str());
    char imageFolder[512] = {};
    // The blank picture is set only when the folder path fits its buffer.
    if (JoinPath(imageFolder, sizeof(imageFolder), s.configFolder, "image") == 0)
        JoinPath(resources.blankPicture, sizeof(resources.blankPicture), imageFolder, "BLKICON.bmp");
    CopyString(resources.defaultFace, sizeof(resources.defaultFace), s.standardFontName);
    UtilDocument* doc = nullptr;
    const int rc = catalogue_->CreateDocumentFromFile(&doc, layoutPath_.c_str(), 0, 0, printList_.data(),
                                                      static_cast<int>(printList_.size()), &resources);
    // A failed build may still have handed back a document; it is released here and the job counts
    // as not laid out.
    if (rc != 0 || doc == nullptr) {
        if (doc != nullptr) {
            doc->Destroy();
            delete doc;
        }
        return 0;
    }
    jobDocument_ = doc;
    // Stays set once a job has a photo with print matching. CountJobPages clears it first, so
    // after the count it speaks for the whole order.
    if (ctx.printerTables.words.documentCorrection == 0)
        ctx.printerTables.words.documentCorrection = doc->HasPrintMatchingPhoto();
    return 1;
}

// Lays out the job at the counter whose print list is made: 1, 0 when its catalogue or
// layout fails.
int PanelSelectPaper::LayoutJob(const DpofJob& job)
{
    MakeJobCatalogue(job);
    if (LoadLayoutCatalogue() != 0)
        return 0;
    return LoadJobLayout();
}

int PanelSelectPaper::CountJobPages()
{
    AppState& s = ctx.app;
    // Lays out each job in turn to learn its page count, so it costs as much as preparing the
    // whole order. The last document made is kept for UpdatePaperNote.
    int64_t total = 0;
    jobsMarginKind_ = 0;
    ctx.printerTables.words.documentCorrection = 0;
    int& counter = s.flowTable[5].option;
    counter = 0;
    int failure = 0;
    const DpofResult* r = s.dpofResult;
    while (r != nullptr && counter < r->jobCount) {
        const int listed = BuildJobPhotoList();
        if (listed == 0)
            break; // only jobs without images are left
        if (listed < 0) {
            failure = UI_MESSAGE_ERROR;
            break;
        }
        const DpofJob& job = r->jobs[counter];
        if (!LayoutJob(job)) {
            failure = kMessageLayoutFailed;
            break;
        }
        int kind = 0;
        GetLayoutMarginKind(jobDocument_, &kind);
        // A job of kind 0 does not change the result; among the others the last job decides.
        if (kind != 0)
            jobsMarginKind_ = kind;
        const int64_t pages = jobDocument_->GetPageCount();
        // Copies of a standard job are already in its pages: 10 images twice on a layout of 4 a
        // page make 20 records and 5 pages. An index of 3 pages with quantity 2 counts as 6.
        total += job.type == DPOF_TYPE_STD ? pages : pages * job.quantity;
        // Checked after each job, so the sum still fits the int that totalPages_ takes.
        if (total > kMaxOrderPages) {
            failure = UI_MESSAGE_ERROR;
            break;
        }
        ++counter;
    }
    // The count used the shared counter and the skip count, so both go back to zero for the print
    // to start from the first job.
    counter = 0;
    passedOver_ = 0;
    countFailure_ = failure;
    // An order that yields no pages is not printable, even though nothing failed.
    printable_ = failure == 0 && total > 0;
    totalPages_ = failure == 0 ? static_cast<int>(total) : 0;
    return failure == 0 ? 1 : 0;
}

int PanelSelectPaper::PrintJob(int direct)
{
    AppState& s = ctx.app;
    PrintSettings& p = ctx.printSettings;
    int code = 0, quality = 0, margin = -1;
    // The choices are read from the controls for each job. Returns 1 once a print has been started
    // and 0 when none was.
    GetPrintChoices(&code, &quality, &margin);
    const int listed = BuildJobPhotoList();
    if (listed == 0)
        return 0;
    if (listed < 0) {
        ShowMessage(UI_MESSAGE_ERROR);
        return 0;
    }
    // Read only now, because making the list may have moved the counter past empty jobs.
    const DpofJob& job = s.dpofResult->jobs[s.flowTable[5].option];
    if (!LayoutJob(job)) {
        ShowMessage(UI_MESSAGE_ERROR);
        return 0;
    }
    if (pageSettings_.titlePictureKind == 0) {
        char udl[512] = {};
        if (JoinPath(udl, sizeof(udl), s.configFolder, "udl") == 0)
            JoinPath(pageSettings_.titlePicture, sizeof(pageSettings_.titlePicture), udl,
                     "W_label.bmp");
        jobDocument_->SetPageSettings(pageSettings_);
    }
    // Style -1 clears the number template, 0 to 3 take the configured text, and any other style
    // keeps what the layout brought.
    if (pageSettings_.numberStyle == -1) {
        pageSettings_.numberTemplate[0] = '\0';
        jobDocument_->SetPageSettings(pageSettings_);
    } else if (pageSettings_.numberStyle >= 0 && pageSettings_.numberStyle <= 3) {
        // A longer text is cut at a whole character.
        CopyString(pageSettings_.numberTemplate, sizeof(pageSettings_.numberTemplate),
                   s.strings[STR_PAGENUMBERINGSTYLE1 + pageSettings_.numberStyle]);
        jobDocument_->SetPageSettings(pageSettings_);
    }
    if (IsRollPaper()) {
        // A roll takes its width from the paper row and its length from this job's layout, so the
        // length can change from one job to the next.
        LayoutHeader header;
        jobDocument_->GetLayoutHeader(&header);
        rollLength_ = RollLengthWord(header.rollLength);
        p.paperWidth = rollWidth_;
        p.paperLength = rollLength_;
        p.paperSource = kRollPaperSource;
    } else {
        int kind = 0;
        // Sheet paper takes its source words from this job's own margin kind, not from the one
        // kept for the whole order.
        GetLayoutMarginKind(jobDocument_, &kind);
        WriteSheetSourceWords(&p, kind);
    }
    printLayout_.reset();
    const int pages = jobDocument_->GetPageCount();
    PrintRequest request;
    request.paperKindCode = code;
    request.quality = quality;
    request.marginChoice = margin;
    request.firstPage = 1;
    request.lastPage = pages;
    // A standard job prints once because its copies are already records in the list; an index job
    // prints its pages `quantity` times.
    request.copies = job.type == DPOF_TYPE_STD ? 1 : std::clamp<int>(job.quantity, kDpofMinQuantity, kDpofMaxQuantity);
    // Taken before this job's pages are added below, so it is the number of pages in the jobs
    // before it: after a first job of 5 pages, the second starts at 5.
    request.progressBase = static_cast<int32_t>(std::min<int64_t>(pagesPrinted_, INT32_MAX));
    request.progressTotal = totalPages_;
    // The position among the jobs that really print: with job 1 empty, job 2 gets 2 - 1 = 1.
    request.dpofJobIndex = s.flowTable[5].option - passedOver_;
    pagesPrinted_ += static_cast<int64_t>(pages) * request.copies;
    s.printOrigin = PANEL_SELECTLAYOUT;
    requests_.push_back(request);
    // The print object works on the document through a plain pointer that the panel still owns, so
    // the document has to stay until the print is no longer busy.
    printLayout_ = std::make_unique<PrintLayout>(jobDocument_, request, ctx.PrintJobContext());
    if (direct == 1)
        printLayout_->StartDirect();
    else
        printLayout_->StartWithSetupDialog();
    return 1;
}
