// The drawing helpers of screen and print code: pen lines and frames, fills, turned text,
// text shortened to a width, pictures plain, stretched and through their mask, turned copies
// of surfaces, and clip rectangles that can be saved and restored. The OnSurface forms draw
// on a surface's own target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/DibImage.h"
#include "common/DibSurface.h"
#include "common/DrawFont.h"
#include "platform/DrawTarget.h"
#include "platform/Types.h"

// The clip saved by SetRectClip for RestoreClip.
struct ClipState {
    DrawRegion combined; // the region that was combined in
    DrawRegion saved;    // the clip before (the whole plane {0, 0, 32767, 32767} when none)
};

// ---- Text ----

// {0, 0, the larger of the widths at 0 and at 270 degrees, the height of that measurement}.
void MeasureTextExtent(DrawTarget* dc, RECT* out, const char* text, const DrawFont& font);

// Draws text in `rect`. wrap != 0: horizontal word-wrapped text, aligned along the line and
// centred vertically in the rectangle. Otherwise character by character, the rectangle and the
// characters turned by `angle` degrees counter-clockwise about `pivot`, clipped to the turned
// rectangle and to the caller's clip, which is kept.
void DrawTextRotated(DrawTarget* dc, const RECT& rect, const char* text, const DrawFont& font,
                     int angle, POINT pivot, int wrap);
void DrawTextRotatedOnSurface(DibSurface surface, const RECT& rect, const char* text,
                              const DrawFont& font, int angle, POINT pivot, int wrap);

// Turns `point` by `angle` degrees counter-clockwise on the screen about `pivot`.
void RotatePoint(POINT* out, POINT point, int angle, POINT pivot);

// One position per character of `text` (top left of its cell, unturned), laid out in rect by
// the style's alignments. Returns the bytes laid out.
int LayoutTextChars(std::vector<POINT>* positions, DrawTarget* dc, const char* text,
                    const RECT& rect, const DrawFont& font, int wrap);

// Shortens `text` (a buffer of `capacity` bytes) to fit `width`: mode 0 keeps the end behind
// "..", mode 1 keeps the beginning before "..", other modes keep the beginning alone. Whole
// characters only. Returns the width the text then takes (0 when it became empty).
int FitTextToWidth(DrawTarget* dc, int width, char* text, size_t capacity, const DrawFont& font,
                   int mode);

// ---- Lines, frames and fills (xorFlag: XOR raster mode, else copy; the mode stays set) ----

// Solid: a pen of `width`. Dotted: a one-pixel dotted line drawn `width` times side by side.
void DrawPenLine(DrawTarget* dc, POINT from, POINT to, int width, COLORREF color, int xorFlag,
                 int dottedFlag);
// The outline of rect with a flat-ended pen of `width`; dashed: dashes and gaps `width` long.
void DrawRectFrame(DrawTarget* dc, const RECT& rect, int width, COLORREF color, int xorFlag,
                   int dashedFlag);
// Fills rect with its right and bottom edges included.
void FillRectColor(DrawTarget* dc, const RECT& rect, COLORREF color, int xorFlag);
void FillRectOnSurface(DibSurface surface, int left, int top, int right, int bottom, COLORREF color,
                       int xorFlag);
void FillRectAreaOnSurface(DibSurface surface, const RECT& rect, COLORREF color, int xorFlag);

// Forms no flow of the application needs, kept for completeness.
void DrawPenLineOnSurface(DibSurface surface, int x1, int y1, int x2, int y2, int width,
                          COLORREF color, int xorFlag, int dottedFlag);
void DrawRectFrameOnSurface(DibSurface surface, int left, int top, int right, int bottom, int width,
                            COLORREF color, int xorFlag, int dashedFlag);
void DrawPolylineFrame(DrawTarget* dc, const POINT* points, int count, int width, COLORREF color,
                       int xorFlag, int dashedFlag, int closed);
void FillPolygonColor(DrawTarget* dc, const POINT* points, int count, COLORREF color, int xorFlag);
int SetPolygonClip(ClipState* state, DrawTarget* dc, const POINT* points, int count, int mode);

// ---- Windows ----

class WindowHost;
// Places the window at (left, top) and gives its client area width x height (the host keeps
// its frame outside that size).
void MoveWindowToClientSize(WindowHost* host, int left, int top, int width, int height);

// ---- Pictures (source rectangles in top-down picture coordinates) ----

// Unscaled copy of the source rectangle to the destination's top left; ERR_UNSUPPORTED for a
// picture with a mask (nothing drawn).
int DrawDib(DrawTarget* dc, const RECT& dst, const DibImage& image, const RECT& src);
// Nearest-neighbour stretch onto dst; ERR_UNSUPPORTED for a picture with a mask.
int DrawDibStretched(DrawTarget* dc, const RECT& dst, const DibImage& image, const RECT& src);
// Blends the picture over the surface through its mask: (m x picture + (256 - m) x surface) >> 8,
// mask 255 copies. A picture without a mask is drawn with DrawDib. 0 or ERR_NOMEMORY.
int DrawDibMasked(DibSurface surface, const RECT& dst, const DibImage& image, const RECT& src);
// Scales the source rectangle to dst by nearest neighbour (pixels and mask), then blends it
// like DrawDibMasked. Only the part inside the surface is scaled. 0 or ERR_NOMEMORY.
int DrawDibScaledMasked(DibSurface surface, const RECT& dst, const DibImage& image,
                        const RECT& src);
// A stretched draw through the mask is not offered on device targets (DrawDibScaledMasked does
// it on surfaces): always ERR_UNSUPPORTED, nothing drawn.
int DrawDibStretchedMasked(DrawTarget* dc, const RECT& dst, const DibImage& image,
                           const RECT& src);
// A 24-bit copy of a surface's rectangle into a new picture is not offered: always
// ERR_UNSUPPORTED, `out` left as it was.
int CopySurfaceRect24(DibSurface surface, const RECT& src, DibImage* out);
// Angle 90: the source rectangle turned a quarter counter-clockwise, drawn at dst's top left;
// any other angle: a plain copy. 0.
int BlitRotated(DrawTarget* dc, const RECT& dst, DibSurface source, const RECT& src, int angle);

// ---- Clipping ----

// Saves the clip into `state`; mode 0 removes the clip, RGN_COPY selects the rectangle alone,
// the other RGN_ modes combine the saved clip with the rectangle (RGN_DIFF: the saved clip less
// the rectangle) and select the result. 0, or ERR_NOMEMORY for an unknown mode.
int SetRectClip(ClipState* state, DrawTarget* dc, const RECT& rect, int mode);
int SetRectClipOnSurface(ClipState* state, DibSurface surface, const RECT& rect, int mode);
// Selects the saved region (no clip when null).
void RestoreClip(DrawTarget* dc, const DrawRegion* saved);
void RestoreClipOnSurface(DibSurface surface, const DrawRegion* saved);
