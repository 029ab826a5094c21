// The group: the list of child objects it owns.
#include "layout/UtilObjectGroup.h"

// The children are chained through their own links and only the head is kept here, so counting and
// appending walk the whole list. Deleting the group deletes them, so an appended child must come
// from new and be in no other list.
UtilObjectGroup::~UtilObjectGroup()
{
    DeleteChildren();
}

void UtilObjectGroup::DeleteChildren()
{
    UtilObject* o = first_;
    while (o != nullptr) {
        // Read first, because the link goes with the deleted child.
        UtilObject* next = o->GetNext();
        delete o;
        o = next;
    }
    first_ = nullptr;
}

UtilObject* UtilObjectGroup::GetChild(int n) const
{
    UtilObject* o = first_;
    for (int i = 1; o != nullptr && i < n; ++i)
        o = o->GetNext();
    // Numbering starts at 1; for 0 or less the loop never runs and would leave the first child.
    return n >= 1 ? o : nullptr;
}

void UtilObjectGroup::AppendChild(UtilObject* child)
{
    if (child == nullptr)
        return;
    UtilObject* last = GetLastChild();
    child->SetParent(this);
    child->SetNext(nullptr);
    child->SetPrev(last);
    if (last == nullptr)
        first_ = child;
    else
        last->SetNext(child);
}

int UtilObjectGroup::CountChildren() const
{
    int n = 0;
    for (UtilObject* o = first_; o != nullptr; o = o->GetNext())
        ++n;
    return n;
}

UtilObject* UtilObjectGroup::GetLastChild() const
{
    UtilObject* o = first_;
    while (o != nullptr && o->GetNext() != nullptr)
        o = o->GetNext();
    return o;
}
