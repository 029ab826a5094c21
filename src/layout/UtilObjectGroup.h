// The group object: an ordered list of child objects that it owns.
#pragma once

#include "layout/UtilObject.h"

class UtilObjectGroup : public UtilObject
{
  public:
    explicit UtilObjectGroup(int type = OBJ_GROUP) : UtilObject(type) {}
    ~UtilObjectGroup() override;
    UtilObject* GetFirstChild() const { return first_; }
    UtilObject* GetChild(int n) const;
    void AppendChild(UtilObject* child);
    int CountChildren() const;
    UtilObject* GetLastChild() const;
    // Deletes every child.
    void DeleteChildren();

  protected:
    UtilObject* first_ = nullptr;
};
