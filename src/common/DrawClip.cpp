// Clip rectangles and polygons that can be saved and restored.
#include "common/DrawHelpers.h"
#include "common/Result.h"

namespace
{

// Saves the current clip in state, then sets the new one, so the caller can hand state->saved to
// RestoreClip later.
int SetRegionClip(ClipState* state, DrawTarget* dc, const DrawRegion& shape, int mode)
{
    if (state == nullptr || dc == nullptr)
        return ERR_NOMEMORY;
    // Without a clip the saved region is the whole drawing plane.
    state->saved = MakeRectRegion(RECT{0, 0, 32767, 32767});
    dc->GetClip(&state->saved);
    // Mode 0 removes the clip altogether and ignores the shape.
    if (mode == 0) {
        state->combined = DrawRegion();
        dc->SetClip(nullptr);
        return ERR_OK;
    }
    // With an unknown mode the old clip has been saved but the target keeps it unchanged.
    if (mode < RGN_AND || mode > RGN_COPY)
        return ERR_NOMEMORY;
    // RGN_COPY takes the shape alone; the other modes combine it with the saved clip.
    state->combined = mode == RGN_COPY ? shape : CombineRegions(state->saved, shape, mode);
    dc->SetClip(&state->combined);
    return ERR_OK;
}

} // namespace

int SetRectClip(ClipState* state, DrawTarget* dc, const RECT& rect, int mode)
{
    return SetRegionClip(state, dc, MakeRectRegion(rect), mode);
}

int SetRectClipOnSurface(ClipState* state, DibSurface surface, const RECT& rect, int mode)
{
    // The surface is a copy, but its dc points to the same target, so the caller's surface is
    // clipped.
    return SetRectClip(state, surface.dc, rect, mode);
}

int SetPolygonClip(ClipState* state, DrawTarget* dc, const POINT* points, int count, int mode)
{
    return SetRegionClip(state, dc, MakePolygonRegion(points, count), mode);
}

void RestoreClip(DrawTarget* dc, const DrawRegion* saved)
{
    if (dc != nullptr)
        dc->SetClip(saved);
}

void RestoreClipOnSurface(DibSurface surface, const DrawRegion* saved)
{
    RestoreClip(surface.dc, saved);
}
