// Font set-up of the drawing layer: the GUI application Qt needs for fonts, the installed font
// files, and the table that maps the face names of our data files to installed families.
#pragma once

#include <string>

// Makes sure a GUI application object exists (offscreen when no display is configured), so that
// code outside the platform layer can measure and draw text without knowing Qt. Safe to call
// often, from the thread that owns the application.
void EnsureGuiApplication();

// The installed family that a face of our data files draws with ('@' of vertical faces
// removed first); unknown faces fall back to the default sans family.
std::string ResolveFaceFamily(const char* face);
