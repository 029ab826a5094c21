// The main window's messages: the panel flow along the flow table, the print start and end
// paths (including a cancel racing the worker's own end, and DPOF job sequences), input
// routing, panel timers, help pages and the clean-up when the window goes.
#include "app/CorvaneDlg.h"

#include "app/panels/PanelLoaderView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "app/CorvaneApp.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "layout/UtilLayoutList.h"
#include "photos/ThumbnailCache.h"
#include "photos/TwainAcquire.h"
#include "photos/UtilDPOF.h"
#include "photos/UtilTWAIN.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/WindowHostDraw.h"
#include "ui/UiIds.h"

namespace
{

std::mutex factoryMutex;
PanelFactory g_factory;

constexpr int kFullClientWidth = 779;
constexpr int kFullClientHeight = 549;

PanelEvent ClickEvent(int control)
{
    // The bare clicked flag with a control id: a click made by the window itself.
    return MakePanelEvent(EVENT_CLICKED, control);
}

// The messages a print that failed ends with: any other error, settings the printer did not
// accept, no disk space.
constexpr int kMessagePrinterSettings = 57;
bool IsPrintErrorMessage(int number)
{
    return number == UI_MESSAGE_ERROR || number == kMessagePrinterSettings ||
           number == UI_MESSAGE_DISK_FULL;
}

} // namespace

void CCorvaneDlg::SetPanelFactory(PanelFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    g_factory = std::move(factory);
}

CCorvaneDlg::CCorvaneDlg()
{
    GetAppState().closeBlocked = 0;
}

CCorvaneDlg::~CCorvaneDlg()
{
    StopPhotoLoader();
    for (auto& p : panels_)
        p.reset();
    context_.reset();
    ui_.reset();
}

std::unique_ptr<Panel> CCorvaneDlg::MakePanel(const PanelRequest& request)
{
    PanelFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = g_factory;
    }
    if (!context_)
        return nullptr;
    return factory ? factory(*context_, request) : MakeTablePanel(*context_, request);
}

bool CCorvaneDlg::Create(int runMode)
{
    const bool hidden = runMode == RUNMODE_HIDDEN;
    const int width = hidden ? 406 : 780;
    const int height = hidden ? 306 : 550;
    if (!host_.Create(this, "VARNO Kestrova", width - 1, height - 1))
        return false;
    const SIZE desk = host_.GetDesktopSize();
    host_.Move((desk.cx - width) / 2, (desk.cy - height) / 2);
    if (OnCreate() != 0)
        return false;
    if (!hidden)
        host_.Show();
    return true;
}

int CCorvaneDlg::OnCreate()
{
    host_.EnableClose(true);
    char icon[512];
    AppState& s = GetAppState();
    if (JoinPath(icon, sizeof(icon), s.configFolder, "Image/LOGO.bmp") == 0)
        host_.SetIcon(icon);
    if (CreateUserInterface() && CreatePanels()) {
        // A run that needs no panel of the definition file goes on without it, and says why.
        if (ui_ && !ui_->DefinitionProblem().empty())
            std::fprintf(stderr, "VARNO Kestrova: %s.\n", ui_->DefinitionProblem().c_str());
        created_ = true;
        host_.SetCursor(WindowCursor::Arrow);
        ShowPanel(s.currentPanel);
        return 0;
    }
    // The configured text, then the definition file and why when it could not be read.
    std::string text = s.errorStrings[ERRSTR_EXECUTE];
    if (ui_ && !ui_->DefinitionProblem().empty())
        text += "\n" + ui_->DefinitionProblem() + ".";
    ShowMessageBox(text.c_str(), "VARNO Kestrova", MessageBoxIcon::Stop);
    host_.SetQuitOnDestroy(false);
    host_.Destroy();
    return -1;
}

int CCorvaneDlg::CreateUserInterface()
{
    AppState& s = GetAppState();
    char path[512];
    if (JoinPath(path, sizeof(path), s.configFolder, s.uiDefinitionName) != 0)
        return 0;
    try {
        ui_ = std::make_unique<UtilUI>(this, path);
    } catch (...) {
        ui_.reset();
        return 0;
    }
    context_ = std::make_unique<PanelContext>(GetAppState(), *this, ui_.get(), loader_);
    return 1;
}

int CCorvaneDlg::CreatePanels()
{
    AppState& s = GetAppState();
    const bool hidden = s.RunMode() == RUNMODE_HIDDEN;
    int count = 0;
    const PanelFactoryEntry* table = PanelFactoryTable(&count);
    for (int i = 0; i < count; ++i) {
        const PanelFactoryEntry& entry = table[i];
        if (hidden && !entry.madeInHiddenMode)
            continue;
        int alternative = 0;
        if (entry.slot == PANEL_OPENING)
            alternative = s.dpofMode == 1 ? 1 : 0;
        else if (entry.slot == PANEL_SELECTLAYOUT)
            alternative = s.UsesLayoutPanel() ? 0 : 1;
        if (entry.alternative != alternative)
            continue;
        auto& slot = panels_[static_cast<size_t>(entry.slot)];
        try {
            slot = MakePanel(MakePanelRequest(entry.slot, alternative));
        } catch (...) {
            return 0;
        }
        if (!slot)
            return 0;
    }
    return 1;
}

