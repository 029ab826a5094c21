// Where the program's folders are: the install folder (read-only), its "Config" folder, and
// the per-user work folders "Temps" and "ThumbnailTemps" and the shared layout folder.
#pragma once

#include <string>

constexpr char kPathSep = '/';

// The executable's folder, with a trailing separator. KESTROVA_INSTALL_DIR overrides it
// (tests, and installs whose registry names another folder).
std::string GetInstallFolder();
// The install folder's "Config" folder, with a trailing separator; it stands where a
// Windows program would use the Windows folder.
std::string GetConfigFolder();
// $XDG_CACHE_HOME/kestrova/ (default ~/.cache/kestrova/), with a trailing separator.
std::string GetUserCacheFolder();
// The per-user "Temps" and "ThumbnailTemps" folders, with a trailing separator.
std::string GetTempsFolder();
std::string GetThumbnailTempsFolder();
// $XDG_DATA_HOME/VARNO/KVT (default ~/.local/share/VARNO/KVT), with a trailing separator.
std::string GetSharedLayoutFolder();
// Creates the cache root, "Temps" and "ThumbnailTemps" (mode 0700) when missing.
// Returns false when one cannot be made.
bool EnsureUserFolders();
