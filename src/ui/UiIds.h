// Panel, control and command numbers of our ui.def that code outside the engine addresses by
// name.
#pragma once

// ui.def panels the code shows by number.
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

// Ids of the number label of grid cell k (0 based) on the photo grid panels, and of the copies
// label beside it. They run 35, 40, 45, ... in steps of 5, but skip the ids of the paging
// buttons: 100 is 223, and on the 35-cell grid the tenth buttons 150 to 159 are kept free by
// using 233 for 150 and 243 for 155.
constexpr int UiGridLabelId(int k)
{
    const int id = 35 + 5 * k;
    return id == 100 ? 223 : id == 150 ? 233 : id == 155 ? 243 : id;
}
// The copies label is the number label's id + 1, with 221, 231 and 241 for the moved ones.
constexpr int UiGridCopiesLabelId(int k)
{
    const int id = UiGridLabelId(k);
    return id == 223 ? 221 : id == 233 ? 231 : id == 243 ? 241 : id + 1;
}
