// Display-time image operations on in-memory pictures: quarter and half turns through the
// rotation and flip filters, and the photo's automatic correction for thumbnails and previews.
#pragma once

#include "common/DibImage.h"
#include "filters/UtilFilter.h"
#include "photos/PhotoEntry.h"

struct PhotoMetadata;
struct UCCorrectionBlock;
class PhotoList;
class UCFilter;

// The filter descriptor of a picture: rows padded to 4 bytes, BGR, the whole picture.
void MakeFilterImage(const DibImage& picture, UCImageDesc* out);

// Turns `source` into a new picture: 90 and 270 a quarter turn, 180 a half turn. The caller
// owns out's pixels (FreeDibImage); out's mask is null. 0; ERR_UNSUPPORTED for another code;
// ERR_NOMEMORY or ERR_FAILED when the turn could not be made (out is then empty).
int ApplyImageOperation(DibImage* out, const DibImage& source, int code);
int RotateImageQuarter(int direction, const DibImage& source, DibImage* out);
int RotateImageHalf(const DibImage& source, DibImage* out);

// A value below low becomes low, one above high becomes high; nothing when high < low.
void ClampValue(int* value, int low, int high);

// Replaces the recompute of an edited block (tests put a stand-in here); null restores the
// correction filter's own recompute.
using CorrectionRecomputeFn = int (*)(UCFilter* filter, UCCorrectionBlock* block);
void SetCorrectionRecompute(CorrectionRecomputeFn fn);
CorrectionRecomputeFn GetCorrectionRecompute();

// Writes the photo's settings into a copy of the analysed block: the recompute for the kind,
// then brightness, enhance or the camera's print-matching offsets, with their clamps. `meta`
// is the photo's metadata for kind 2 (null or without print-matching data: the block is left
// as analysed). Returns 1 when the block is to be handed back to the filter, else 0.
int EditCorrectionBlock(UCCorrectionBlock* block, const PhotoCorrection& correction,
                        const PhotoMetadata* meta, UCFilter* filter);

// The corrected picture of a photo. `photoWidth` and `photoHeight` are the photo file's size:
// photos under 321 pixels on either side are shown uncorrected (a plain copy), and so is a
// picture whose analysis fails. 0, or ERR_NOMEMORY (out empty).
int ApplyCorrectionFilter(const PhotoRecord& photo, int photoWidth, int photoHeight,
                          const DibImage& source, DibImage* out);
// For kinds 0 to 2 the corrected picture; for any other kind nothing is produced (out empty,
// ERR_UNSUPPORTED). The photo's size comes from its list entry at ordinal - 1; an ordinal
// outside the list gives the uncorrected copy.
int ApplyPhotoCorrection(DibImage* out, const DibImage& source, const PhotoRecord& photo,
                         const PhotoList& list);
// A plain analysis and filter run of the correction with nothing edited.
int ApplyPlainCorrection(const DibImage& source, DibImage* out);
