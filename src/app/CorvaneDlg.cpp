// The main window's messages: the panel flow along the flow table, the print start and end
// paths (including a cancel racing the worker's own end, and DPOF job sequences), input
// routing, panel timers, help pages and the clean-up when the window goes.
#include "app/CorvaneDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "app/CorvaneApp.h"
#include "app/PlaceholderPanels.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace
{

std::mutex factoryMutex;
PanelFactory g_factory;

constexpr int kFullClientWidth = 779;
constexpr int kFullClientHeight = 549;

PanelEvent ClickEvent(int control)
{
    // The value 2 with a control id: a click made by the window itself.
    PanelEvent e;
    e[0] = 2;
    e[1] = control;
    return e;
}

} // namespace

void CCorvaneDlg::SetPanelFactory(PanelFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    g_factory = std::move(factory);
}

PanelFactory CCorvaneDlg::DefaultPanelFactory()
{
    return [](UtilUI* ui, const PanelRequest& r) { return MakePlaceholderPanel(ui, r); };
}

CCorvaneDlg::CCorvaneDlg()
{
    GetAppState().closeBlocked = 0;
}

CCorvaneDlg::~CCorvaneDlg()
{
    if (GetPanelWindow() == &host_)
        SetPanelWindow(nullptr);
    for (auto& p : panels_)
        p.reset();
    ui_.reset();
}

std::unique_ptr<Panel> CCorvaneDlg::MakePanel(const PanelRequest& request)
{
    PanelFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = g_factory;
    }
    if (!factory)
        factory = DefaultPanelFactory();
    return factory(ui_.get(), request);
}

bool CCorvaneDlg::Create(int runMode)
{
    const bool hidden = runMode == RUNMODE_HIDDEN;
    const int width = hidden ? 406 : 780;
    const int height = hidden ? 306 : 550;
    if (!host_.Create(this, "VARNO Kestrova", width - 1, height - 1))
        return false;
    SetPanelWindow(&host_);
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
        created_ = true;
        host_.SetCursor(WindowCursor::Arrow);
        ShowPanel(s.currentPanel);
        return 0;
    }
    ShowMessageBox(s.errorStrings[ERRSTR_EXECUTE], "VARNO Kestrova", MessageBoxIcon::Stop);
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
    return 1;
}

int CCorvaneDlg::CreatePanels()
{
    AppState& s = GetAppState();
    const bool hidden = s.flowTable[4].option == RUNMODE_HIDDEN;
    struct Slot {
        int id;
        bool always;
        int alternative;
    };
    const Slot slots[] = {{0, false, s.dpofMode == 1 ? 1 : 0},
                          {1, false, 0},
                          {2, false, 0},
                          {3, false, s.flowTable[2].option == 1 ? 0 : 1},
                          {4, false, 0},
                          {5, true, 0},
                          {60, false, 0},
                          {61, false, 0},
                          {62, true, 0},
                          {6, true, 0},
                          {7, true, 0},
                          {8, true, 0}};
    for (const Slot& slot : slots) {
        if (hidden && !slot.always)
            continue;
        try {
            panels_[static_cast<size_t>(slot.id)] = MakePanel({slot.id, slot.id, slot.alternative});
        } catch (...) {
            return 0;
        }
        if (!panels_[static_cast<size_t>(slot.id)])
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
        p->Paint(&host_);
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
        host_.Send(WM_PANEL_REPLACE, 3, 35);
        SetDpofFlowTable(s);
        s.dpofMode = 1;
    } else {
        host_.Send(WM_PANEL_REPLACE, 3, 13);
        SetNormalFlowTable(s);
        s.dpofMode = 0;
    }
    return 0;
}