Panel* CCorvaneDlg::GetPanel(int id) const
{
    if (id < 0 || id >= PANEL_SLOTS)
        return nullptr;
    return panels_[static_cast<size_t>(id)].get();
}

void CCorvaneDlg::ShowPanel(int id)
{
    // Slots that this run mode never filled stay empty; showing one does nothing.
    if (Panel* p = GetPanel(id))
        p->Show();
}

void CCorvaneDlg::HidePanel(int id, int redraw)
{
    if (Panel* p = GetPanel(id))
        p->Hide(redraw);
}

void CCorvaneDlg::PaintPanel(int id)
{
    if (Panel* p = GetPanel(id))
        p->Paint(nullptr);
}

void CCorvaneDlg::SendEventToCurrentPanel(PanelEvent& event)
{
    if (Panel* p = GetPanel(GetAppState().currentPanel))
        p->OnEvent(event);
}

void CCorvaneDlg::CommitPendingValues()
{
    AppState& s = GetAppState();
    if (!s.pendingPageValues.flag)
        return;
    PendingPageValues& p = s.pendingPageValues;
    PrintSettings& settings = s.printSettings;
    settings.paperCode = p.paperCode;
    settings.paperWidth = p.paperWidth;
    settings.paperLength = p.paperLength;
    settings.paperSource = p.paperSource;
    settings.item204Bit1 = p.item204Bit1;
    p.paperCode = p.paperWidth = p.paperLength = p.paperSource = p.item204Bit1 = 0;
    p.flag = 0;
}

int CCorvaneDlg::GetFocusedEditCaret(int* panel, POINT* caret, int* control)
{
    AppState& s = GetAppState();
    Panel* current = GetPanel(s.currentPanel);
    if (ui_ == nullptr || current == nullptr)
        return 0;
    // The layout-option panel's edits live on its current sub-panel, whose number the panel
    // reports as its own while that sub-panel is shown.
    const int number = current->GetPanelNumber();
    POINT p{};
    if (!ui_->GetFocusedEdit(&p))
        return 0;
    int kind = 0;
    UiControl* c = ui_->ControlAtPoint(number, p, &kind);
    if (c == nullptr || c->kind != UI_EDIT || c->state != UI_FOCUS)
        return 0;
    if (panel)
        *panel = number;
    if (caret)
        *caret = p;
    if (control)
        *control = c->id;
    return 1;
}

int CCorvaneDlg::SetDpofFlow(int mode)
{
    AppState& s = GetAppState();
    if (mode == 1) {
        host_.Send(WM_PANEL_REPLACE, PANEL_SELECTLAYOUT, UI_PANEL_SELECT_PAPER);
        SetDpofFlowTable(s);
        s.dpofMode = 1;
    } else {
        host_.Send(WM_PANEL_REPLACE, PANEL_SELECTLAYOUT, UI_PANEL_SELECT_LAYOUT);
        SetNormalFlowTable(s);
        s.dpofMode = 0;
    }
    return 0;
}

void CCorvaneDlg::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    host_.Post(message, wParam, lParam);
}

intptr_t CCorvaneDlg::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return host_.Send(message, wParam, lParam);
}

void CCorvaneDlg::SetPanelTimer(int id, int milliseconds)
{
    host_.SetTimer(id, milliseconds);
}

void CCorvaneDlg::KillPanelTimer(int id)
{
    host_.KillTimer(id);
}

void CCorvaneDlg::AskMessage(int sender, int number)
{
    host_.Send(WM_PANEL_MESSAGEBOX, static_cast<uintptr_t>(sender), number);
}

void CCorvaneDlg::DrawOnScreen(const std::function<void(DrawTarget&)>& draw, const RECT& dirty)
{
    DrawOnWindowScreen(host_, draw, &dirty);
}

void CCorvaneDlg::SetWindowCaption(bool on)
{
    host_.SetCaption(on);
}

void CCorvaneDlg::SetWindowTitle(const char* title)
{
    host_.SetTitle(title);
}

void CCorvaneDlg::PlaceWindow(int left, int top, int width, int height)
{
    host_.SetClientSize(width, height);
    host_.Move(left, top);
    host_.Show();
}

void CCorvaneDlg::ResizeWindow(int width, int height)
{
    host_.SetClientSize(width, height);
    host_.Show();
}

void CCorvaneDlg::HideWindow()
{
    host_.Hide();
}

void CCorvaneDlg::EnableClose(bool enabled)
{
    host_.EnableClose(enabled);
}

