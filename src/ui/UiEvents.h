// The event vocabulary that the engine writes and the panels read: the kinds of event word 0,
// the control-event flags and the command codes of the common buttons and shortcuts.
#pragma once

#include <cstdint>

// Raw mouse kinds, for input no control took.
constexpr uint32_t EVENT_MOUSEDOWN = 1;
constexpr uint32_t EVENT_MOUSEUP = 2;
constexpr uint32_t EVENT_MOUSEMOVE = 4;
// Whole event codes.
constexpr uint32_t EVENT_ITEMCHANGED = 1134;
constexpr uint32_t EVENT_TAB = 1138;
constexpr uint32_t EVENT_LOADERDONE = 1144;
constexpr uint32_t EVENT_PRINTDONE = 1224;
constexpr uint32_t EVENT_PRINTNEXTJOB = 1225;
constexpr uint32_t EVENT_PRINTABORTED = 1226;
// Control events: the top bit, a high mark and the low flags.
constexpr uint32_t EVENT_CONTROL = 0x80000000u;
constexpr uint32_t EVENT_CHOSEN = 0x10000000u;   // pressed or chosen
constexpr uint32_t EVENT_RELEASED = 0x20000000u; // released
constexpr uint32_t EVENT_PRESSED = 0x1;
constexpr uint32_t EVENT_CLICKED = 0x2;
constexpr uint32_t EVENT_CHECKED = 0x10;
constexpr uint32_t EVENT_UNCHECKED = 0x20;
constexpr uint32_t EVENT_OPTIONCHOSEN = 0x100;
constexpr uint32_t EVENT_SLIDERCHANGED = 0x1000;
constexpr uint32_t EVENT_EDITCHANGED = 0x10000;
constexpr uint32_t EVENT_EDITFOCUS = 0x20000;
constexpr uint32_t EVENT_COMMAND = 0x100000;

// Command codes of the common buttons (their control ids) and the shortcuts.
constexpr int CMD_EXIT = 5;
constexpr int CMD_CONFIG = 6;
constexpr int CMD_HELP = 7;
constexpr int CMD_BACK = 8;
constexpr int CMD_NEXT = 9;
constexpr int CMD_GOTO_SELECTPHOTO = 10;
constexpr int CMD_GOTO_EDITPHOTO = 11;
constexpr int CMD_GOTO_LAYOUT = 12;
constexpr int CMD_GOTO_PRINT = 13;
