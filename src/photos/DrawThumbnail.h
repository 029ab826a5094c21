// The drawing of one photo's thumbnail into a grid cell.
#pragma once

#include "common/DibImage.h"
#include "platform/Types.h"

#include <cstdint>

class DrawTarget;

// Draws one photo centred in a grid cell: the kept picture when it holds one, else the cache
// file (of the cache's current version), else the photo itself read into the box (`size`, the
// upright picture's) and made upright by the camera's EXIF `orientation`; a kept slot that was
// empty receives the picture read, upright. Turned by the user's `rotation` before drawing. 0,
// ERR_BADFILE when the photo does not open, or the reading error.
int DrawThumbnail(DrawTarget* dc, const RECT& cell, int rotation, int32_t size[2],
                  const char* cachePath, const char* photoPath, int orientation, DibImage* kept);
