// Print-time photo correction: the printer-dependent merge, the correction plan adjusted by
// the photo's settings or the camera's print-matching values, and the banded filter run.
#include "imaging/PrintCorrection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/Result.h"
#include "filters/UCF_CLV.h"
#include "filters/UCF_CLVTypes.h"

// Decides which correction a photo gets, has a CLV filter analyse its rows, adjusts the resulting
// block and filters the rows as they are printed. The rows come either from the file through
// Analyze or from a caller through BeginRows, AddRows and FinishRows; both ways share
// OpenAnalysis, AnalyseBand and CloseAnalysis. The filter carries the state from analysis to
// printing: ApplyLines uses it while it exists and copies rows once it is gone. The merge of
// settings and the colour setup stand apart and only fill the caller's structures.
int ClampCorrectionValue(int* value, int low, int high)
{
    if (high < low)
        return 0;
    const int old = *value;
    *value = std::clamp(*value, low, high);
    return old;
}

int CorrectionBandLines(int width)
{
    // A width of 4000 gives 160 lines; a width above 640,000 gives 0, which OpenAnalysis reports
    // as ERR_NOMEMORY.
    return width > 0 ? 1920000 / (3 * width) : 0;
}

bool IsCorrectionNone(const PhotoCorrection& c)
{
    return c.kind == 0 && c.option == 0 && c.enhance == 0 && c.brightness == 0 && c.sceneMode == 0;
}

void MergeCorrectSettings(PhotoCorrection* c, PrintCorrectionRecord* r)
{
    const PhotoCorrection none{};
    // Without the document flag, class 0 loses kind and scene mode but keeps option, enhance and
    // brightness, class 2 loses everything, and class 1 keeps its correction only when allowed and
    // mode are both nonzero. Other classes pass unchanged.
    if (r->documentCorrection == 0) {
        if (r->printerClass == 0) {
            c->kind = 0;
            c->sceneMode = 0;
        } else if (r->printerClass == 2) {
            *c = none;
        } else if (r->printerClass == 1 && !(r->allowed != 0 && r->mode != 0)) {
            *c = none;
        }
        return;
    }
    // With the flag set, mode 2 needs only a nonzero allowed; otherwise just class 1 with mode 1
    // and allowed exactly 1 keeps the correction.
    if (r->mode == 2) {
        if (!r->allowed)
            *c = none;
    } else if (!(r->printerClass == 1 && r->mode == 1 && r->allowed == 1)) {
        *c = none;
    }
    // The flag is 0 after either path, and AdjustBySettings, given the same record, depends on
    // that for its tuning entry.
    r->documentCorrection = 0;
}

void ColorSetupFromPhotoInfo(ColorMatchSetup* setup, const PhotoMetadata& meta, int layout)
{
    // Fields the choice does not name keep their working defaults (the output gamma above all).
    *setup = ColorMatchSetup{};
    setup->layout = layout;
    if (meta.hasPrintMatching) {
        setup->mode = COLOR_MODE_PRINTMATCHING;
        // The metadata holds its gammas in tenths: 22 becomes 2.2.
        setup->gamma = meta.gamma * 0.1;
        setup->gammaNegative = meta.gammaNegative * 0.1;
        std::memcpy(setup->sourceMatrix, meta.colourMatrix, sizeof(setup->sourceMatrix));
        setup->extendedRange = meta.extendedRange;
    } else {
        setup->mode = COLOR_MODE_SRGB;
        setup->gamma = 2.2;
        setup->extendedRange = 0;
    }
}

