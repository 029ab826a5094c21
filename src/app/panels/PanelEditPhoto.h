// The edit-photo panel: the photo list as a grid with a selected photo, copies per photo and
// for all photos, the photo information with a large preview and the voice memo, and the
// correction dialog with its corrected, turned preview. The total of copies gates Next.
#pragma once

#include <array>
#include <memory>

#include "app/panels/PanelSelectPhoto.h"
#include "common/DibImage.h"
#include "common/DibSurface.h"
#include "common/UtilSound.h"

constexpr int UI_EDIT_SET_ALL = 1900;
constexpr int UI_EDIT_CORRECTION = 3502;
constexpr int UI_EDIT_INFORMATION = 3503;
constexpr int UI_EDIT_VOICE = 3504;
constexpr int UI_EDIT_TOTAL = 24;
constexpr int UI_EDIT_MATCHING_MARK = 270;
constexpr int UI_FRAME_NUMBER = 210;
constexpr int UI_FRAME_COPIES = 211;
constexpr int UI_PANEL_SET_ALL = 11;
constexpr int UI_SET_ALL_COUNT = 292;
constexpr int UI_PANEL_CORRECTION = 24;
constexpr int UI_INFO_NEXT = 1200;
constexpr int UI_INFO_PREVIOUS = 1201;
constexpr int UI_INFO_VOICE = 1202;
constexpr int UI_INFO_CLOSE = 1203;
constexpr int UI_CORR_PHOTO_NUMBER = 25;
constexpr int UI_CORR_NEXT = 101;
constexpr int UI_CORR_PREVIOUS = 102;
constexpr int UI_CORR_APPLY = 3401;
constexpr int UI_CORR_APPLY_ALL = 3402;
constexpr int UI_CORR_VOICE = 3414;
constexpr int UI_CORR_VOICE2 = 3416;
constexpr int UI_CORR_CLOSE = 3400;

constexpr RECT kInfoPreviewRect{173, 53, 613, 493};
constexpr RECT kCorrectionPreviewRect{15, 48, 455, 488};

enum EditMode { EDIT_GRID = 0, EDIT_SET_ALL = 1, EDIT_INFORMATION = 2, EDIT_CORRECTION = 3 };

class PanelEditPhoto : public PanelSelectPhoto
{
  public:
    PanelEditPhoto(PanelContext& context, const PanelRequest& request);
    ~PanelEditPhoto() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    void UpdateNavButtons() override;
    void ScrollPage(int code) override;
    void ScrollByWheel(int delta) override;
    void ScrollToPosition(int button) override;

    virtual void RefreshCorrectionDialog();
    virtual void PaintCorrectionDialog(DibSurface* canvas);
    virtual void PaintPhotoInfo(DibSurface* canvas);
    virtual void ShowSetAllCount();
    virtual int LoadCorrectionDialog(PhotoRecord* copy);
    virtual void ReadCorrectionDialog(PhotoRecord* copy, int control);
    virtual void SetAllCopies(int count);
    virtual int PlayVoiceMemo(const char* photoPath);
    virtual void ShowPhotoInfoDialog();
    virtual void StoreCorrection(const PhotoRecord& copy, int index);
    virtual int DrawPhotoPreview(const PhotoRecord& photo, const RECT& rect);
    virtual void ShowNumberAndCopies(int redrawNumber, int redrawCopies);
    virtual void UpdateTotalCopies(int redraw);

    int Mode() const { return mode; }
    int Selected() const { return selected; }
    int EditIndex() const { return editIndex; }
    int SetAllCount() const { return setAllCount; }
    const PhotoRecord& EditCopy() const { return editCopy; }
    bool FitPreview() const { return fitPreview; }
    POINT Pan() const { return pan; }
    const DibSurface& PreviewSurface() const { return previewSurface; }
    const DibImage& PreviewPicture() const { return previewPicture; }
    int FramePanel() const { return framePanel; }
    bool HasCheckMark() const { return checkMark.pixels != nullptr; }
    // The ui.def text of the voice memo played last (tests).
    const std::string& LastMemo() const { return lastMemo; }

  protected:
    void PaintEditGrid(DibSurface* canvas);
    void SelectCell(int cell);
    // Moves the page to `target`, freeing the pictures of row `freeRow`'s page (-1: all), and
    // keeps the selection in its cell.
    void MoveToRow(int target, int freeRow);
    // Shows photo n, scrolling as little as possible, and moves the selection frame.
    void SelectPhoto(int n);
    void PlaceFrame(bool push);
    void ShowCopiesLabels(int redraw);
    void ShowMatchingMark(int redraw);
    void ChangeCopies(int delta);
    void OpenCorrection();
    void CloseCorrection();
    void CloseDialog(int uiPanel);
    void MoveCorrectionPhoto(int step);
    int ReadPreviewPicture();
    void WriteCorrectionControls();
    void ReadCorrectionControlsFromUi();
    void UpdatePanButtons();
    void FreePreview();
    bool PhotoHasPrintMatching(const char* path) const;

    int mode = EDIT_GRID;
    int selected = 0;
    int selectedCell = 0;
    int framePanel = 25;
    int setAllCount = 1;
    int editIndex = 0;
    PhotoRecord editCopy{};
    int hasPrintMatching = 0;
    bool fitPreview = true;
    DibImage previewPicture{};
    SIZE previewSize{};
    SIZE fullSize{};
    POINT pan{-1, -1};
    DibSurface previewSurface{};
    DibImage checkMark{};
    SIZE checkMarkSize{};
    std::unique_ptr<UtilSound> sound;
    std::unique_ptr<std::array<int32_t, 6>> savedStepStates;
    int kindCheckBits = 0;
    CorrectionControls controls;
    std::string lastMemo;
};