void CCorvaneDlg::SetCursor(PanelCursor cursor)
{
    host_.SetCursor(cursor == PanelCursor::Wait ? WindowCursor::Wait : WindowCursor::Arrow);
}

void CCorvaneDlg::CaptureMouse()
{
    host_.SetCapture();
    host_.SetCursor(WindowCursor::Wait);
}

void CCorvaneDlg::Beep()
{
    WindowBeep();
}

int CCorvaneDlg::TopOnly()
{
    Panel* p = GetPanel(GetAppState().currentPanel);
    return p ? p->GetLayer() : 0;
}

void CCorvaneDlg::ReleaseMouse()
{
    if (host_.HasCapture()) {
        host_.SetCursor(WindowCursor::Arrow);
        host_.ReleaseCapture();
    }
}

void CCorvaneDlg::RestoreFullSize(bool keepPosition)
{
    host_.SetClientSize(kFullClientWidth, kFullClientHeight);
    if (!keepPosition) {
        const SIZE desk = host_.GetDesktopSize();
        host_.Move(std::max(0, desk.cx / 2 - kFullClientWidth / 2),
                   std::max(0, desk.cy / 2 - kFullClientHeight / 2));
    }
    host_.Show();
}

// Every end of a print leaves the window usable: Close allowed, mouse input back.
void CCorvaneDlg::EndPrinting()
{
    AppState& s = GetAppState();
    isPrinting_ = 0;
    cancelSeen_ = false;
    dpofNextJobPending_ = false;
    s.inputBlocked = 0;
    host_.EnableClose(true);
}

void CCorvaneDlg::OnPanelNext(int sender)
{
    AppState& s = GetAppState();
    s.previousPanel = s.currentPanel;
    switch (sender) {
    case PANEL_OPENING:
        OnOpeningDone();
        break;
    case PANEL_SELECTPHOTO:
    case PANEL_EDITPHOTO:
    case PANEL_SELECTLAYOUT:
    case PANEL_LAYOUTOPTION:
    case PANEL_PRINT:
        OnFlowNext(sender);
        break;
    case PANEL_PRINTWAIT:
        OnPrintFinished();
        break;
    case PANEL_PRINTABORTING:
        OnPrintCancelled();
        break;
    case PANEL_PRINTCOMPLETED:
        OnCompletedDone();
        break;
    default:
        break; // other senders change nothing more
    }
}

void CCorvaneDlg::OnOpeningDone()
{
    AppState& s = GetAppState();
    if (!s.dpofMode)
        RestoreFullSize(false);
    s.currentPanel = s.startPhotoCount != 0 ? PANEL_SELECTPHOTO : s.flowTable[PANEL_OPENING].next;
    ShowPanel(s.currentPanel);
}

void CCorvaneDlg::OnFlowNext(int sender)
{
    AppState& s = GetAppState();
    const int next = s.flowTable[sender].next;
    if (next == -1)
        return; // the current panel stays
    s.currentPanel = next;
    ShowPanel(next);
}

// The worker's end report, or the wait panel's report of a cancel.
void CCorvaneDlg::OnPrintFinished()
{
    AppState& s = GetAppState();
    dpofNextJobPending_ = false;
    if (s.currentPanel == PANEL_PRINTABORTING && cancelSeen_) {
        // The worker's own end report came after a cancel had already been taken (it
        // finished before it saw the request): this is the end of the cancelled print.
        OnPrintCancelled();
        return;
    }
    if (s.printAbortRequested == 1) {
        // The worker can see the cancel and report its end (7) before the wait panel's tick
        // that set it has posted its own report: that print has ended already.
        if (!isPrinting_)
            return;
        cancelSeen_ = true;
        s.currentPanel = PANEL_PRINTABORTING;
        CommitPendingValues();
        ShowPanel(PANEL_PRINTABORTING);
        return;
    }
    if (s.printResult != 0) {
        HidePanel(PANEL_PRINTWAIT, 1);
        CommitPendingValues();
        const int result = s.printResult;
        EndPrinting();
        OnShowMessageBox(s.savedPanel, PrintErrorMessage(result));
        return;
    }
    if (s.dpof != nullptr) {
        const int done = ++s.DpofJobsPrinted();
        if (s.dpofResult != nullptr && done < s.dpofResult->jobCount) {
            dpofNextJobPending_ = true;
            PanelEvent e = MakePanelEvent(EVENT_PRINTNEXTJOB);
            if (Panel* p = GetPanel(PANEL_SELECTLAYOUT))
                p->OnEvent(e);
            return; // the wait panel stays up for the next job
        }
    }
    HidePanel(PANEL_PRINTWAIT, 0);
    s.currentPanel = PANEL_PRINTCOMPLETED;
    CommitPendingValues();
    completedReached_ = true;
    ShowPanel(PANEL_PRINTCOMPLETED);
}

