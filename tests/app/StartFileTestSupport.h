// Helpers of the start-file tests: which panels are still stand-ins in this build, and the
// start file that prints without panels.
#pragma once

#include <initializer_list>
#include <string>

// The class names of the slots whose panel the factory still makes as a placeholder, joined
// with blanks; empty when every slot has its real panel. Asks a hidden-mode main window made
// on the current settings (the caller's folders), then resets the application state.
std::string PanelsStillPlaceholders(std::initializer_list<int> slots);

// A start file with every panel off, the photo path and the layout, and PrintPaper
// "PhotoPaper".
std::string HiddenPrintStartFile(const std::string& photos, const char* layout = "A4_4.KVF");
