// Path joining, parent folders and the resolution of relative paths that come from files.
// Paths are native ('/'); the separator is a parameter of the core routines so the same
// rules can be checked with another separator and with double-byte text.
#pragma once

#include "platform/UserFolders.h"

#include <cstddef>

// "%s%s" when the folder ends in the separator, else "%s/%s". 0, or ERR_CREATE when the
// result does not fit (out is then empty).
int JoinPath(char* out, size_t outSize, const char* folder, const char* name, char sep = kPathSep);
// The path cut just after its last separator; a trailing separator is first removed. A path
// without one is copied unchanged.
int GetParentFolder(char* out, size_t outSize, const char* path, char sep = kPathSep);
int CopyPathString(char* out, size_t outSize, const char* path);

// Takes the parent of base once per leading ".." + fileSep of rel and appends the rest with
// every fileSep turned into the native separator. 0 or ERR_CREATE (does not fit).
int ResolveRelativePathSep(char* out, size_t outSize, const char* base, const char* rel,
                           char fileSep, char sep = kPathSep);
int ResolveRelativePath(char* out, size_t outSize, const char* base, const char* rel);

// The safe form for paths named inside layout files and print orders: rel (with fileSep) is
// resolved against base and must stay inside root; absolute paths, drive names and any
// climb above root are refused. 0, or ERR_OPEN when refused, ERR_CREATE when too long.
int ResolveConfinedPath(char* out, size_t outSize, const char* root, const char* base,
                        const char* rel, char fileSep);

// Exchanges one separator character for the native one, in place or into a copy; both step
// over whole characters.
void ConvertSeparatorsInPlace(char* path, char fileSep, char sep = kPathSep);
int ConvertSeparators(char* out, size_t outSize, const char* path, char fileSep,
                      char sep = kPathSep);
