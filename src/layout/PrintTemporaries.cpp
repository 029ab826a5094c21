// The ledger of one print job's temporaries (see PrintTemporaries.h).
#include "layout/PrintTemporaries.h"

#include <filesystem>

namespace
{
thread_local PrintTemporaryLedger* t_ledger = nullptr;
}

PrintTemporaryLedger::PrintTemporaryLedger() : outer_(t_ledger)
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
}

PrintTemporaryLedger* PrintTemporaryLedger::Current()
{
    return t_ledger;
}

PrintTemporaryLedger::Share::Share(PrintTemporaryLedger* ledger) : outer_(t_ledger)
{
    t_ledger = ledger;
}

PrintTemporaryLedger::Share::~Share()
{
    t_ledger = outer_;
}

void PrintTemporaryLedger::RemoveAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    for (const std::string& p : paths_)
        std::filesystem::remove(p, ec);
    paths_.clear();
}
