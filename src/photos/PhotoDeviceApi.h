// The C interface of the photo-device library: its three entry points and the device record
// it hands back. Shared by the library and its caller.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Tells the library which file types are photos: count dot-prefixed extensions (".jpg").
typedef void (*SetExtentionsFn)(int count, char** extensions);
// Builds the library's device list and answers how many entries it has.
typedef int (*MakePhotoDeviceListFn)(void);
// 1 when entry index is a valid device; the flag word and the 240-byte information buffer
// are then filled. request is always kPhotoDeviceRequest.
typedef int (*GetPhotoDeviceFn)(int index, int request, uint32_t* flags, char* info);

} // extern "C"

// The file name of the library in the install folder's drivers/ folder.
constexpr const char* kPhotoDeviceLibraryName = "vrcmlib.so";

constexpr int kPhotoDeviceRequest = 770;

// The medium is mounted and its root can be listed.
constexpr uint32_t PHOTODEVICE_MOUNTED = 0x4000000;
// A file with one of the extensions exists on it (or the bounded search could not rule it out).
constexpr uint32_t PHOTODEVICE_HASPHOTOS = 0x2000000;

// The information buffer: [0] the drive letter, [1] ':', from [4] the mount point (at most
// kPhotoDeviceMountMax bytes, zero-terminated), from [208] the volume label (zero-terminated).
constexpr size_t kPhotoDeviceInfoSize = 240;
constexpr size_t kPhotoDeviceMountOffset = 4;
constexpr size_t kPhotoDeviceMountMax = 200;
constexpr size_t kPhotoDeviceLabelOffset = 208;