void CCorvaneDlg::SetPanelTimer(int id, int milliseconds)
{
    host_.SetTimer(id, milliseconds);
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
    if (sender < 0 || sender > 8)
        return;
    switch (sender) {
    case 0:
        if (!s.dpofMode)
            RestoreFullSize(false);
        s.currentPanel = s.startPhotoCount != 0 ? PANEL_SELECTPHOTO : s.flowTable[0].next;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        const int next = s.flowTable[sender].next;
        if (next == -1)
            return; // the current panel stays
        s.currentPanel = next;
        break;
    }
    case 6:
        dpofNextJobPending_ = false;
        if (s.currentPanel == PANEL_PRINTABORTING && cancelSeen_) {
            // The worker's own end report came after a cancel had already been taken (it
            // finished before it saw the request): this is the end of the cancelled print.
            OnPanelNext(7);
            return;
        }
        if (s.printAbortRequested == 1) {
            cancelSeen_ = true;
            s.currentPanel = PANEL_PRINTABORTING;
            CommitPendingValues();
            break;
        }
        if (s.printResult != 0) {
            HidePanel(PANEL_PRINTWAIT, 1);
            CommitPendingValues();
            const int result = s.printResult;
            EndPrinting();
            OnShowMessageBox(s.savedPanel, result == ERR_NODISKSPACE ? 61 : 50);
            return;
        }
        if (s.dpof != nullptr) {
            const int done = ++s.flowTable[5].option;
            if (done < s.dpofJobCount) {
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
        break;
    case 7: {
        PanelEvent e = MakePanelEvent(EVENT_PRINTABORTED);
        if (Panel* p = GetPanel(s.dpof != nullptr ? PANEL_SELECTLAYOUT : s.printOrigin))
            p->OnEvent(e);
        if (s.currentPanel == PANEL_PRINTABORTING)
            HidePanel(PANEL_PRINTABORTING, 0);
        s.currentPanel = s.savedPanel;
        PaintPanel(s.currentPanel);
        EndPrinting();
        return;
    }
    case 8: {
        if (s.flowTable[4].option == RUNMODE_HIDDEN) {
            EndPrinting();
            host_.Destroy();
            return;
        }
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
            const int next = s.flowTable[5].next;
            s.currentPanel = next == -1 ? PANEL_PRINT : next;
        }
        EndPrinting();
        break;
    }
    default:
        break;
    }
    ShowPanel(s.currentPanel);
}

void CCorvaneDlg::OnPanelBack(int sender)
{
    AppState& s = GetAppState();
    s.previousPanel = s.currentPanel;
    if (sender >= 2 && sender <= 5 && s.flowTable[sender].back != -1)
        s.currentPanel = s.flowTable[sender].back;
    ShowPanel(s.currentPanel);
}

void CCorvaneDlg::OnShowHelp(int topic)
{
    AppState& s = GetAppState();
    const char* page = nullptr;
    switch (topic) {
    case 1:
        page = "F001.HTM";
        break;
    case 2:
        page = "F002.HTM";
        break;
    case 3:
        page = s.dpof != nullptr ? "F012.HTM" : "F004.HTM";
        break;
    case 5:
        page = "F011.HTM";
        break;
    case 11:
        page = "F005.HTM";
        break;
    case 12:
        page = "F010.HTM";
        break;
    case 13:
        page = "F006.HTM";
        break;
    case 14:
        page = "F007.HTM";
        break;
    case 15:
        page = "F008.HTM";
        break;
    case 16:
        page = "F009.HTM";
        break;
    case 21:
        page = "F003.HTM";
        break;
    case 61:
        page = "F013.HTM";
        break;
    default:
        return;
    }
    char folder[512];
    char path[512];
    if (JoinPath(folder, sizeof(folder), s.installFolder, "MANUAL") != 0 ||
        JoinPath(path, sizeof(path), folder, page) != 0)
        return;
    const int result = ShellOpenFile(path);
    if (result == SHELL_FILE_NOT_FOUND || result == SHELL_PATH_NOT_FOUND)
        OnShowMessageBox(s.currentPanel, 51);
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
    PanelEvent e;
    e[0] = static_cast<int32_t>(EVENT_CONTROL | EVENT_CLICKED);
    e[1] = button;
    e[6] = number;
    e[7] = checkState;
    SendEventToCurrentPanel(e);
    if (number == 50 && s.flowTable[4].option != RUNMODE_HIDDEN)
        PaintPanel(s.currentPanel);
}