void CCorvaneDlg::OnPrintCancelled()
{
    AppState& s = GetAppState();
    PanelEvent e = MakePanelEvent(EVENT_PRINTABORTED);
    if (Panel* p = GetPanel(s.dpof != nullptr ? PANEL_SELECTLAYOUT : s.printOrigin))
        p->OnEvent(e);
    if (s.currentPanel == PANEL_PRINTABORTING)
        HidePanel(PANEL_PRINTABORTING, 0);
    s.currentPanel = s.savedPanel;
    EndPrinting();
    if (s.RunMode() == RUNMODE_HIDDEN) {
        // Nobody is there to close the hidden window: a cancelled print ends the run.
        host_.Destroy();
        return;
    }
    PaintPanel(s.currentPanel);
}

void CCorvaneDlg::OnCompletedDone()
{
    AppState& s = GetAppState();
    if (s.RunMode() == RUNMODE_HIDDEN) {
        EndPrinting();
        host_.Destroy();
        return;
    }
    // The timer and an early leave can both report the end; only the first one counts, so the
    // origin hears of the print once.
    if (s.currentPanel != PANEL_PRINTCOMPLETED)
        return;
    HidePanel(PANEL_PRINTCOMPLETED, 0);
    PanelEvent e = MakePanelEvent(EVENT_PRINTDONE);
    if (s.dpof != nullptr) {
        if (Panel* p = GetPanel(PANEL_SELECTLAYOUT))
            p->OnEvent(e);
        SetDpofFlow(0);
        s.currentPanel = PANEL_SELECTPHOTO;
        host_.Post(WM_PANEL_END, PANEL_SELECTPHOTO, 0);
    } else {
        if (Panel* p = GetPanel(s.printOrigin))
            p->OnEvent(e);
        const int next = s.flowTable[PANEL_PRINT].next;
        s.currentPanel = next == -1 ? PANEL_PRINT : next;
    }
    EndPrinting();
    ShowPanel(s.currentPanel);
}

void CCorvaneDlg::OnPanelBack(int sender)
{
    AppState& s = GetAppState();
    s.previousPanel = s.currentPanel;
    if (sender >= PANEL_EDITPHOTO && sender <= PANEL_PRINT && s.flowTable[sender].back != -1)
        s.currentPanel = s.flowTable[sender].back;
    ShowPanel(s.currentPanel);
}

void CCorvaneDlg::OnShowHelp(int topic)
{
    AppState& s = GetAppState();
    struct HelpPage {
        int topic;
        const char* page;
    };
    // Topics 11 to 16 are those of the six layout settings sub-panels, 21 that of the edit
    // panel's correction dialog.
    static const HelpPage pages[] = {{PANEL_SELECTPHOTO, "F001.HTM"},
                                     {PANEL_EDITPHOTO, "F002.HTM"},
                                     {PANEL_SELECTLAYOUT, "F004.HTM"},
                                     {PANEL_PRINT, "F011.HTM"},
                                     {11, "F005.HTM"},
                                     {12, "F010.HTM"},
                                     {13, "F006.HTM"},
                                     {14, "F007.HTM"},
                                     {15, "F008.HTM"},
                                     {16, "F009.HTM"},
                                     {21, "F003.HTM"},
                                     {PANEL_CONFIG, "F013.HTM"}};
    const char* page = nullptr;
    for (const HelpPage& p : pages)
        if (p.topic == topic)
            page = p.page;
    if (page == nullptr)
        return;
    if (topic == PANEL_SELECTLAYOUT && s.dpof != nullptr)
        page = "F012.HTM"; // the select-paper help while a DPOF order is loaded
    char folder[512];
    char path[512];
    if (JoinPath(folder, sizeof(folder), s.installFolder, "MANUAL") != 0 ||
        JoinPath(path, sizeof(path), folder, page) != 0)
        return;
    const int result = ShellOpenFile(path);
    if (result == SHELL_FILE_NOT_FOUND || result == SHELL_PATH_NOT_FOUND) {
        OnShowMessageBox(s.currentPanel, UI_MESSAGE_HELP_MISSING);
    } else if (result != SHELL_OK) {
        // The page is there but nothing on this computer shows it: say so, and where the
        // pages are, instead of doing nothing.
        if (ShellHasNoDisplay())
            std::fprintf(stderr, "kestrova: no program can show the help page %s\n", path);
        if (ui_)
            ui_->SetControlText(UI_MESSAGE_HELP_NO_VIEWER, UI_MSG_HELP_FOLDER_LINE, folder, 0);
        OnShowMessageBox(s.currentPanel, UI_MESSAGE_HELP_NO_VIEWER);
    }
}

