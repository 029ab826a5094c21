// Walks a folder (optionally its sub-folders) and reports the files whose extension is in a
// table. Folders are never reported as files, and folder links are not followed.
#pragma once

#include "common/PhotoFileRecord.h"

#include <cstddef>
#include <string>

constexpr int kMaxWalkExtensions = 24;
using WalkExtension = char[5]; // up to four characters without the dot

using WalkCallback = void (*)(const PhotoFileRecord& record, void* user);
// A file the table matched whose full path is longer than a record holds: it is never
// reported through the callback, so the caller learns of it here (folder without a trailing
// separator, and the name).
using WalkTooLongCallback = void (*)(const std::string& folder, const char* name, void* user);

// Folders on a file system the kernel makes up (proc, sysfs and their kin) are never entered,
// whatever their name: they hold no photos and can be endless. A test names its own test of a
// folder here (null: the file system's type decides).
using PseudoFolderTest = bool (*)(const char* folder);
void SetPseudoFolderTest(PseudoFolderTest test);

// 1 when count is 0; else the text after the name's last '.' compared without ASCII case
// with each slot. A name without a dot never matches.
int MatchExtension(const char* name, const WalkExtension* table, int count);

// Windows-style attribute word synthesised from the file's status: 0x10 folder, 0x02 name
// beginning with '.', 0x01 not writable, 0x80 a plain file with nothing else;
// 0xFFFFFFFF when the status cannot be read.
uint32_t GetFileAttributeWord(const char* path);

// 0, or ERR_OPEN when the folder cannot be listed. Entries whose attribute word is exactly
// hidden (0x02) are skipped. A folder met again below itself (a bind mount of one of its
// parents) is not walked again.
int WalkFolder(const char* folder, const WalkExtension* table, int count, WalkCallback callback,
               void* user, bool recurse, WalkTooLongCallback tooLong = nullptr);
// Cuts a ';'-separated list ("jpg;bmp;tif;") into the table and walks. Extensions beyond 24
// or longer than four characters are left out.
int WalkFolderByList(const char* folder, const char* list, WalkCallback callback, void* user,
                     bool recurse, WalkTooLongCallback tooLong = nullptr);
// The table the list gives; returns the count.
int ParseExtensionList(const char* list, WalkExtension* table, int capacity);