namespace
{
// The block returned lies inside `storage`, so it is valid only while the caller keeps that vector
// alive and unresized. Null when the filter gives no result.
UCCorrectionBlock* ReadBlock(UtilFilter* f, std::vector<uint8_t>* storage)
{
    storage->assign(sizeof(UCCorrectionBlock), 0);
    UCDataRef ref;
    ref.size = static_cast<int32_t>(storage->size());
    ref.data = storage->data();
    if (f->GetResult(&ref) != UC_OK)
        return nullptr;
    return reinterpret_cast<UCCorrectionBlock*>(storage->data());
}

int WriteBlock(UtilFilter* f, UCCorrectionBlock* b)
{
    UCDataRef ref;
    ref.size = sizeof(UCCorrectionBlock);
    ref.data = b;
    return f->SetResult(&ref);
}

void Recompute(UtilFilter* f, UCCorrectionBlock* b)
{
    // For a filter of another type the cast gives null and the block stays as it is.
    if (auto* clv = dynamic_cast<UCF_CLV*>(f->Filter()))
        clv->Recompute(b);
}

void AdjustBySettings(UCCorrectionBlock* b, const PhotoCorrection& c,
                      const PrintCorrectionRecord& r)
{
    if (c.enhance == 1) {
        b->contrast += 10;
        for (int i = 1; i <= 3; ++i)
            b->saturation[i] += 10;
        b->sharpAmount += 10;
    }
    static const int kSteps[5] = {-30, -15, 0, 15, 30};
    // A setting of -1 picks kSteps[1], which is -15; a value outside -2..2 adds nothing instead of
    // reading beyond the table.
    if (c.brightness >= -2 && c.brightness <= 2)
        b->brightness += kSteps[c.brightness + 2];
    // The clamps follow all the steps: a contrast of 120 with enhance on becomes 130, then 127.
    ClampCorrectionValue(&b->contrast, -128, 127);
    for (int i = 1; i <= 3; ++i)
        ClampCorrectionValue(&b->saturation[i], -128, 127);
    ClampCorrectionValue(&b->sharpAmount, -128, 127);
    ClampCorrectionValue(&b->brightness, -128, 127);
    if (r.documentCorrection == 0)
        b->tuning[30] = 122;
}

// Kinds 0 and 1 recompute the block and add the user's settings; kind 2 takes the scene and the
// offsets from the metadata and ignores those settings. Any other kind, or kind 2 without
// metadata, writes nothing and returns UC_OK, so the filter keeps the block it made itself.
int PlanCorrection(const PhotoCorrection& c, const PrintCorrectionRecord& r, UCCorrectionBlock* b,
                   UtilFilter* f, const PhotoMetadata* meta)
{
    if (c.kind == 0 || c.kind == 1) {
        if (c.kind == 0) {
            b->plan[1] = 0;
            b->editFlag = 1;
        } else if (c.sceneMode >= 0 && c.sceneMode <= 2) {
            // Scene modes 0 to 2 go in as 1 to 3, because 0 is the value kind 0 uses. Any other
            // mode leaves plan[1] and the edit flag as the filter gave them.
            b->plan[1] = c.sceneMode + 1;
            b->editFlag = 1;
        }
        Recompute(f, b);
        // The edit flag and the scene choice serve the recomputation only, so both are reset
        // before the block is written back.
        b->editFlag = 0;
        b->plan[1] = 255;
        AdjustBySettings(b, c, r);
        return WriteBlock(f, b);
    }
    if (c.kind == 2 && meta != nullptr) {
        b->plan[3] = 0;
        b->plan[1] = meta->sceneCode;
        b->editFlag = 1;
        b->plan[2] = meta->sceneStrength;
        // Scene code 255 brings its own values: the first goes to plan[9], the next five to
        // plan[4] to plan[8] and the last three to plan[10] to plan[12].
        if (meta->sceneCode == 255) {
            b->plan[9] = meta->customValues[0];
            for (int i = 0; i < 5; ++i)
                b->plan[4 + i] = meta->customValues[1 + i];
            for (int i = 0; i < 3; ++i)
                b->plan[10 + i] = meta->customValues[6 + i];
        }
        Recompute(f, b);
        b->editFlag = 0;
        b->plan[1] = 255;
        b->plan[10] = b->plan[11] = b->plan[12] = 255;
        const int* o = meta->printOffsets;
        // Sums in 64 bits, then clamped into the block's ranges.
        auto add = [](int32_t* v, int delta, int lo, int hi) {
            const int64_t s = int64_t(*v) + delta;
            *v = static_cast<int32_t>(std::clamp<int64_t>(s, lo, hi));
        };
        add(&b->blackLevel, o[0], -128, 127);
        add(&b->whiteCut, o[1], -128, 127);
        add(&b->contrast, o[2], -128, 127);
        add(&b->brightness, o[3], -128, 127);
        // Balance and tone offsets alternate from o[4] to o[9], so i = 1 takes o[6] and o[7]. The
        // other groups lie three together, and the two sharpening offsets sit between them at
        // o[13] and o[14].
        for (int i = 0; i < 3; ++i) {
            add(&b->balance[1 + i], o[4 + 2 * i], -128, 127);
            add(&b->tone[1 + i], o[5 + 2 * i], -128, 127);
            add(&b->saturation[1 + i], o[10 + i], -128, 127);
            add(&b->green[1 + i], o[15 + i], -128, 127);
            add(&b->sky[1 + i], o[18 + i], -128, 127);
            add(&b->skin[1 + i], o[21 + i], -128, 127);
        }
        add(&b->sharpAmount, o[13], -128, 127);
        add(&b->sharpThreshold, o[14], 0, 255);
        return WriteBlock(f, b);
    }
    return UC_OK;
}
} // namespace

