// The ledger of one print job's temporaries (see PrintTemporaries.h).
#include "layout/PrintTemporaries.h"

#include "platform/FileSystem.h"

namespace
{
// Held per thread, so jobs printing on different threads keep separate ledgers; null until a
// ledger or a Share is made on the thread.
thread_local PrintTemporaryLedger* t_ledger = nullptr;

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_noteHook;
} // namespace

// The previous ledger is kept in outer_ and put back by the destructor, so nested ledgers must end
// in reverse order, on the thread that made them.
PrintTemporaryLedger::PrintTemporaryLedger() : outer_(t_ledger), detail_(FailureDetail::Current())
{
    t_ledger = this;
}

PrintTemporaryLedger::~PrintTemporaryLedger()
{
    t_ledger = outer_;
}

void PrintTemporaryLedger::Note(const std::string& path)
{
    if (t_ledger != nullptr && !path.empty()) {
        std::lock_guard<std::mutex> lock(t_ledger->mutex_);
        t_ledger->paths_.push_back(path);
    }
    // The hook is copied under the lock and called after it is released, so a hook that calls
    // SetNoteHook does not deadlock.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_noteHook;
    }
    if (hook)
        hook(path);
}

void PrintTemporaryLedger::SetNoteHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_noteHook = std::move(hook);
}

PrintTemporaryLedger* PrintTemporaryLedger::Current()
{
    return t_ledger;
}

PrintTemporaryLedger::Share::Share(PrintTemporaryLedger* ledger)
    : outer_(t_ledger), detail_(ledger != nullptr ? ledger->detail_ : FailureDetail::Current())
{
    // A null ledger is allowed: notes on this thread then go to no ledger until the Share ends.
    t_ledger = ledger;
}

PrintTemporaryLedger::Share::~Share()
{
    t_ledger = outer_;
}

void PrintTemporaryLedger::RemoveAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& p : paths_)
        FsRemoveFile(p.c_str());
    paths_.clear();
}
