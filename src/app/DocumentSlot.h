// The current layout document: one owner that runs the document's destroy operation before it
// deletes it.
#pragma once

class UtilDocument;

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

  private:
    UtilDocument* document_ = nullptr;
};
