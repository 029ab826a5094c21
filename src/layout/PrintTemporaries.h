// The print temporaries ("*.rgb" in Temps) one print job makes: a ledger the job's worker holds
// while it prints, so that at its end the job removes its own leftovers and never another
// job's files.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FailureDetail.h"

class PrintTemporaryLedger
{
  public:
    // The calling thread's temporaries are noted here while the ledger lives.
    PrintTemporaryLedger();
    ~PrintTemporaryLedger();
    PrintTemporaryLedger(const PrintTemporaryLedger&) = delete;
    PrintTemporaryLedger& operator=(const PrintTemporaryLedger&) = delete;

    // Notes a temporary file made on this thread; nothing without a ledger.
    static void Note(const std::string& path);
    // Tests: called with each temporary noted, right after it was made and before anything is
    // written into it (null: none).
    static void SetNoteHook(std::function<void(const std::string& path)> hook);
    // The calling thread's ledger, null when it has none.
    static PrintTemporaryLedger* Current();

    // Lets a helper thread of the job note its temporaries in the job's ledger, and the
    // reasons of its failures in the job's FailureDetail, while it lives.
    class Share
    {
      public:
        explicit Share(PrintTemporaryLedger* ledger);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

      private:
        PrintTemporaryLedger* outer_;
        FailureDetail::Share detail_;
    };
    // Removes the noted files that are still there (a link at a noted name goes itself).
    void RemoveAll();
    const std::vector<std::string>& Paths() const { return paths_; }

  private:
    std::mutex mutex_; // helpers of the job note at the same time
    std::vector<std::string> paths_;
    PrintTemporaryLedger* outer_;
    FailureDetail* detail_; // the job thread's, when it has one
};