UtilImageCorrect::UtilImageCorrect() = default;

UtilImageCorrect::~UtilImageCorrect()
{
    End();
}

// The caller sets bytesPerLine_ first, as it sizes the band and goes into the description. On
// failure neither the band nor the filter is left behind.
int UtilImageCorrect::OpenAnalysis(int32_t width, int32_t height)
{
    int n = CorrectionBandLines(width);
    // When memory is short the band shrinks by two lines a try, until one fits or no lines are
    // left.
    while (n > 0) {
        band_.reset(new (std::nothrow) uint8_t[size_t(n) * size_t(bytesPerLine_)]);
        if (band_)
            break;
        n -= 2;
    }
    if (n <= 0)
        return ERR_NOMEMORY;
    bandLines_ = std::min(n, height);
    // The description covers the whole picture although its pixels point at one band; AnalyseBand
    // and ApplyLines change lines, bottom and pixels in copies, so this one stays valid for every
    // band.
    desc_ = UCImageDesc();
    desc_.right = width;
    desc_.bottom = height;
    desc_.width = width;
    desc_.lines = height;
    desc_.bytesPerRow = bytesPerLine_;
    desc_.pixels = band_.get();
    desc_.kind = 1;
    desc_.format = UCPF_Rgb8;
    desc_.totalLines = height;
    UCCorrectionParams params{};
    filter_.reset(new (std::nothrow)
                      UtilFilter(&desc_, nullptr, UCFID_CLV, sizeof(params), &params));
    if (!filter_ || filter_->LastError() != UC_OK) {
        filter_.reset();
        band_.reset();
        return ERR_NOMEMORY;
    }
    return 0;
}

void UtilImageCorrect::AnalyseBand(const uint8_t* rows, int32_t lines)
{
    if (!analysed_)
        return;
    int remaining = 0;
    UCImageDesc b = desc_;
    b.lines = b.bottom = lines;
    // The analysis only reads the band.
    b.pixels = const_cast<uint8_t*>(rows);
    // One refused band ends the analysis, and the bands after it are passed over, so a caller of
    // AddRows can go on delivering rows without checking.
    if (filter_->AnalyseBand(&b, &remaining) != UC_OK)
        analysed_ = false;
}

int UtilImageCorrect::CloseAnalysis(bool analysed, int32_t width, int32_t height,
                                    const PhotoCorrection& correction,
                                    const PrintCorrectionRecord& record, const PhotoMetadata* meta,
                                    int* lookahead)
{
    // The analysis is closed even after a refused band, and a failure to close counts as a failed
    // analysis.
    if (filter_->EndAnalysis() != UC_OK)
        analysed = false;
    band_.reset();
    if (!analysed) {
        filter_.reset();
        return 0;
    }
    std::vector<uint8_t> storage;
    UCCorrectionBlock* block = ReadBlock(filter_.get(), &storage);
    if (block != nullptr) {
        UCResult planned;
        // Both sides must exceed 240: a picture of 240 x 3000 gets the plain plan, without the
        // user's settings or the metadata's offsets.
        if (width > 240 && height > 240) {
            planned = PlanCorrection(correction, record, block, filter_.get(), meta);
        } else {
            block->plan[1] = 0;
            block->editFlag = 1;
            planned = WriteBlock(filter_.get(), block);
        }
        // A plan the filter refused would print without the user's settings: print plain.
        if (planned != UC_OK) {
            filter_.reset();
            return 0;
        }
    }
    int overlap = 0, remaining = 0;
    if (filter_->BeginFilter(&overlap, &remaining) != UC_OK) {
        filter_.reset();
        return 0;
    }
    lookahead_ = std::max(overlap, 0);
    *lookahead = lookahead_;
    return 0;
}

