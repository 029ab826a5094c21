// Print-time photo correction: which correction a photo gets on the current printer, the
// colour-matching setup from a photo's metadata, and the automatic correction run on the rows
// of a picture as they are printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/UtilFilter.h"
#include "imaging/ColorMatchSetup.h"
#include "imaging/PhotoCorrection.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/UtilImageFile.h"

// The print job's correction words: printer class, correction mode (0 none, 1 the program,
// 2 the driver), document-correction flag, correction-allowed flag.
struct PrintCorrectionRecord {
    int printerClass = 0;
    int mode = 0;
    int documentCorrection = 0;
    int allowed = 0;
};

// Clamps value into [low, high] and returns the old value; 0 and no change when high < low.
int ClampCorrectionValue(int* value, int low, int high);
// Lines of one analysis band: 1,920,000 / (3 x width).
int CorrectionBandLines(int width);
// Decides the photo's correction on the printer. The record is the caller's own copy for this
// picture: its document-correction flag may be cleared here.
void MergeCorrectSettings(PhotoCorrection* correction, PrintCorrectionRecord* record);
// The colour matching of a photo: the camera's print-matching gammas and matrix when its
// metadata carries them, else sRGB; rows come out in the given layout.
void ColorSetupFromPhotoInfo(ColorMatchSetup* setup, const PhotoMetadata& meta, int layout);
// True when all five correction values are 0.
bool IsCorrectionNone(const PhotoCorrection& correction);

class UtilImageCorrect
{
  public:
    UtilImageCorrect();
    ~UtilImageCorrect();
    UtilImageCorrect(const UtilImageCorrect&) = delete;
    UtilImageCorrect& operator=(const UtilImageCorrect&) = delete;
    // Analyses the opened file band by band and opens the filter pass; lookahead receives the
    // rows the pass holds back. A photo without correction, or whose analysis fails, prints
    // uncorrected (0, lookahead 0).
    int Analyze(UtilImageFile* file, const PhotoCorrection& correction,
                const PrintCorrectionRecord& record, int colorConversion,
                const ColorMatchSetup* setup, const PhotoMetadata* meta, int* lookahead);
    // The same analysis fed with the picture's rows by whoever makes them (the pass that
    // reduces, turns or noise-reduces the picture), so the picture is not read again for it.
    // BeginRows: false when the photo needs no analysis or it cannot start here (Analyze then
    // decides as it would). AddRows takes rows top-down, in order. FinishRows: false unless
    // exactly the picture's rows came; otherwise the result and lookahead of Analyze.
    bool BeginRows(int32_t width, int32_t height, const PhotoCorrection& correction);
    void AddRows(const uint8_t* rows, int32_t count);
    bool FinishRows(const PhotoCorrection& correction, const PrintCorrectionRecord& record,
                    const PhotoMetadata* meta, int* lookahead);
    // Corrects packed RGB rows; without a filter, or when the filter refuses the band, the
    // source rows are copied through so no stale rows are printed.
    int ApplyLines(uint8_t* dst, const uint8_t* src, int dstLines, int srcLines);
    void End();
    bool HasFilter() const { return filter_ != nullptr; }
    // True when ApplyLines would only copy its source rows through: no filter, no row held.
    bool PassesThrough() const { return filter_ == nullptr && carry_.empty(); }

  private:
    // Band buffer and analysis filter for a picture of these sides; 0, ERR_NOMEMORY.
    int OpenAnalysis(int32_t width, int32_t height);
    void AnalyseBand(const uint8_t* rows, int32_t lines);
    // After the last band: the plan of the correction and the filter pass opened.
    int CloseAnalysis(bool analysed, int32_t width, int32_t height,
                      const PhotoCorrection& correction, const PrintCorrectionRecord& record,
                      const PhotoMetadata* meta, int* lookahead);

    std::unique_ptr<UtilFilter> filter_;
    // While rows are analysed: the band being gathered and where the picture stands.
    std::unique_ptr<uint8_t[]> band_;
    int32_t bandLines_ = 0, bandFill_ = 0, rowsIn_ = 0, width_ = 0, height_ = 0;
    bool analysing_ = false, analysed_ = false;
    UCImageDesc desc_;
    int lookahead_ = 0;
    int bytesPerLine_ = 0;
    std::vector<uint8_t> carry_; // source rows read but not yet output
};
