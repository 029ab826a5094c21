// The per-thread collector of failure reasons (see FailureDetail.h).
#include "platform/FailureDetail.h"

namespace
{
// Top of a per-thread chain linked through outer_, so collectors and shares must end in reverse
// order, on the thread that made them.
thread_local FailureDetail* t_detail = nullptr;
}

FailureDetail::FailureDetail() : outer_(t_detail)
{
    t_detail = this;
}

FailureDetail::~FailureDetail()
{
    // A reason collected here is not handed on to the outer collector.
    t_detail = outer_;
}

void FailureDetail::Note(const std::string& reason)
{
    FailureDetail* d = t_detail;
    if (d == nullptr || reason.empty())
        return;
    // Helper threads may note at once; one lock covers both check and store.
    std::lock_guard<std::mutex> lock(d->mutex_);
    if (d->reason_.empty())
        d->reason_ = reason;
}

FailureDetail* FailureDetail::Current()
{
    return t_detail;
}

std::string FailureDetail::Reason() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reason_;
}

FailureDetail::Share::Share(FailureDetail* detail) : outer_(t_detail)
{
    // Not owned: `detail` must outlive this Share.
    t_detail = detail;
}

FailureDetail::Share::~Share()
{
    t_detail = outer_;
}