int UtilImageCorrect::Analyze(UtilImageFile* file, const PhotoCorrection& correction,
                              const PrintCorrectionRecord& record, int colorConversion,
                              const ColorMatchSetup* setup, const PhotoMetadata* meta,
                              int* lookahead)
{
    // Drops the filter and the carried rows of an earlier picture, so one object can serve several
    // in turn.
    End();
    *lookahead = 0;
    ImageInfo info;
    int rc = file->GetInfo(&info);
    if (rc != 0)
        return rc;
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxImageSide ||
        info.height > kMaxImageSide)
        return ERR_BADFILE;
    // Set before the return for an uncorrected photo, because ApplyLines needs the row length to
    // copy rows without a filter.
    bytesPerLine_ = 3 * info.width;
    if (IsCorrectionNone(correction))
        return 0;
    if ((rc = OpenAnalysis(info.width, info.height)) != 0)
        return rc;
    if (colorConversion)
        file->SetColorCorrection(setup, 1);
    if (file->BeginRead() != 0) {
        filter_.reset();
        band_.reset();
        return ERR_READ;
    }
    int remaining = 0;
    if (filter_->BeginAnalysis(&remaining) != UC_OK) {
        file->EndRead();
        filter_.reset();
        band_.reset();
        return ERR_UNSUPPORTED;
    }
    analysed_ = true;
    const int n = bandLines_;
    for (int first = 0; first < info.height && analysed_; first += n) {
        const int lines = std::min(n, info.height - first);
        // A read error goes back to the caller, while a band the filter refuses only stops the
        // loop and lets the photo print uncorrected.
        if ((rc = file->ReadLines(band_.get(), nullptr, first, lines)) != 0) {
            filter_->EndAnalysis();
            file->EndRead();
            filter_.reset();
            band_.reset();
            return rc;
        }
        AnalyseBand(band_.get(), lines);
    }
    const bool analysed = analysed_;
    analysed_ = false;
    file->EndRead();
    return CloseAnalysis(analysed, info.width, info.height, correction, record, meta, lookahead);
}

