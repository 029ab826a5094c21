// Reads one rectangle of a picture as a scaled read into a box would deliver it, decoding only
// what that rectangle needs: JPEG files at the library's reduced scale, skipping the rows above
// and cropping the columns beside it where the library can, and stopping after its last row.
#pragma once

#include "common/DibImage.h"
#include "platform/Types.h"

#include <cstdint>

// `boxWidth` x `boxHeight` is the box of the scaled read; they receive the picture's size in it
// (its shape kept, as the scaled read gives). `part` is in those coordinates and is cut to them.
// The picture is that part of the scaled read, bottom-up BGR. ERR_UNSUPPORTED for files this road
// does not read (anything but gray or colour JPEG): the caller reads them whole.
int ReadScaledRegion(const char* path, int32_t* boxWidth, int32_t* boxHeight, const RECT& part,
                     DibImage* image);

// Whether the read lets the library skip and crop where it can (on by default); returns the
// setting it replaces. Off, the rows above are decoded and passed over, and a file with restart
// markers is not entered at one: the same pixels.
bool SetRegionReadSkipping(bool on);
// Whether the JPEG library this was built with can skip rows and crop columns.
bool RegionReadCanSkip();
