// The current document's owner.
#include "app/DocumentSlot.h"

#include "app/panels/MarginKind.h"
#include "common/Strings.h"
#include "layout/UtilDocument.h"

DocumentSlot::~DocumentSlot()
{
    Reset();
}

void DocumentSlot::Set(UtilDocument* document)
{
    // Setting the document already held must change nothing; without this test it would be
    // destroyed while the slot still pointed at it.
    if (document == document_)
        return;
    UtilDocument* old = document_;
    // The slot takes the new pointer first, so code run by Destroy never finds the old one here.
    document_ = document;
    if (old) {
        old->Destroy();
        delete old;
    }
}

int DocumentSlot::HasPrintMatchingPhoto() const
{
    return document_ ? document_->HasPrintMatchingPhoto() : 0;
}

int DocumentSlot::GetLayoutMargins(LayoutMarginInfo* out) const
{
    LayoutHeader header;
    if (document_ == nullptr || out == nullptr || !document_->GetLayoutHeader(&header))
        return 0;
    *out = MarginInfoOf(header);
    return 1;
}
