// A small ui.def with one control of every kind and solid-colour pictures, built in code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "UiTestSupport.h"

namespace uifixture
{
constexpr Rgb kBack{200, 200, 200};
constexpr Rgb kPushNormal{255, 0, 0};
constexpr Rgb kPushSelect{0, 255, 0};
constexpr Rgb kPushFocus{0, 0, 255};
constexpr Rgb kPushDisable{128, 128, 128};
constexpr Rgb kOverlay{10, 20, 30};
constexpr Rgb kThumb{250, 250, 0};
constexpr Rgb kTrack{0, 100, 0};
constexpr Rgb kEdit{255, 255, 255};

// The [PANEL0001] ... part and what comes before it; `extraPanels` is appended.
std::string Definition(const std::string& panel4 = std::string());
// Writes the pictures and ui.def into `dir`; returns the ui.def path.
std::filesystem::path Build(const std::filesystem::path& dir,
                            const std::string& definition = Definition());
} // namespace uifixture
