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
    return width > 0 ? 1920000 / (3 * width) : 0;
}

bool IsCorrectionNone(const PhotoCorrection& c)
{
    return c.kind == 0 && c.option == 0 && c.enhance == 0 && c.brightness == 0 && c.sceneMode == 0;
}

void MergeCorrectSettings(PhotoCorrection* c, PrintCorrectionRecord* r)
{
    const PhotoCorrection none{};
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
    if (r->mode == 2) {
        if (!r->allowed)
            *c = none;
    } else if (!(r->printerClass == 1 && r->mode == 1 && r->allowed == 1)) {
        *c = none;
    }
    r->documentCorrection = 0;
}

void ColorSetupFromPhotoInfo(ColorMatchSetup* setup, const PhotoMetadata& meta, int layout)
{
    // Fields the choice does not name keep their working defaults (the output gamma above all).
    *setup = ColorMatchSetup{};
    setup->layout = layout;
    if (meta.hasPrintMatching) {
        setup->mode = COLOR_MODE_PRINTMATCHING;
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
    if (c.brightness >= -2 && c.brightness <= 2)
        b->brightness += kSteps[c.brightness + 2];
    ClampCorrectionValue(&b->contrast, -128, 127);
    for (int i = 1; i <= 3; ++i)
        ClampCorrectionValue(&b->saturation[i], -128, 127);
    ClampCorrectionValue(&b->sharpAmount, -128, 127);
    ClampCorrectionValue(&b->brightness, -128, 127);
    if (r.documentCorrection == 0)
        b->tuning[30] = 122;
}

int PlanCorrection(const PhotoCorrection& c, const PrintCorrectionRecord& r, UCCorrectionBlock* b,
                   UtilFilter* f, const PhotoMetadata* meta)
{
    if (c.kind == 0 || c.kind == 1) {
        if (c.kind == 0) {
            b->plan[1] = 0;
            b->editFlag = 1;
        } else if (c.sceneMode >= 0 && c.sceneMode <= 2) {
            b->plan[1] = c.sceneMode + 1;
            b->editFlag = 1;
        }
        Recompute(f, b);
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

int UtilImageCorrect::Analyze(UtilImageFile* file, const PhotoCorrection& correction,
                              const PrintCorrectionRecord& record, int colorConversion,
                              const ColorMatchSetup* setup, const PhotoMetadata* meta,
                              int* lookahead)
{
    End();
    *lookahead = 0;
    ImageInfo info;
    int rc = file->GetInfo(&info);
    if (rc != 0)
        return rc;
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxImageSide ||
        info.height > kMaxImageSide)
        return ERR_BADFILE;
    bytesPerLine_ = 3 * info.width;
    if (IsCorrectionNone(correction))
        return 0;
    int n = CorrectionBandLines(info.width);
    std::unique_ptr<uint8_t[]> band;
    while (n > 0) {
        band.reset(new (std::nothrow) uint8_t[size_t(n) * size_t(bytesPerLine_)]);
        if (band)
            break;
        n -= 2;
    }
    if (n <= 0)
        return ERR_NOMEMORY;
    n = std::min(n, info.height);
    desc_ = UCImageDesc();
    desc_.right = info.width;
    desc_.bottom = info.height;
    desc_.width = info.width;
    desc_.lines = info.height;
    desc_.bytesPerRow = bytesPerLine_;
    desc_.pixels = band.get();
    desc_.kind = 1;
    desc_.format = UCPF_Rgb8;
    desc_.totalLines = info.height;
    UCCorrectionParams params{};
    filter_.reset(new (std::nothrow)
                      UtilFilter(&desc_, nullptr, UCFID_CLV, sizeof(params), &params));
    if (!filter_ || filter_->LastError() != UC_OK) {
        filter_.reset();
        return ERR_NOMEMORY;
    }
    if (colorConversion)
        file->SetColorCorrection(setup, 1);
    if (file->BeginRead() != 0) {
        filter_.reset();
        return ERR_READ;
    }
    int remaining = 0;
    if (filter_->BeginAnalysis(&remaining) != UC_OK) {
        file->EndRead();
        filter_.reset();
        return ERR_UNSUPPORTED;
    }
    bool analysed = true;
    for (int first = 0; first < info.height; first += n) {
        const int lines = std::min(n, info.height - first);
        if ((rc = file->ReadLines(band.get(), nullptr, first, lines)) != 0) {
            filter_->EndAnalysis();
            file->EndRead();
            filter_.reset();
            return rc;
        }
        UCImageDesc b = desc_;
        b.lines = b.bottom = lines;
        b.pixels = band.get();
        if (filter_->AnalyseBand(&b, &remaining) != UC_OK) {
            analysed = false;
            break;
        }
    }
    if (filter_->EndAnalysis() != UC_OK)
        analysed = false;
    file->EndRead();
    band.reset();
    if (!analysed) {
        filter_.reset();
        return 0;
    }
    std::vector<uint8_t> storage;
    UCCorrectionBlock* block = ReadBlock(filter_.get(), &storage);
    if (block != nullptr) {
        UCResult planned;
        if (info.width > 240 && info.height > 240) {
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
    int overlap = 0;
    if (filter_->BeginFilter(&overlap, &remaining) != UC_OK) {
        filter_.reset();
        return 0;
    }
    lookahead_ = std::max(overlap, 0);
    *lookahead = lookahead_;
    return 0;
}

int UtilImageCorrect::ApplyLines(uint8_t* dst, const uint8_t* src, int dstLines, int srcLines)
{
    const size_t row = size_t(bytesPerLine_);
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
    const size_t available = carried + size_t(srcLines);
    const size_t out = std::min(size_t(dstLines), available);
    const auto streamRow = [&](size_t k) {
        return k < carried ? carry_.data() + k * row : src + (k - carried) * row;
    };
    if (!done && out > 0) {
        const size_t fromCarry = std::min(out, carried);
        if (fromCarry > 0)
            std::memcpy(dst, carry_.data(), fromCarry * row);
        if (out > fromCarry)
            std::memcpy(dst + fromCarry * row, streamRow(fromCarry), (out - fromCarry) * row);
    }
    std::vector<uint8_t> kept((available - out) * row);
    for (size_t k = out; k < available; ++k)
        std::memcpy(kept.data() + (k - out) * row, streamRow(k), row);
    carry_ = std::move(kept);
    return 0;
}

void UtilImageCorrect::End()
{
    if (filter_) {
        filter_->EndFilter();
        filter_.reset();
    }
    lookahead_ = 0;
    carry_.clear();
}
