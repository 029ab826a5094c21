// The current layout document: one owner that runs the document's destroy operation before it
// deletes it, and answers the questions the panels ask about it.
#pragma once

class UtilDocument;
struct LayoutMarginInfo;

class DocumentSlot
{
  public:
    DocumentSlot() = default;
    ~DocumentSlot();
    DocumentSlot(const DocumentSlot&) = delete;
    DocumentSlot& operator=(const DocumentSlot&) = delete;

    UtilDocument* Get() const { return document_; }
    explicit operator bool() const { return document_ != nullptr; }
    // Takes `document` (may be null), destroying the one held before.
    void Set(UtilDocument* document);
    // Destroys and deletes the document held; the slot is empty afterwards.
    void Reset() { Set(nullptr); }

    // 1 when a photo of the document carries the camera's print-matching data; 0 without one.
    int HasPrintMatchingPhoto() const;
    // The layout header's paper name and page margins; 0 (and `out` untouched) without one.
    int GetLayoutMargins(LayoutMarginInfo* out) const;

  private:
    UtilDocument* document_ = nullptr;
};
