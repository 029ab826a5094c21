// The current document's owner.
#include "app/DocumentSlot.h"

#include "layout/UtilDocument.h"

DocumentSlot::~DocumentSlot()
{
    Reset();
}

void DocumentSlot::Set(UtilDocument* document)
{
    if (document == document_)
        return;
    UtilDocument* old = document_;
    document_ = document;
    if (old) {
        old->Destroy();
        delete old;
    }
}
