// A frame's placement copied out and back, the noise-reduction rule of a print, and the room
// the left caption keeps beside the right one.
#include <algorithm>

#include "layout/UtilObject.h"

// The placement is saved as plain members and restored by writing them back and running Recalc, so
// the state's record pointer must still be alive then. The two free functions hold no state and
// work from their arguments alone.
void UtilObjectFrame::GetPlacementState(FramePlacementState* out) const
{
    out->record = record_;
    out->resources = resources_;
    out->valid = valid_;
    out->info = info_;
    out->turn = turn_;
    out->cell = cell_;
    out->fittedCorner = POINT{fitted_.left, fitted_.top};
}

void UtilObjectFrame::SetPlacementState(const FramePlacementState& state)
{
    if (state.record == nullptr)
        return; // every placement works from a frame record
    record_ = state.record;
    resources_ = state.resources;
    valid_ = state.valid;
    info_ = state.info;
    turn_ = state.turn;
    cell_ = state.cell;
    // The sides are taken before fitted_ is overwritten: the saved state holds only a corner, so
    // the rectangle moves there at its present size.
    const int32_t w = fitted_.right - fitted_.left, h = fitted_.bottom - fitted_.top;
    fitted_ = RECT{state.fittedCorner.x, state.fittedCorner.y, state.fittedCorner.x + w,
                   state.fittedCorner.y + h};
    Recalc();
}

bool WantsNoiseReduction(const ImageInfo& info, const PhotoCorrection& correction,
                         const PhotoMetadata& meta)
{
    // Both sides must exceed 320: 4000 by 320 is refused whatever the correction.
    if (info.width <= 320 || info.height <= 320)
        return false;
    if (correction.kind == CORRECTION_SCENE)
        return correction.option == 1;
    if (correction.kind == CORRECTION_PRINTMATCHING)
        return meta.noiseReductionRequest != 0;
    return false;
}

RECT LeftCaptionRoom(const RECT& left, const RECT& right, int used, bool horizontal)
{
    RECT r = left;
    if (used <= 0)
        return r;
    // With top 0 and both bottoms at 100, used 30 leaves a bottom of 70; used 120 gives -20,
    // raised to top, so the rectangle ends empty, not inverted.
    if (horizontal)
        r.bottom = std::max(r.top, std::min(r.bottom, right.bottom - used));
    else
        r.right = std::max(r.left, std::min(r.right, right.right - used));
    return r;
}