void CCorvaneDlg::OnReplacePanel(int slot, int kind)
{
    if (slot < 0 || slot >= PANEL_SLOTS)
        return;
    if (kind != 35 && kind != 13) {
        panels_[static_cast<size_t>(slot)].reset();
        return;
    }
    // The new panel is made before the old one goes: when it cannot be made, the slot keeps
    // a working panel instead of ending up empty.
    std::unique_ptr<Panel> fresh;
    try {
        fresh = MakePanel({3, 3, kind == 35 ? 1 : 0});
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
        kind = 1;
    } else if (message == WM_LBUTTONUP) {
        if (s.inputBlocked)
            return;
        if (s.currentPanel == PANEL_EDITPHOTO)
            for (int id = TIMER_COPYPLUS; id <= TIMER_SETALLMINUS; ++id)
                host_.KillTimer(id);
        kind = 2;
    } else {
        if ((flags & MK_LBUTTON) == 0)
            return;
        kind = 4;
    }
    const POINT p{PointParamX(where), PointParamY(where)};
    PanelEvent e;
    if (ui_)
        ui_->HandleMouse(e.data(), p, kind, 1, TopOnly());
    if (e[0] == 0) {
        e = PanelEvent{};
        e[0] = kind;
        e[4] = p.x;
        e[5] = p.y;
        e[6] = static_cast<int32_t>(flags);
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
        if (ui_ && ui_->HandleKey(e.data(), key, 8, TopOnly()) && e[0] != 0)
            SendEventToCurrentPanel(e);
        return 0;
    }
    default:
        break;
    }
    if (host_.IsKeyDown(VK_CONTROL)) {
        PanelEvent e;
        if (ui_ && ui_->HandleKey(e.data(), key, 8, TopOnly()) && e[0] != 0) {
            EndImeComposition();
            SendEventToCurrentPanel(e);
        }
    }
    return 0;
}

void CCorvaneDlg::OnChar(int character)
{
    PanelEvent e;
    if (ui_ && ui_->HandleKey(e.data(), character, 32, TopOnly()) && e[0] != 0)
        SendEventToCurrentPanel(e);
}

void CCorvaneDlg::OnImeComposition(intptr_t flags)
{
    if (flags & GCS_RESULTSTR) {
        int panel = 0, control = 0;
        POINT caret{};
        if (ui_ && GetFocusedEditCaret(&panel, &caret, &control)) {
            const std::string text = host_.GetCompositionResult();
            ui_->InsertTextInFocusedEdit(text.c_str(), 1);
            PanelEvent e;
            e[0] = static_cast<int32_t>(EVENT_CONTROL | EVENT_EDITFOCUS | EVENT_EDITCHANGED);
            e[1] = control;
            e[2] = panel;
            SendEventToCurrentPanel(e);
        }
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
    p->Paint(&host_);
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
    if (s.services.stopPhotoLoader)
        s.services.stopPhotoLoader();
    ClearThumbnailCache(&s.thumbnailCache, &s.photos);
    if (s.currentDocument) {
        if (s.services.destroyDocument)
            s.services.destroyDocument(s.currentDocument);
        s.currentDocument = nullptr;
    }
    for (int n = 1; n <= s.twainImageCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "TEMP%04d.twain", n);
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(s.tempFolder) / name, ec);
    }
    delete s.kvtVersionRange;
    s.kvtVersionRange = nullptr;
    DeleteTempRgbFiles();
}

