// Our scanner source manager: the one entry point, a strict state machine that answers
// TWCC_SEQERROR to a call out of sequence, the user's choice of a source, source messages
// posted to the program's window, and a trace of every triplet for tests.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TwainSource.h"

namespace
{

// The manager's states, numbered as the program numbers its own.
struct Manager {
    // 2 is loaded but not opened, 3 opened, 4 a source open, 5 that source enabled, 6 an image
    // ready, 7 an image in transfer. Only Control and Image change it.
    int state = 2;
    TwainParent parent;
    // Filled by the first selection or open and emptied after a successful CLOSEDSM. Each source
    // sits behind its own pointer, so growing the vector does not move it.
    std::vector<std::unique_ptr<TwainSource>> sources;
    // Points into sources and owns nothing. It is set from state 4 upwards and null below.
    TwainSource* open = nullptr;
    // Reason for the latest failure. A later success leaves it standing; only reading it through
    // DAT_STATUS sets it back to TWCC_SUCCESS.
    uint16_t condition = TWCC_SUCCESS;
    // Guards the writing of trace lines only; the state and the source list are changed without
    // it.
    std::mutex traceMutex;
};

Manager& TheManager()
{
    static Manager m;
    return m;
}

// The triplet's name for the trace. The library keeps no thread-local data: a program loads
// and unloads it at every acquisition, and each thread-local block of a loaded library is
// made on its first use in a thread, where the address sanitizer's leak checker guesses the
// block's bounds from the bytes before it and, when the guess misfires, scans a range that
// is no memory and crashes at exit.
std::string MessageName(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, const void* data)
{
    (void)dg;
    char buf[48];
    switch (dat) {
    case DAT_PARENT:
        return msg == MSG_OPENDSM ? "OPENDSM" : msg == MSG_CLOSEDSM ? "CLOSEDSM" : "PARENT ?";
    case DAT_IDENTITY:
        return msg == MSG_OPENDS     ? "OPENDS"
               : msg == MSG_CLOSEDS  ? "CLOSEDS"
               : msg == MSG_USERSELECT ? "USERSELECT"
                                       : "IDENTITY ?";
    case DAT_CAPABILITY: {
        // The name is built after the call has been answered, so a null pointer that Control
        // refused still arrives here and is traced as, for example, "SET ?".
        const auto* cap = static_cast<const TW_CAPABILITY*>(data);
        const char* verb = msg == MSG_SET ? "SET" : msg == MSG_GET ? "GET"
                           : msg == MSG_GETCURRENT ? "GETCURRENT" : "CAP";
        const char* name = "?";
        if (cap != nullptr)
            name = cap->Cap == CAP_XFERCOUNT ? "XFERCOUNT"
                   : cap->Cap == ICAP_XFERMECH ? "XFERMECH"
                   : cap->Cap == ICAP_UNITS ? "UNITS" : "?";
        std::snprintf(buf, sizeof buf, "%s %s", verb, name);
        return buf;
    }
    case DAT_USERINTERFACE:
        return msg == MSG_ENABLEDS ? "ENABLEDS" : msg == MSG_DISABLEDS ? "DISABLEDS" : "UI ?";
    case DAT_IMAGEINFO:
        return "IMAGEINFO";
    case DAT_IMAGELAYOUT:
        return "IMAGELAYOUT";
    case DAT_SETUPMEMXFER:
        return "SETUPMEMXFER";
    case DAT_IMAGEMEMXFER:
        return "IMAGEMEMXFER";
    case DAT_PENDINGXFERS:
        return msg == MSG_ENDXFER ? "ENDXFER" : msg == MSG_RESET ? "RESET" : "PENDING ?";
    case DAT_STATUS:
        return "STATUS";
    case DAT_EVENT:
        return "PROCESSEVENT";
    default:
        std::snprintf(buf, sizeof buf, "DAT %04x MSG %04x", dat, msg);
        return buf;
    }
}

// Appends one line per call: the name, the return code and, for a failure, whether it was a
// sequence error. An OPENDS sent before OPENDSM gives "OPENDS 1 SEQERROR". With the variable unset
// or empty nothing is written.
void Trace(const std::string& name, uint16_t rc, uint16_t condition)
{
    const char* path = std::getenv("KESTROVA_TWAIN_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    Manager& m = TheManager();
    std::lock_guard<std::mutex> lock(m.traceMutex);
    // Opening and closing the file for each line puts every line in the file before the call
    // returns. A file that cannot be opened loses the line but does not change the answer to the
    // program.
    if (FILE* f = std::fopen(path, "a")) {
        if (rc == TWRC_FAILURE)
            std::fprintf(f, "%s %u %s\n", name.c_str(), rc,
                         condition == TWCC_SEQERROR ? "SEQERROR" : "FAILURE");
        else
            std::fprintf(f, "%s %u\n", name.c_str(), rc);
        std::fclose(f);
    }
}

// Builds the list once and keeps it while it has entries, which keeps m.open valid when the user
// selects again with a source open. An empty result is not remembered, so the next selection or
// open searches again and can find a scanner connected meanwhile.
void LoadSources(Manager& m)
{
    if (!m.sources.empty())
        return;
    m.sources = MakeFileSources(std::getenv("KESTROVA_TWAIN_FILES"));
    for (auto& s : MakeSaneSources())
        m.sources.push_back(std::move(s));
    // Ids follow list order from 1, file sources first: with two file sources the first SANE
    // device gets 3. They hold until the list is cleared and built anew.
    TW_UINT32 id = 1;
    for (auto& s : m.sources)
        s->identity.Id = id++;
}

bool NameMatches(const TwainSource& s, const std::string& wanted)
{
    if (wanted == s.identity.ProductName)
        return true;
    // A SANE device also answers to its device name, written in brackets after the model.
    const std::string name = s.identity.ProductName;
    // The last " (" is taken, so a model name may hold brackets of its own. For "Model (dev:1)"
    // open is 5 and the size 13, so the compare covers 5 characters from index 7, "dev:1". The
    // size test turns down empty brackets.
    const size_t open = name.rfind(" (");
    return open != std::string::npos && name.size() > open + 3 &&
           name.compare(open + 2, name.size() - open - 3, wanted) == 0;
}

// With no source to choose from the selection still answers the user: a press of the scan
// button that shows nothing looks like a program that did not hear it.
void TellNoSources()
{
    // A message box needs a full QApplication. In a program with only a core application, or none,
    // the cast gives null and the selection fails without a window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QMessageBox box(QMessageBox::Information, "Select Source",
                    "No scanner was found.\n\nConnect a scanner and switch it on, then try "
                    "again.",
                    QMessageBox::Close);
    box.exec();
}

// The user's choice: the scripted answer, else a list dialog. -1: cancelled.
int ChooseSource(Manager& m)
{
    // A variable that is set, even to nothing, replaces the dialog. The first source that matches
    // wins, and a name that matches none counts as cancelled.
    if (const char* scripted = std::getenv("KESTROVA_TWAIN_SELECT")) {
        const std::string wanted = scripted;
        if (wanted == "cancel")
            return -1;
        for (size_t i = 0; i < m.sources.size(); ++i)
            if (NameMatches(*m.sources[i], wanted))
                return static_cast<int>(i);
        return -1;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        m.sources.empty())
        return -1;
    QDialog dialog;
    dialog.setWindowTitle("Select Source");
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    // Rows are added in the order of m.sources, so the row returned below is directly an index
    // into it. Sorting the list widget would break that.
    for (auto& s : m.sources)
        list->addItem(QString::fromUtf8(s->identity.ProductName));
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("Select");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return -1;
    return list->currentRow();
}

// Finds the source behind an identity the program hands back. Id and name must both match, because
// an Id is only a position and can belong to another source after the list is rebuilt. The compare
// stops at 34 characters, so a name without a terminator is not read further.
TwainSource* FindSource(Manager& m, const TW_IDENTITY* id)
{
    if (id == nullptr)
        return nullptr;
    for (auto& s : m.sources)
        if (s->identity.Id == id->Id && std::strncmp(s->identity.ProductName, id->ProductName, 34) == 0)
            return s.get();
    return nullptr;
}

// Refuses a call that the current state does not allow. The state stays as it was, so the program
// can go on from there.
uint16_t Sequence(Manager& m)
{
    m.condition = TWCC_SEQERROR;
    return TWRC_FAILURE;
}

uint16_t Fail(Manager& m, uint16_t condition)
{
    m.condition = condition;
    return TWRC_FAILURE;
}

// Answers the control triplets in two steps. Opening, closing and selecting are handled first,
// whatever dest says; everything after that needs dest to name the open source. The state moves
// only once a step has succeeded, except in ENABLEDS, which takes its move back on failure.
uint16_t Control(Manager& m, TW_IDENTITY* dest, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_PARENT:
        if (msg == MSG_OPENDSM) {
            if (m.state != 2)
                return Sequence(m);
            if (data == nullptr)
                return Fail(m, TWCC_BADVALUE);
            m.parent = *static_cast<TwainParent*>(data);
            m.state = 3;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            // A source that is still open keeps the state at 4 or above, so it must be closed
            // before the manager can be.
            if (m.state != 3)
                return Sequence(m);
            m.state = 2;
            m.parent = TwainParent{};
            return TWRC_SUCCESS;
        }
        return Fail(m, TWCC_BADPROTOCOL);
    case DAT_IDENTITY:
        if (msg == MSG_USERSELECT) {
            if (m.state < 3)
                return Sequence(m);
            if (data == nullptr)
                return Fail(m, TWCC_BADVALUE);
            LoadSources(m);
            // A scripted selection with no sources skips the message box and ends as a cancel in
            // ChooseSource, so an unattended run does not wait for a button.
            if (m.sources.empty() && std::getenv("KESTROVA_TWAIN_SELECT") == nullptr) {
                TellNoSources();
                return Fail(m, TWCC_NODS);
            }
            const int chosen = ChooseSource(m);
            // A cancel is no failure: the condition and the program's identity stay untouched.
            if (chosen < 0)
                return TWRC_CANCEL;
            *static_cast<TW_IDENTITY*>(data) = m.sources[static_cast<size_t>(chosen)]->identity;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS) {
            if (m.state != 3)
                return Sequence(m);
            LoadSources(m);
            TwainSource* s = FindSource(m, static_cast<TW_IDENTITY*>(data));
            if (s == nullptr)
                return Fail(m, TWCC_NODS);
            uint16_t cc = TWCC_SUCCESS;
            // A source that fails without giving a reason is reported as TWCC_OPERATIONERROR,
            // since a failure with TWCC_SUCCESS would tell the program nothing.
            if (!s->Open(&cc))
                return Fail(m, cc ? cc : TWCC_OPERATIONERROR);
            m.open = s;
            m.state = 4;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS) {
            if (m.state != 4 || m.open == nullptr)
                return Sequence(m);
            m.open->Close();
            m.open = nullptr;
            m.state = 3;
            return TWRC_SUCCESS;
        }
        return Fail(m, TWCC_BADPROTOCOL);
    default:
        break;
    }