bool UtilImageCorrect::BeginRows(int32_t width, int32_t height, const PhotoCorrection& correction)
{
    // Ending first means that a false return leaves no filter, and FinishRows then answers false
    // as well.
    End();
    if (IsCorrectionNone(correction) || width <= 0 || height <= 0 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return false;
    bytesPerLine_ = 3 * width;
    int remaining = 0;
    if (OpenAnalysis(width, height) != 0)
        return false;
    if (filter_->BeginAnalysis(&remaining) != UC_OK) {
        filter_.reset();
        band_.reset();
        return false;
    }
    width_ = width;
    height_ = height;
    rowsIn_ = bandFill_ = 0;
    analysing_ = analysed_ = true;
    return true;
}

void UtilImageCorrect::AddRows(const uint8_t* rows, int32_t count)
{
    if (!analysing_ || count <= 0)
        return;
    if (count > height_ - rowsIn_) {
        // More rows than the picture has: not the picture that was announced.
        rowsIn_ = height_ + 1;
        // Later calls are now ignored, and a count of height_ + 1 keeps FinishRows from taking the
        // picture as complete.
        analysing_ = false;
        return;
    }
    // Adding the whole batch first makes rowsIn_ - count the rows consumed so far. With 250 rows,
    // bands of 100 and batches of 70, the last band is 50 lines: 210 rows are consumed and 10 of
    // them wait, and 250 - 210 + 10 is 50.
    rowsIn_ += count;
    const size_t row = size_t(bytesPerLine_);
    while (count > 0) {
        // The bands are the ones a reading of the picture would make, so the result is too;
        // whole bands are analysed where they lie.
        const int32_t lines = std::min(bandLines_, height_ - (rowsIn_ - count) + bandFill_);
        if (bandFill_ == 0 && count >= lines) {
            AnalyseBand(rows, lines);
            rows += size_t(lines) * row;
            count -= lines;
            continue;
        }
        const int32_t take = std::min(count, lines - bandFill_);
        std::memcpy(band_.get() + size_t(bandFill_) * row, rows, size_t(take) * row);
        bandFill_ += take;
        rows += size_t(take) * row;
        count -= take;
        if (bandFill_ == lines) {
            AnalyseBand(band_.get(), lines);
            bandFill_ = 0;
        }
    }
}

bool UtilImageCorrect::FinishRows(const PhotoCorrection& correction,
                                  const PrintCorrectionRecord& record, const PhotoMetadata* meta,
                                  int* lookahead)
{
    *lookahead = 0;
    // Read before the flags are cleared below, which would make each picture look incomplete.
    const bool complete = analysing_ && rowsIn_ == height_ && bandFill_ == 0;
    const bool analysed = analysed_;
    analysing_ = analysed_ = false;
    if (!filter_)
        return false;
    if (!complete) {
        filter_->EndAnalysis();
        filter_.reset();
        band_.reset();
        return false;
    }
    // A failed analysis still returns true: the photo then prints uncorrected, as after Analyze,
    // and HasFilter tells the two outcomes apart.
    CloseAnalysis(analysed, width_, height_, correction, record, meta, lookahead);
    return true;
}

int UtilImageCorrect::ApplyLines(uint8_t* dst, const uint8_t* src, int dstLines, int srcLines)
{
    const size_t row = size_t(bytesPerLine_);
    // A row length of 0 means no picture has been set up, and it would divide by zero below.
    if (dstLines <= 0 || srcLines < 0 || row == 0)
        return 0;
    bool done = false;
    if (filter_) {
        UCImageDesc sb = desc_, db = desc_;
        sb.pixels = const_cast<uint8_t*>(src);
        sb.lines = sb.bottom = srcLines;
        db.pixels = dst;
        db.lines = db.bottom = dstLines;
        if (filter_->FilterBand(&sb, &db, nullptr) == UC_OK) {
            done = true;
        } else {
            // A refused band ends the correction; the rest prints as read.
            filter_->EndFilter();
            filter_.reset();
        }
    }
    // The stream of source rows not yet output is the rows held back last time, then these;
    // only its head goes out and only its tail is kept, so it is never built whole.
    const size_t carried = carry_.size() / row;
    // If the first call brings 108 rows for 100 output rows, 8 are carried; the next call with 100
    // for 100 has 108 available and carries 8 again.
    const size_t available = carried + size_t(srcLines);
    // When fewer rows are available than asked for, the copy leaves the rest of `dst` untouched.
    const size_t out = std::min(size_t(dstLines), available);
    const auto streamRow = [&](size_t k) {
        return k < carried ? carry_.data() + k * row : src + (k - carried) * row;
    };
    if (!done && out > 0) {
        const size_t fromCarry = std::min(out, carried);
        if (fromCarry > 0)
            std::memcpy(dst, carry_.data(), fromCarry * row);
        // Reached only when the carried rows are used up, so these rows lie together in `src` and
        // one copy takes them.
        if (out > fromCarry)
            std::memcpy(dst + fromCarry * row, streamRow(fromCarry), (out - fromCarry) * row);
    }
    // Rows are kept even while the filter succeeds, since a band refused later must be copied from
    // them. They go into a new vector because streamRow still reads the old one.
    std::vector<uint8_t> kept((available - out) * row);
    for (size_t k = out; k < available; ++k)
        std::memcpy(kept.data() + (k - out) * row, streamRow(k), row);
    carry_ = std::move(kept);
    return 0;
}

void UtilImageCorrect::End()
{
    // A second call finds no filter and only clears what is already empty, so the destructor can
    // follow an explicit End.
    if (filter_) {
        filter_->EndFilter();
        filter_.reset();
    }
    lookahead_ = 0;
    carry_.clear();
    band_.reset();
    analysing_ = analysed_ = false;
}