intptr_t CCorvaneDlg::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    AppState& s = GetAppState();
    const int w = static_cast<int>(wParam);
    switch (message) {
    case WM_PANEL_NEXT:
        OnPanelNext(w);
        return 0;
    case WM_PANEL_BACK:
        OnPanelBack(w);
        return 0;
    case WM_PANEL_END:
        s.savedPanel = w;
        s.currentPanel = PANEL_END;
        ShowPanel(PANEL_END);
        return 0;
    case WM_PANEL_HELP:
        OnShowHelp(static_cast<int>(lParam));
        return 0;
    case WM_PANEL_CONFIG:
        s.savedPanel = w;
        s.currentPanel = PANEL_CONFIG;
        ShowPanel(PANEL_CONFIG);
        return 0;
    case WM_PANEL_RETURN:
        if (wParam != 0) {
            HidePanel(s.currentPanel, 1);
            s.currentPanel = s.savedPanel;
        }
        if (s.currentPanel == PANEL_LAYOUTOPTION)
            if (Panel* p = GetPanel(PANEL_LAYOUTOPTION))
                p->PaintOverlay(&host_);
        return 0;
    case WM_PANEL_QUIT:
        host_.Destroy();
        return 0;
    case WM_PANEL_LAYOUTOPTION:
        s.currentPanel = PANEL_LAYOUTOPTION;
        ShowPanel(PANEL_LAYOUTOPTION);
        return 0;
    case WM_PANEL_MESSAGEBOX:
        OnShowMessageBox(w, static_cast<int>(lParam));
        return 0;
    case WM_PANEL_MESSAGEBOXCLOSED:
        OnMessageBoxClosed(w, static_cast<int>(lParam));
        return 0;
    case WM_PANEL_PRINTSTART:
        dpofNextJobPending_ = false;
        ReleaseMouse();
        if (isPrinting_ && cancelSeen_) {
            // The next DPOF job's worker cleared the cancel that was taken before it started:
            // ask again, so that it stops instead of printing the rest of the order.
            s.printAbortRequested = 1;
            return 0;
        }
        isPrinting_ = 1;
        s.savedPanel = w;
        s.currentPanel = PANEL_PRINTWAIT;
        ShowPanel(PANEL_PRINTWAIT);
        return 0;
    case WM_PANEL_REPLACE:
        OnReplacePanel(w, static_cast<int>(lParam));
        return 0;
    case WM_PANEL_GOTO:
        s.previousPanel = s.currentPanel;
        s.currentPanel = w;
        ShowPanel(w);
        return 0;
    case WM_PANEL_NOTIFY: {
        PanelEvent e = MakePanelEvent(EVENT_LOADERDONE, 0, w, static_cast<int32_t>(lParam));
        e.pointer = lParam;
        if (Panel* p = GetPanel(w))
            p->OnEvent(e);
        return 0;
    }
    case WM_PANEL_TIMER:
        if (Panel* p = GetPanel(s.currentPanel))
            p->OnTimer();
        return 0;
    case WM_PANEL_RELEASEMOUSE:
        ReleaseMouse();
        // No page job was opened: nothing else will unblock the mouse for this print.
        s.inputBlocked = 0;
        return 0;
    case WM_PANEL_PROGRESS:
        if (Panel* p = GetPanel(s.currentPanel))
            p->SetProgress(w, static_cast<int>(lParam));
        return 0;
    case WM_PANEL_LOADSTARTUP:
        if (Panel* p = GetPanel(PANEL_SELECTPHOTO))
            p->LoadStartupPaths();
        return 0;
    case WM_PANEL_AUTOPRINT: {
        PanelEvent e = ClickEvent(2800);
        SendEventToCurrentPanel(e);
        return 0;
    }
    case WM_PANEL_REPEAT: {
        static const int controls[4] = {3501, 3500, 2100, 2101};
        if (w < TIMER_COPYPLUS || w > TIMER_SETALLMINUS)
            return 0;
        PanelEvent e = ClickEvent(controls[w - TIMER_COPYPLUS]);
        SendEventToCurrentPanel(e);
        host_.SetTimer(w, 10);
        return 0;
    }
    case WM_TIMER:
        OnTimer(w);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        OnMouse(message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (s.currentPanel == PANEL_SELECTPHOTO || s.currentPanel == PANEL_EDITPHOTO) {
            PanelEvent e;
            e[0] = static_cast<int32_t>(EVENT_CONTROL | EVENT_CLICKED);
            e[1] = 400;
            e[6] = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
            SendEventToCurrentPanel(e);
        }
        return 0;
    case WM_ACTIVATE: {
        PanelEvent e;
        if (ui_)
            ui_->HandleActivation(e.data(), (wParam & 0xFFFF) ? 64 : 128, 1, TopOnly());
        return 0;
    }
    case WM_NCMOUSEMOVE: {
        PanelEvent e;
        if (ui_)
            ui_->HandleActivation(e.data(), 128, 1, TopOnly());
        if (e[0] != 0)
            SendEventToCurrentPanel(e);
        return 0;
    }
    case WM_KEYDOWN:
        return OnKeyDown(w);
    case WM_CHAR:
        OnChar(w);
        return 0;
    case WM_IME_STARTCOMPOSITION:
        imeComposing_ = 1;
        return 0;
    case WM_IME_ENDCOMPOSITION:
        imeComposing_ = 0;
        host_.SetCursor(WindowCursor::Arrow);
        return 0;
    case WM_IME_COMPOSITION:
        OnImeComposition(lParam);
        return 0;
    case WM_DISPLAYCHANGE:
        if (s.flowTable[4].option != RUNMODE_HIDDEN && s.currentPanel != PANEL_OPENING)
            RestoreFullSize(true);
        return 0;
    default:
        return 0;
    }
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