void CCorvaneDlg::OnShowMessageBox(int sender, int number)
{
    AppState& s = GetAppState();
    ReleaseMouse();
    if (dpofNextJobPending_ && isPrinting_) {
        // The next DPOF job could not start: that print is over, and the message is shown
        // over the panel that asked for the job instead of over the wait panel.
        HidePanel(PANEL_PRINTWAIT, 1);
        CommitPendingValues();
        EndPrinting();
        s.savedPanel = PANEL_SELECTLAYOUT;
        sender = PANEL_SELECTLAYOUT;
    }
    if (sender == PANEL_CONFIG) {
        if (Panel* config = GetPanel(PANEL_CONFIG))
            config->SetReturnPanel(s.savedPanel);
    }
    s.savedPanel = sender;
    s.currentPanel = PANEL_MESSAGEBOX;
    if (Panel* box = GetPanel(PANEL_MESSAGEBOX)) {
        box->SetPanelNumber(number);
        box->Show();
    }
}

void CCorvaneDlg::OnMessageBoxClosed(int button, int checkState)
{
    AppState& s = GetAppState();
    Panel* box = GetPanel(PANEL_MESSAGEBOX);
    const int number = box ? box->GetPanelNumber() : 0;
    if (box)
        box->Hide(1);
    s.currentPanel = s.savedPanel;
    if (s.currentPanel == PANEL_CONFIG) {
        if (Panel* config = GetPanel(PANEL_CONFIG))
            s.savedPanel = config->GetReturnPanel();
    }
    PanelEvent e = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, button, number, checkState);
    SendEventToCurrentPanel(e);
    if (s.RunMode() == RUNMODE_HIDDEN && printStarted_ && IsPrintErrorMessage(number)) {
        // Nobody is there to close the hidden window: an answered print error ends the run.
        EndPrinting();
        host_.Destroy();
        return;
    }
    if (number == UI_MESSAGE_ERROR && s.RunMode() != RUNMODE_HIDDEN)
        PaintPanel(s.currentPanel);
}

void CCorvaneDlg::OnReplacePanel(int slot, int kind)
{
    if (slot < 0 || slot >= PANEL_SLOTS)
        return;
    if (kind != UI_PANEL_SELECT_PAPER && kind != UI_PANEL_SELECT_LAYOUT) {
        panels_[static_cast<size_t>(slot)].reset();
        return;
    }
    // The new panel is made before the old one goes: when it cannot be made, the slot keeps
    // a working panel instead of ending up empty.
    std::unique_ptr<Panel> fresh;
    try {
        fresh = MakePanel(MakePanelRequest(PANEL_SELECTLAYOUT, kind == UI_PANEL_SELECT_PAPER));
    } catch (...) {
        fresh.reset();
    }
    if (!fresh)
        return;
    panels_[static_cast<size_t>(slot)] = std::move(fresh);
}

void CCorvaneDlg::OnTimer(int id)
{
    if (id < TIMER_OPENING || id > TIMER_SETALLMINUS)
        return;
    host_.KillTimer(id);
    const int current = GetAppState().currentPanel;
    switch (id) {
    case TIMER_OPENING:
        if (current == PANEL_OPENING)
            host_.Post(WM_LBUTTONUP, MK_LBUTTON, 0);
        break;
    case TIMER_PRINTWAIT:
        if (current == PANEL_PRINTWAIT)
            host_.Post(WM_PANEL_TIMER, PANEL_PRINTWAIT, 0);
        break;
    case TIMER_PRINTCOMPLETED:
        if (current == PANEL_PRINTCOMPLETED)
            host_.Post(WM_PANEL_NEXT, PANEL_PRINTCOMPLETED, 0);
        break;
    case TIMER_STARTUPPATHS:
        if (current == PANEL_SELECTPHOTO)
            host_.Post(WM_PANEL_LOADSTARTUP, 0, 0);
        break;
    default:
        if (current == PANEL_EDITPHOTO)
            host_.Post(WM_PANEL_REPEAT, static_cast<uintptr_t>(id), 0);
        break;
    }
}

void CCorvaneDlg::EndImeComposition()
{
    if (imeComposing_) {
        imeComposing_ = 0;
        host_.ResetInputMethod();
    }
}

void CCorvaneDlg::OnMouse(uint32_t message, uintptr_t flags, intptr_t where)
{
    AppState& s = GetAppState();
    int kind = 0;
    if (message == WM_LBUTTONDOWN) {
        if (s.inputBlocked)
            return;
        EndImeComposition();
        kind = UI_INPUT_DOWN;
    } else if (message == WM_LBUTTONUP) {
        if (s.inputBlocked)
            return;
        if (s.currentPanel == PANEL_EDITPHOTO)
            for (int id = TIMER_COPYPLUS; id <= TIMER_SETALLMINUS; ++id)
                host_.KillTimer(id);
        kind = UI_INPUT_UP;
    } else {
        // Without the button a move reaches no panel; it only lets a button lit by its click
        // go back to normal once the pointer has left it.
        if ((flags & MK_LBUTTON) == 0) {
            if (ui_)
                ui_->TrackPointer(POINT{PointParamX(where), PointParamY(where)}, 1, TopOnly());
            return;
        }
        kind = UI_INPUT_MOVE;
    }
    const POINT p{PointParamX(where), PointParamY(where)};
    PanelEvent e;
    if (ui_)
        ui_->HandleMouse(e.data(), p, kind, 1, TopOnly());
    if (e.Kind() == 0) {
        // No control took it: the raw mouse event with the position and the button flags.
        e = MakePanelEvent(static_cast<uint32_t>(kind), 0, static_cast<int32_t>(flags));
        e.words[4] = p.x;
        e.words[5] = p.y;
    }
    SendEventToCurrentPanel(e);
}

