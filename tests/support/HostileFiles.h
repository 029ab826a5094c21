// Files that are not files, for the tests of every reader of outside input: a link to a device
// that never ends, a FIFO nobody writes to; and a digest of a folder tree, to show that a
// swapped folder lost or gained nothing.
#pragma once

#include <string>
#include <vector>

enum class HostileFile {
    DevZero,    // a link to /dev/zero: endless zero bytes
    DevUrandom, // a link to /dev/urandom: endless noise
    Fifo,       // a FIFO without a writer: a blocking open or read waits for ever
};

// Every kind, for a table of cases.
std::vector<HostileFile> AllHostileFiles();
const char* HostileFileName(HostileFile kind);
// Puts the kind of file at `path` (removing what stood there); false when it cannot.
bool PlantHostileFile(const std::string& path, HostileFile kind);

// Every entry below `folder` (not following links), sorted: its relative path, its kind, and
// its size and a hash of its bytes (files) or its target (links). Two equal digests: nothing
// in the tree changed.
std::string FolderDigest(const std::string& folder);
