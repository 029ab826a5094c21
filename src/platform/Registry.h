// Registry-style settings: keys holding REG_DWORD and REG_SZ values under a current-user
// root and a local-machine root, each stored as one text file.
//
// On disk each root is a file "registry.ini" in its folder:
//     [Software\VARNO\VARNO Kestrova3.1\KVT_VERSION]
//     MinMajorNumber=dword:2
//     PATH=sz:kestrova
// Section lines name a key path; "name=dword:N" holds a 32-bit number (decimal or 0x hex),
// "name=sz:text" a string (the rest of the line, as it stands). Key paths and value names
// compare without regard to ASCII case. Writes go to a new temporary file of the writer's
// own that replaces the old one by rename, so a failed write never loses the settings; a
// save that fails removes its temporary file and says so on stderr.
//
// Roots: the current user's is $XDG_CONFIG_HOME/VARNO/ (default ~/.config/VARNO/); the local
// machine's is the install folder's "registry/" (read-only at run time). When the environment
// variable KESTROVA_REGISTRY_ROOT names a folder, both live below it ("user/", "machine/").
// Without a home folder (GetHomeFolder) the current user's root is empty: nothing is stored.
#pragma once

#include <cstdint>
#include <string>

enum class RegRoot { CurrentUser, LocalMachine };

// The folder of a root, with a trailing separator.
std::string GetRegistryRootFolder(RegRoot root);

bool RegKeyExists(RegRoot root, const char* keyPath);
// True and the value when it exists with that type.
bool RegReadDword(RegRoot root, const char* keyPath, const char* name, uint32_t* value);
bool RegReadString(RegRoot root, const char* keyPath, const char* name, std::string* value);
// Creates the key when missing. False for the local-machine root (read-only at run time),
// for a name holding '=' or a line end, and when the root's file cannot be read or written.
bool RegWriteDword(RegRoot root, const char* keyPath, const char* name, uint32_t value);
bool RegWriteString(RegRoot root, const char* keyPath, const char* name, const char* value);
bool RegCreateKey(RegRoot root, const char* keyPath);
