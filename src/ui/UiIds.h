// Panel, control and command numbers of our ui.def that code outside the engine addresses by
// name.
#pragma once

// Panel of the settings dialog and the end panel.
constexpr int UI_PANEL_OPENING = 1;
constexpr int UI_PANEL_LOADING = 5;
constexpr int UI_PANEL_EDIT_INFO = 12; // the edit panel's information dialog
constexpr int UI_PANEL_SELECT_LAYOUT = 13;
constexpr int UI_PANEL_PRINT = 15;
constexpr int UI_PANEL_LAYOUT_OPTION = 16;
constexpr int UI_PANEL_CONFIG = 17;
constexpr int UI_PANEL_PRINT_RUNMODE2 = 18;
constexpr int UI_PANEL_END = 30;
constexpr int UI_PANEL_SELECT_PAPER = 35;
// The backdrop of the DPOF opening: a panel of its own, so that the information dialog's
// buttons are never live behind the DPOF question.
constexpr int UI_PANEL_DPOF_OPENING = 37;
constexpr int UI_PANEL_PRINT_WAIT = 42;
constexpr int UI_PANEL_PRINT_ABORTING = 44;
constexpr int UI_PANEL_PRINT_COMPLETED = 45;
constexpr int UI_PANEL_RUNMODE3_WAIT = 62;
constexpr int UI_PANEL_RUNMODE3_COMPLETED = 63;
// The highest panel number our ui.def defines.
constexpr int UI_PANEL_COUNT = 70;