intptr_t CCorvaneDlg::OnKeyDown(int key)
{
    switch (key) {
    case VK_ESCAPE:
        return 1; // never reaches a panel
    case VK_TAB: {
        PanelEvent e = MakePanelEvent(EVENT_TAB);
        SendEventToCurrentPanel(e);
        return 1;
    }
    case VK_CONTROL:
        return 0;
    case VK_BACK:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE: {
        PanelEvent e;
        if (ui_ && ui_->HandleKey(e.data(), key, UI_INPUT_KEYDOWN, TopOnly()) && e.Kind() != 0)
            SendEventToCurrentPanel(e);
        return 0;
    }
    default:
        break;
    }
    if (host_.IsKeyDown(VK_CONTROL)) {
        PanelEvent e;
        if (ui_ && ui_->HandleKey(e.data(), key, UI_INPUT_KEYDOWN, TopOnly()) && e.Kind() != 0) {
            EndImeComposition();
            SendEventToCurrentPanel(e);
        } else if (key == 'V' && !host_.IsKeyDown(VK_MENU)) {
            PasteIntoFocusedEdit();
        }
    }
    return 0;
}

void CCorvaneDlg::PasteIntoFocusedEdit()
{
    // The fields hold one line: the clipboard's first line, its tabs as blanks and other
    // control characters left out.
    std::string text;
    for (const char c : WindowHost::ClipboardText()) {
        if (c == '\r' || c == '\n')
            break;
        if (c == '\t')
            text += ' ';
        else if (static_cast<unsigned char>(c) >= 32 && c != 127)
            text += c;
    }
    if (!text.empty())
        InsertIntoFocusedEdit(text);
}