    // The rest is addressed to the open source.
    if (m.open == nullptr || FindSource(m, dest) != m.open)
        return m.state < 4 ? Sequence(m) : Fail(m, TWCC_NODS);
    TwainSource& s = *m.open;
    uint16_t cc = TWCC_SUCCESS;
    switch (dat) {
    case DAT_STATUS: {
        if (data == nullptr)
            return Fail(m, TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = m.condition;
        status->Reserved = 0;
        // Reading uses the condition up: a second DAT_STATUS straight after reports TWCC_SUCCESS.
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    case DAT_CAPABILITY: {
        if (data == nullptr)
            return Fail(m, TWCC_BADVALUE);
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        uint16_t rc;
        if (msg == MSG_SET) {
            // Settings may change only before the source is enabled; reading them is allowed from
            // 4 to 7.
            if (m.state != 4)
                return Sequence(m);
            rc = s.SetCapability(*cap, &cc);
        } else if (msg == MSG_GET || msg == MSG_GETCURRENT) {
            if (m.state < 4)
                return Sequence(m);
            rc = s.GetCapability(msg, *cap, &cc);
        } else {
            return Fail(m, TWCC_BADPROTOCOL);
        }
        if (rc == TWRC_FAILURE)
            m.condition = cc;
        return rc;
    }
    case DAT_USERINTERFACE:
        if (msg == MSG_ENABLEDS) {
            if (m.state != 4 || data == nullptr)
                return data == nullptr ? Fail(m, TWCC_BADVALUE) : Sequence(m);
            // The callback carries its own copy of the parent, so it does not depend on the
            // manager's field, which CLOSEDSM resets. A parent without a post function simply gets
            // no messages.
            const TwainParent parent = m.parent;
            auto post = [parent](TW_UINT16 message) {
                if (parent.post != nullptr)
                    parent.post(parent.window, WM_TWAIN_SOURCE, message, 0);
            };
            // The state goes to 5 before Enable runs, because a source message handled while
            // Enable is still at work would otherwise be refused as out of sequence.
            m.state = 5;
            if (!s.Enable(*static_cast<TW_USERINTERFACE*>(data), post, &cc)) {
                m.state = 4;
                return Fail(m, cc ? cc : TWCC_OPERATIONERROR);
            }
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            // From 6 or 7 the program must first finish with ENDXFER or RESET, which lead back to
            // 5.
            if (m.state != 5)
                return Sequence(m);
            s.Disable();
            m.state = 4;
            return TWRC_SUCCESS;
        }
        return Fail(m, TWCC_BADPROTOCOL);
    case DAT_EVENT: {
        if (msg != MSG_PROCESSEVENT || data == nullptr)
            return Fail(m, TWCC_BADPROTOCOL);
        if (m.state < 5)
            return Sequence(m);
        auto* event = static_cast<TW_EVENT*>(data);
        // Set before the early returns, so a message that is foreign or stale leaves MSG_NULL and
        // not a value from an earlier call.
        event->TWMessage = MSG_NULL;
        const auto* message = static_cast<const TwainWindowMessage*>(event->pEvent);
        // TWRC_NOTDSEVENT tells the program to handle the message itself; TWRC_DSEVENT tells it
        // the message has been dealt with.
        if (message == nullptr || message->message != WM_TWAIN_SOURCE)
            return TWRC_NOTDSEVENT;
        const auto sourceMessage = static_cast<TW_UINT16>(message->wParam);
        // A message posted before the source was disabled or its images reset is stale.
        if (m.state != 5)
            return TWRC_DSEVENT;
        if (sourceMessage == MSG_XFERREADY) {
            // The move to 6 happens here, when the program receives the message, not when the
            // source posts it. With no images left the message is swallowed and the state stays 5.
            if (!s.HasImages())
                return TWRC_DSEVENT;
            m.state = 6;
        }
        event->TWMessage = sourceMessage;
        return TWRC_DSEVENT;
    }
    case DAT_SETUPMEMXFER: {
        if (msg != MSG_GET || data == nullptr)
            return Fail(m, TWCC_BADPROTOCOL);
        if (m.state < 4 || m.state > 6)
            return Sequence(m);
        const uint16_t rc = s.SetupMemory(*static_cast<TW_SETUPMEMXFER*>(data), &cc);
        if (rc == TWRC_FAILURE)
            m.condition = cc;
        return rc;
    }
    case DAT_PENDINGXFERS: {
        if (data == nullptr)
            return Fail(m, TWCC_BADVALUE);
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg == MSG_ENDXFER) {
            // In 6 this skips an image that was never started, in 7 it ends the one in transfer.
            if (m.state != 6 && m.state != 7)
                return Sequence(m);
            const int left = s.EndTransfer();
            pending->Count = static_cast<TW_UINT16>(left);
            pending->EOJ = 0;
            // With 2 images left the program gets Count 2 and state 6 and may read on at once.
            // With 0 the state drops to 5 before AnnounceNext, since a new XFERREADY is accepted
            // only in 5.
            m.state = left > 0 ? 6 : 5;
            if (left == 0)
                s.AnnounceNext();
            return TWRC_SUCCESS;
        }
        if (msg == MSG_RESET) {
            if (m.state != 6)
                return Sequence(m);
            s.Reset();
            pending->Count = 0;
            pending->EOJ = 0;
            m.state = 5;
            s.AnnounceNext();
            return TWRC_SUCCESS;
        }
        return Fail(m, TWCC_BADPROTOCOL);
    }
    default:
        return Fail(m, TWCC_BADPROTOCOL);
    }
}

// Answers the image triplets, all of them MSG_GET and addressed to the open source. Only reading a
// strip moves the state.
uint16_t Image(Manager& m, TW_IDENTITY* dest, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (m.open == nullptr || FindSource(m, dest) != m.open)
        return m.state < 4 ? Sequence(m) : Fail(m, TWCC_NODS);
    if (msg != MSG_GET || data == nullptr)
        return Fail(m, TWCC_BADPROTOCOL);
    TwainSource& s = *m.open;
    uint16_t cc = TWCC_SUCCESS;
    uint16_t rc;
    switch (dat) {
    case DAT_IMAGEINFO:
        if (m.state != 6 && m.state != 7)
            return Sequence(m);
        rc = s.ImageInfo(*static_cast<TW_IMAGEINFO*>(data), &cc);
        break;
    case DAT_IMAGELAYOUT:
        if (m.state < 4 || m.state > 6)
            return Sequence(m);
        rc = s.ImageLayout(*static_cast<TW_IMAGELAYOUT*>(data), &cc);
        break;
    case DAT_IMAGEMEMXFER:
        if (m.state != 6 && m.state != 7)
            return Sequence(m);
        rc = s.ReadStrip(*static_cast<TW_IMAGEMEMXFER*>(data), &cc);
        // The first strip moves 6 to 7 and later ones stay there. Even after TWRC_XFERDONE or
        // TWRC_CANCEL the state remains 7 until ENDXFER. A failed read leaves the state alone.
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE || rc == TWRC_CANCEL)
            m.state = 7;
        break;
    default:
        return Fail(m, TWCC_BADPROTOCOL);
    }
    if (rc == TWRC_FAILURE)
        m.condition = cc;
    return rc;
}

} // namespace

// Each call passes through here: it is sent on by data group, then traced with its result. The
// default visibility keeps the symbol exported, so a program can look it up by its plain C name. A
// null origin is refused before anything is traced.
extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
          TW_MEMREF data)
{
    Manager& m = TheManager();
    if (origin == nullptr)
        return Fail(m, TWCC_BADVALUE);
    uint16_t rc;
    if (dg == DG_CONTROL)
        rc = Control(m, dest, dat, msg, data);
    else if (dg == DG_IMAGE)
        rc = Image(m, dest, dat, msg, data);
    else
        rc = Fail(m, TWCC_BADPROTOCOL);
    // Event passing runs for every window message; only its refusals are worth a line.
    if (dat != DAT_EVENT || rc == TWRC_FAILURE)
        Trace(MessageName(dg, dat, msg, data), rc, m.condition);
    // Control has already required state 3, so no source is open when the list is destroyed. The
    // next selection or open searches for devices afresh.
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM && rc == TWRC_SUCCESS) {
        m.sources.clear();
        m.open = nullptr;
    }
    return rc;
}
