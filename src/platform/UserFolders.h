// Where the program's folders are: the install folder (read-only), its "Config" folder, and
// the per-user work folders "Temps" and "ThumbnailTemps" and the shared layout folder.
#pragma once

#include <string>

constexpr char kPathSep = '/';

// The install folder (the data: "Config", "MANUAL", "registry"), with a trailing separator:
// the program's own folder when it holds "Config" (the folder the build lays out), else the
// data folder of a standard install beside the program's bin/ folder (share/kestrova/).
// KESTROVA_INSTALL_DIR overrides it (tests).
std::string GetInstallFolder();
// The folder our stand-in libraries are loaded from, with a trailing separator: "drivers/"
// of the build's folder (or of KESTROVA_INSTALL_DIR), or the library folder of a standard
// install (lib/kestrova/). Empty when the program's own place is unknown.
std::string GetDriversFolder();
// The install folder's "Config" folder, with a trailing separator; it stands where a
// Windows program would use the Windows folder.
std::string GetConfigFolder();
// The user's home folder without a trailing separator: $HOME when it is an absolute path,
// else this user's entry of the password database; empty when neither names one. Per-user
// data never falls back to a folder that other users share.
std::string GetHomeFolder();
// $XDG_CACHE_HOME/kestrova/ (default ~/.cache/kestrova/), with a trailing separator; empty
// when no home folder is known.
std::string GetUserCacheFolder();
// The per-user "Temps" and "ThumbnailTemps" folders, with a trailing separator (empty when
// no home folder is known).
std::string GetTempsFolder();
std::string GetThumbnailTempsFolder();
// $XDG_DATA_HOME/VARNO/KVT (default ~/.local/share/VARNO/KVT), with a trailing separator.
std::string GetSharedLayoutFolder();
// Makes sure a folder is fit to be a work folder: folders missing on the way are made with
// mode 0700; the folder itself must be a real folder (not a symbolic link) that belongs to
// this user, and group and others lose any access to it. For "Temps" and "ThumbnailTemps"
// the cache root above them is checked the same way first. False, with the reason (naming
// the folder) in *problem, when the folder cannot be made or is refused.
bool EnsureWorkFolder(const std::string& folder, std::string* problem = nullptr);
// The per-user work folders "Temps" and "ThumbnailTemps" are run-time folders (FileSystem.h):
// once checked they are held open.
// When the folder is one of the run-time folders, it is checked and held (FsHoldRunFolder);
// any other folder is the caller's own and is taken as it stands (true).
bool EnsureWorkFolderIfOwn(const std::string& folder, std::string* problem = nullptr);
// The checked work folder as EnsureWorkFolder checks it (made first when `make` is set), as
// an open descriptor of the folder; below the cache root each step is opened from the one
// before. -1 with the reason.
int OpenWorkFolder(const std::string& folder, std::string* problem, bool make);
// The cache root, "Temps" and "ThumbnailTemps" by EnsureWorkFolder.
bool EnsureUserFolders(std::string* problem = nullptr);
