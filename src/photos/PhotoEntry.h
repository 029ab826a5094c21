// The records of one gathered photo: the leading part that is handed on into layout documents
// and print lists, with the correction settings imaging reads, and the full entry of the list.
#pragma once

#include "common/DibImage.h"
#include "imaging/PhotoCorrection.h"

#include <cstdint>
#include <type_traits>

// Photo sources.
constexpr int PHOTO_SOURCE_FILE = 0;
constexpr int PHOTO_SOURCE_SCANNER = 1;

// The leading fields of an entry, copied as one unit wherever photos are handed on. Ordinal
// and photo number are renumbered in those copies; the list's own entries never change.
struct PhotoRecord {
    char path[512];
    char fileName[68];
    int rotation; // 0, 90, 180 or 270
    int dialogChoice;
    char titleText[32];
    int titleAutoPrint;
    char shutterText[18];
    char fNumberText[18];
    char isoText[18];
    char modelText[22];
    char flashText[18];
    char shootingDate[22];
    char fileDate[24];
    int ordinal;     // index + 1 in the list
    int photoNumber; // number in a document or print list; 0 in the list
    PhotoCorrection correction;
    char cacheName[20];
    int blankFrame;
    int source; // PHOTO_SOURCE_...
    int userRotation; // 1 when the user chose the rotation by hand
    // The camera's EXIF orientation (1 to 8, 0 none): the photo's own geometry, against which
    // `rotation` is the user's turn. Every picture of the photo made from its file is made
    // upright through it (PictureGeometry.h); cached thumbnails are upright already.
    int cameraOrientation;
};

// One photo of the list. Everything the loader does not set stays zero or empty.
struct PhotoEntry : PhotoRecord {
    int copies;
    int imageType;
    int fileSize;
    int width; // the upright photo's sides
    int height;
    DibImage originalPicture; // a slot no flow fills; released with the list
    DibImage displayPicture;  // the grid's kept thumbnail (upright, not turned by the user)
    int thumbnailWidth;       // the upright thumbnail's sides in the display box
    int thumbnailHeight;
    char cachePath[512];
    int hasPrintMatching;
};

// Entries are plain values: the list zeroes, copies and moves them whole.
static_assert(std::is_trivially_copyable_v<PhotoRecord>);
static_assert(std::is_trivially_copyable_v<PhotoEntry>);

// A zeroed entry (every text empty, every number 0, no pictures).
void ClearPhotoEntry(PhotoEntry* entry);
// Takes the camera's EXIF orientation as the photo's own geometry (1 to 8; anything else is
// none). The user's rotation stays as it is: a photo the camera turned is upright from the
// start without being turned by hand, so that a layout turns it to fit a cell as it turns a
// photo stored upright.
void ApplyCameraOrientation(PhotoRecord* record, int orientation);
// The leading part of an entry as a record of its own.
inline PhotoRecord MakePhotoRecord(const PhotoEntry& entry)
{
    return static_cast<const PhotoRecord&>(entry);
}
