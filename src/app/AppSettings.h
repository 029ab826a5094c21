// Loading the global state at start-up: the registry's user settings, every VRKS3.CFG key with
// its default, the thumbnail grid, the media keys and the accepted layout revisions; and the
// save of the user settings at exit.
#pragma once

#include <cstddef>
#include <string>

#include "app/AppState.h"

// Key paths of the user settings and of the machine settings.
constexpr const char* kUserKey = "SoftWare\\VARNO\\VARNO Kestrova3.1";
constexpr const char* kMachineKey = "Software\\VARNO\\VARNO Kestrova3.1";
constexpr const char* kConfigFileName = "VRKS3.CFG";

// The registry value names of the eight user settings, in their order.
extern const char* const kUserConfigNames[USERCONFIG_COUNT];

// All of the start-up load into the global state; 1 when ready, 0 on failure, with the reason
// in *problem (naming the file and why) when given.
int LoadAppSettings(std::string* problem = nullptr);

// Every numeric setting is held to a range of its own when it is read (registry values by
// their value name, VRKS3.CFG keys as "Section.Key"): a value outside it is replaced by the
// nearest end, and one line on stderr names the setting, the value and what is used instead.
// A setting the table does not list is returned as it is.
struct NumericSettingRange {
    const char* name;
    int low;
    int high;
};
// The range of a setting (null when the table does not list it).
const NumericSettingRange* FindNumericSettingRange(const char* name);
// The value held to the setting's range; `shown` names it in the line when the table's name is
// not the key's own (the photo grid's keys of every size share one row).
int BoundedSetting(const char* name, int value, const char* shown = nullptr);
// 1 when all eight user settings and the photo folder came from the registry.
int LoadUserConfigsFromRegistry();
void SaveUserConfigsToRegistry();
int ReadKvtVersionRange(KvtVersionRange* range);
// The program path's folder from the machine settings (with a trailing '/'), or the
// platform's install folder (found from the program's own place) when the machine settings
// name none. Returns out.
char* GetInstallFolder(char* out, size_t outSize);
// Builds the cell rectangles from the chosen thumbnail geometry; more than 64 cells are cut to
// whole rows that fit.
void BuildThumbnailGrid(AppState& state);
