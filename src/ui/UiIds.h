// Panel, control and command numbers of our ui.def that code outside the engine addresses by
// name.
#pragma once

// ui.def panels the code shows by number.
constexpr int UI_PANEL_OPENING = 1;
constexpr int UI_PANEL_SELECT_PHOTO = 2; // the grid of the small thumbnails
constexpr int UI_PANEL_SELECT_PHOTO_MEDIUM = 3;
constexpr int UI_PANEL_SELECT_PHOTO_LARGE = 4;
constexpr int UI_PANEL_SELECT_PHOTO_TINY = 31;
constexpr int UI_PANEL_LOADING = 5;
constexpr int UI_PANEL_EDIT_PHOTO = 8;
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
// Message panels carry the message number as their panel number.
constexpr int UI_MESSAGE_DPOF_ORDER = 22;
constexpr int UI_MESSAGE_ERROR = 50;
constexpr int UI_MESSAGE_HELP_MISSING = 51;
// No program can show the help pages; line 294 names their folder.
constexpr int UI_MESSAGE_HELP_NO_VIEWER = 66;
constexpr int UI_MSG_HELP_FOLDER_LINE = 294;
constexpr int UI_MESSAGE_PAPER_CONFIRM = 55;
constexpr int UI_MESSAGE_PRINT_SETTINGS = 57; // the printer refused the print settings
constexpr int UI_MESSAGE_DISK_FULL = 61;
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

// Controls of the settings panel.
constexpr int UI_CONFIG_MIN_SIZE_X = 52;
constexpr int UI_CONFIG_MIN_SIZE_Y = 53;
constexpr int UI_CONFIG_VERSION = 352;
constexpr int UI_CONFIG_SIZE_SMALL = 2700;
constexpr int UI_CONFIG_SIZE_MEDIUM = 2701;
constexpr int UI_CONFIG_SIZE_LARGE = 2702;
constexpr int UI_CONFIG_SIZE_TINY = 2712;
constexpr int UI_CONFIG_SORT_KIND_0 = 2703;
constexpr int UI_CONFIG_SORT_KIND_1 = 2704;
constexpr int UI_CONFIG_SORT_KIND_2 = 2705;
constexpr int UI_CONFIG_SORT_ASCENDING = 2706;  // ThumbnailSortOrder 1
constexpr int UI_CONFIG_SORT_DESCENDING = 2707; // ThumbnailSortOrder 0
constexpr int UI_CONFIG_NO_OPENING = 2708;
constexpr int UI_CONFIG_SHOW_MESSAGES = 2709;
constexpr int UI_CONFIG_OK = 2710;
constexpr int UI_CONFIG_CANCEL = 2711;
constexpr int UI_CONFIG_COUNT_ONE = 2713;  // SelectPhotoCount 1
constexpr int UI_CONFIG_COUNT_ZERO = 2714; // SelectPhotoCount 0

// Controls of every message panel.
constexpr int UI_MSG_BUTTON1 = 1;
constexpr int UI_MSG_BUTTON2 = 2;
constexpr int UI_MSG_SET_CHECK = 3;
constexpr int UI_MSG_CAPTION = 289;
constexpr int UI_MSG_ICON = 290;
constexpr int UI_MSG_FIRST_LINE = 291;
constexpr int UI_MSG_LAST_LINE = 299;
constexpr int UI_MSG_PAPER_LINE = 293;       // message 55
constexpr int UI_MSG_ORIENTATION_LINE = 294; // message 55

// Controls of the end panel.
constexpr int UI_END_QUIT = 1;
constexpr int UI_END_RETURN = 2;

// Controls of the print-wait panel: the animation places, Cancel, the title and the progress.
constexpr int UI_WAIT_FIRST_STEP = 5200;
constexpr int UI_WAIT_STEP_COUNT = 12;
constexpr int UI_WAIT_CANCEL = 2;
constexpr int UI_WAIT_TITLE = 289;
constexpr int UI_WAIT_PROGRESS = 291;

// Controls the main window clicks on the current panel's behalf.
constexpr int UI_PRINT_BUTTON = 2800;  // the print panel's Print
constexpr int UI_WHEEL_CONTROL = 400;  // the wheel, as a click with the delta
constexpr int UI_COPY_PLUS = 3501;     // edit panel: copies + (repeating)
constexpr int UI_COPY_MINUS = 3500;    // copies -
constexpr int UI_SET_ALL_PLUS = 2100;  // set-all +
constexpr int UI_SET_ALL_MINUS = 2101; // set-all -
constexpr int UI_OPENING_IGNORED = 6;  // the opening's settings button does nothing there

// Controls of the print panel.
constexpr int UI_PRINT_CAPTION = 3;         // the printer name after the control's text
constexpr int UI_PRINT_NOW = 9;             // print with the current settings
constexpr int UI_PRINT_MARGIN_CAPTION = 101;
constexpr int UI_PRINT_PAPER_NAME = 109;
constexpr int UI_PRINT_SHEETS = 112;
constexpr int UI_PRINT_WITH_SETUP = 1500;   // print through the print-setup dialog
constexpr int UI_PRINT_KIND_FIRST = 1501;   // kinds 1 to 6: 1501 to 1506, 7 to 9: 1520 to 1522
constexpr int UI_PRINT_SPEED = 1507;
constexpr int UI_PRINT_QUALITY = 1508;
constexpr int UI_PRINT_BEST = 1509;
constexpr int UI_PRINT_ALL_PAGES = 1510;
constexpr int UI_PRINT_PAGE_RANGE = 1511;
constexpr int UI_PRINT_FIRST_PAGE = 1512;
constexpr int UI_PRINT_LAST_PAGE = 1513;
constexpr int UI_PRINT_COPIES = 1514;
constexpr int UI_PRINT_KIND_NOTE = 1517;
constexpr int UI_PRINT_CORRECTION_NOTE = 1518;
constexpr int UI_PRINT_MARGIN_FIRST = 1523; // margin choices 0, 1, 2: 1523 to 1525
// The print panel's paper kind i (0 based) and back.
constexpr int UiPrintKindControl(int i) { return i < 6 ? 1501 + i : 1514 + i; }
constexpr int UiPrintKindIndex(int control)
{
    return control >= 1501 && control <= 1506 ? control - 1501
           : control >= 1520 && control <= 1522 ? control - 1514
                                                : -1;
}
// Messages the print road asks.
constexpr int UI_MESSAGE_CORRECTION_SMALL = 52;
constexpr int UI_MESSAGE_CORRECTION_SLOW = 54;
constexpr int UI_MESSAGE_CORRECTION_DRIVER = 56;