void CCorvaneDlg::InsertIntoFocusedEdit(const std::string& text)
{
    int panel = 0, control = 0;
    POINT caret{};
    if (!ui_ || !GetFocusedEditCaret(&panel, &caret, &control))
        return;
    ui_->InsertTextInFocusedEdit(text.c_str(), 1);
    PanelEvent e = MakePanelEvent(EVENT_CONTROL | EVENT_EDITFOCUS | EVENT_EDITCHANGED, control);
    e.words[2] = panel;
    SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnChar(int character)
{
    PanelEvent e;
    if (ui_ && ui_->HandleKey(e.data(), character, UI_INPUT_CHAR, TopOnly()) && e.Kind() != 0)
        SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnImeComposition(intptr_t flags)
{
    if (flags & GCS_RESULTSTR) {
        InsertIntoFocusedEdit(host_.GetCompositionResult());
        return;
    }
    if (flags & GCS_COMPSTR) {
        POINT caret{};
        if (!GetFocusedEditCaret(nullptr, &caret, nullptr))
            caret = POINT{};
        host_.SetCompositionPoint(caret);
    }
}

void CCorvaneDlg::OnPaint()
{
    AppState& s = GetAppState();
    Panel* p = GetPanel(s.currentPanel);
    if (p == nullptr || host_.IsMinimized())
        return;
    s.painting = 1;
    p->Paint(nullptr);
    s.painting = 0;
}

void CCorvaneDlg::OnClose()
{
    if (isPrinting_ || GetAppState().closeBlocked)
        return;
    host_.Destroy();
}

void CCorvaneDlg::OnDestroy()
{
    AppState& s = GetAppState();
    StopPhotoLoader();
    ClearThumbnailCache(&s.thumbnailCache, &s.photos);
    s.currentDocument.Reset();
    DeleteTwainLeftovers(s.tempFolder); // the scanned images kept for this run
    delete s.kvtVersionRange;
    s.kvtVersionRange = nullptr;
    DeleteTempRgbFiles();
}

// A load still running draws into this window and fills the photo list: it is stopped and
// awaited, and the loader lets go of its job (which belongs to the select-photo panel).
void CCorvaneDlg::StopPhotoLoader()
{
    loader_.RequestStop();
    loader_.Finish(&GetAppState().photos);
}

void CCorvaneDlg::OnPanelEnd(int returnPanel)
{
    AppState& s = GetAppState();
    s.savedPanel = returnPanel;
    s.currentPanel = PANEL_END;
    ShowPanel(PANEL_END);
}

void CCorvaneDlg::OnPanelConfig(int returnPanel)
{
    AppState& s = GetAppState();
    s.savedPanel = returnPanel;
    s.currentPanel = PANEL_CONFIG;
    ShowPanel(PANEL_CONFIG);
}

void CCorvaneDlg::OnPanelReturn(uintptr_t flag)
{
    AppState& s = GetAppState();
    if (flag != 0) {
        HidePanel(s.currentPanel, 1);
        s.currentPanel = s.savedPanel;
    }
    if (s.currentPanel == PANEL_LAYOUTOPTION)
        if (Panel* p = GetPanel(PANEL_LAYOUTOPTION))
            p->PaintOverlay();
}

void CCorvaneDlg::OnPanelQuit()
{
    // Like Close, refused while a print or a scan runs; in the hidden run mode the print
    // worker itself asks for the end as its last act.
    if (GetAppState().RunMode() != RUNMODE_HIDDEN && (isPrinting_ || GetAppState().closeBlocked))
        return;
    host_.Destroy();
}

void CCorvaneDlg::OnPanelLayoutOption()
{
    GetAppState().currentPanel = PANEL_LAYOUTOPTION;
    ShowPanel(PANEL_LAYOUTOPTION);
}

void CCorvaneDlg::OnPrintStart(int origin)
{
    AppState& s = GetAppState();
    dpofNextJobPending_ = false;
    ReleaseMouse();
    if (isPrinting_ && cancelSeen_) {
        // The next DPOF job's worker cleared the cancel that was taken before it started:
        // ask again, so that it stops instead of printing the rest of the order.
        s.printAbortRequested = 1;
        return;
    }
    isPrinting_ = 1;
    printStarted_ = true;
    s.savedPanel = origin;
    s.currentPanel = PANEL_PRINTWAIT;
    ShowPanel(PANEL_PRINTWAIT);
}

void CCorvaneDlg::OnGoto(int id)
{
    AppState& s = GetAppState();
    s.previousPanel = s.currentPanel;
    s.currentPanel = id;
    ShowPanel(id);
}

void CCorvaneDlg::OnLoaderNotify(int panel, intptr_t value)
{
    PanelEvent e = MakePanelEvent(EVENT_LOADERDONE, 0, panel, static_cast<int32_t>(value));
    e.pointer = value;
    if (Panel* p = GetPanel(panel))
        p->OnEvent(e);
}

void CCorvaneDlg::OnPanelTimer()
{
    if (Panel* p = GetPanel(GetAppState().currentPanel))
        p->OnTimer();
}

void CCorvaneDlg::OnReleaseMouse()
{
    ReleaseMouse();
    // No page job was opened: nothing else will unblock the mouse for this print.
    GetAppState().inputBlocked = 0;
}

void CCorvaneDlg::OnProgress(int done, int total)
{
    if (Panel* p = GetPanel(GetAppState().currentPanel))
        p->SetProgress(done, total);
}

void CCorvaneDlg::OnLoadStartup()
{
    if (Panel* p = GetPanel(PANEL_SELECTPHOTO))
        p->LoadStartupPaths();
}

void CCorvaneDlg::OnAutoPrint()
{
    PanelEvent e = ClickEvent(UI_PRINT_BUTTON);
    SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnRepeat(int timer)
{
    static const int controls[4] = {UI_COPY_PLUS, UI_COPY_MINUS, UI_SET_ALL_PLUS, UI_SET_ALL_MINUS};
    if (timer < TIMER_COPYPLUS || timer > TIMER_SETALLMINUS)
        return;
    PanelEvent e = ClickEvent(controls[timer - TIMER_COPYPLUS]);
    SendEventToCurrentPanel(e);
    host_.SetTimer(timer, 10);
}

void CCorvaneDlg::OnWheel(uintptr_t wParam)
{
    const int current = GetAppState().currentPanel;
    if (current != PANEL_SELECTPHOTO && current != PANEL_EDITPHOTO)
        return;
    PanelEvent e = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_WHEEL_CONTROL,
                                  static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnActivate(uintptr_t wParam)
{
    PanelEvent e;
    if (ui_)
        ui_->HandleActivation(e.data(), (wParam & 0xFFFF) ? UI_INPUT_ACTIVATE : UI_INPUT_DEACTIVATE,
                              1, TopOnly());
}

void CCorvaneDlg::OnNcMouseMove()
{
    PanelEvent e;
    if (ui_)
        ui_->HandleActivation(e.data(), UI_INPUT_DEACTIVATE, 1, TopOnly());
    if (e.Kind() != 0)
        SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnDisplayChange()
{
    AppState& s = GetAppState();
    if (s.RunMode() != RUNMODE_HIDDEN && s.currentPanel != PANEL_OPENING)
        RestoreFullSize(true);
}

intptr_t CCorvaneDlg::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const int w = static_cast<int>(wParam);
    const int l = static_cast<int>(lParam);
    // While a scan runs under this window, nothing may end the wizard or the window.
    if (GetAppState().closeBlocked.load() != 0 && RefusedWhileScanning(message))
        return 0;
    switch (message) {
    case WM_PANEL_NEXT:
        OnPanelNext(w);
        break;
    case WM_PANEL_BACK:
        OnPanelBack(w);
        break;
    case WM_PANEL_END:
        OnPanelEnd(w);
        break;
    case WM_PANEL_HELP:
        OnShowHelp(l);
        break;
    case WM_PANEL_CONFIG:
        OnPanelConfig(w);
        break;
    case WM_PANEL_RETURN:
        OnPanelReturn(wParam);
        break;
    case WM_PANEL_QUIT:
        OnPanelQuit();
        break;
    case WM_PANEL_LAYOUTOPTION:
        OnPanelLayoutOption();
        break;
    case WM_PANEL_MESSAGEBOX:
        OnShowMessageBox(w, l);
        break;
    case WM_PANEL_MESSAGEBOXCLOSED:
        OnMessageBoxClosed(w, l);
        break;
    case WM_PANEL_PRINTSTART:
        OnPrintStart(w);
        break;
    case WM_PANEL_REPLACE:
        OnReplacePanel(w, l);
        break;
    case WM_PANEL_GOTO:
        OnGoto(w);
        break;
    case WM_PANEL_NOTIFY:
        OnLoaderNotify(w, lParam);
        break;
    case WM_PANEL_LOADERPAGE: {
        // The loader waits for its grid page: the panel clears it, or it is let go at once.
        PanelEvent e = MakePanelEvent(EVENT_LOADERPAGE, 0, w);
        e.pointer = lParam;
        Panel* p = GetPanel(w);
        if ((p == nullptr || p->OnEvent(e) == 0) && lParam != 0)
            reinterpret_cast<PhotoLoaderJob*>(lParam)->PageCleared();
        break;
    }
    case WM_PANEL_TIMER:
        OnPanelTimer();
        break;
    case WM_PANEL_RELEASEMOUSE:
        OnReleaseMouse();
        break;
    case WM_PANEL_PROGRESS:
        OnProgress(w, l);
        break;
    case WM_PANEL_LOADSTARTUP:
        OnLoadStartup();
        break;
    case WM_PANEL_AUTOPRINT:
        OnAutoPrint();
        break;
    case WM_PANEL_REPEAT:
        OnRepeat(w);
        break;
    case WM_TIMER:
        OnTimer(w);
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_CLOSE:
        OnClose();
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        OnMouse(message, wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
        OnWheel(wParam);
        break;
    case WM_ACTIVATE:
        OnActivate(wParam);
        break;
    case WM_NCMOUSEMOVE:
        OnNcMouseMove();
        break;
    case WM_KEYDOWN:
        return OnKeyDown(w);
    case WM_CHAR:
        OnChar(w);
        break;
    case WM_IME_STARTCOMPOSITION:
        imeComposing_ = 1;
        break;
    case WM_IME_ENDCOMPOSITION:
        imeComposing_ = 0;
        host_.SetCursor(WindowCursor::Arrow);
        break;
    case WM_IME_COMPOSITION:
        OnImeComposition(lParam);
        break;
    case WM_DISPLAYCHANGE:
        OnDisplayChange();
        break;
    default:
        break;
    }
    return 0;
}

SIZE CCorvaneDlg::GetOuterSize()
{
    const SIZE c = host_.GetClientSize();
    return {c.cx + 1, c.cy + 1};
}

SIZE CCorvaneDlg::GetClientSize()
{
    return host_.GetClientSize();
}
SIZE CCorvaneDlg::GetDesktopSize()
{
    return host_.GetDesktopSize();
}

bool CCorvaneDlg::MoveWindow(int left, int top, int width, int height)
{
    if (width <= 1 || height <= 1)
        return false;
    host_.SetClientSize(width - 1, height - 1);
    host_.Move(left, top);
    return true;
}

void CCorvaneDlg::Present(const DibSurface& canvas, const RECT& dst, const RECT& src,
                          const RECT* clip)
{
    ++canvasPresents_;
    const int width = canvas.header.biWidth;
    const int height =
        canvas.header.biHeight < 0 ? -canvas.header.biHeight : canvas.header.biHeight;
    host_.Present(canvas.pixels, width, height, GetDibStride(static_cast<size_t>(width) * 24), dst,
                  src, clip);
}

uint32_t CCorvaneDlg::GetModifiers()
{
    uint32_t m = 0;
    if (host_.IsKeyDown(VK_CONTROL))
        m |= UI_MOD_CTRL;
    if (host_.IsKeyDown(VK_SHIFT))
        m |= UI_MOD_SHIFT;
    if (host_.IsKeyDown(VK_MENU))
        m |= UI_MOD_ALT;
    return m;
}
