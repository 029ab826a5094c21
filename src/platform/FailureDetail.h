// Why an operation failed, in words a user or a script can act on (which folder, what the
// system answered), for failures whose result code cannot say it. A failing step notes its
// reason; a piece of work that wants to report it (a print job) collects the first reason noted
// on its thread, and on the helper threads that share its collector, while the collector lives.
#pragma once

#include <mutex>
#include <string>

class FailureDetail
{
  public:
    // Collects what the calling thread notes from now on; the previous collector of the thread
    // comes back when this one goes.
    FailureDetail();
    ~FailureDetail();
    FailureDetail(const FailureDetail&) = delete;
    FailureDetail& operator=(const FailureDetail&) = delete;

    // Keeps the reason when it is the first one noted into the calling thread's collector;
    // nothing happens without a collector.
    static void Note(const std::string& reason);
    // The calling thread's collector, null when it has none.
    static FailureDetail* Current();

    // The first reason noted, empty when none was.
    std::string Reason() const;

    // Lets a helper thread note into a collector (null: none) while it lives.
    class Share
    {
      public:
        explicit Share(FailureDetail* detail);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

      private:
        FailureDetail* outer_;
    };

  private:
    mutable std::mutex mutex_;
    std::string reason_;
    FailureDetail* outer_;
};
