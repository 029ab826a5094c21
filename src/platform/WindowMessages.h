// Numeric ids of the messages the main window handles: the window's own input and life-cycle
// messages and the panel messages that panels and worker threads post or send to it.
#pragma once

#include <cstdint>

// Window messages (input arrives as these, whatever produced it).
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// Mouse button flags in wParam of the mouse messages.
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_SHIFT = 0x0004;
constexpr uintptr_t MK_CONTROL = 0x0008;

// lParam flags of WM_IME_COMPOSITION.
constexpr intptr_t GCS_COMPSTR = 0x0008;
constexpr intptr_t GCS_RESULTSTR = 0x0800;

// Virtual key codes the window routes.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;

// The panel messages.
constexpr uint32_t WM_PANEL_NEXT = 0x464;
constexpr uint32_t WM_PANEL_BACK = 0x465;
constexpr uint32_t WM_PANEL_END = 0x466;
constexpr uint32_t WM_PANEL_HELP = 0x467;
constexpr uint32_t WM_PANEL_CONFIG = 0x468;
constexpr uint32_t WM_PANEL_RETURN = 0x469;
constexpr uint32_t WM_PANEL_QUIT = 0x46A;
constexpr uint32_t WM_PANEL_LAYOUTOPTION = 0x46B;
constexpr uint32_t WM_PANEL_MESSAGEBOX = 0x46C;
constexpr uint32_t WM_PANEL_MESSAGEBOXCLOSED = 0x46D;
constexpr uint32_t WM_PANEL_PRINTSTART = 0x46F;
constexpr uint32_t WM_PANEL_REPLACE = 0x470;
constexpr uint32_t WM_PANEL_GOTO = 0x471;
constexpr uint32_t WM_PANEL_NOTIFY = 0x478;
constexpr uint32_t WM_PANEL_TIMER = 0x4CB;
constexpr uint32_t WM_PANEL_RELEASEMOUSE = 0x4CC;
constexpr uint32_t WM_PANEL_PROGRESS = 0x52C;
constexpr uint32_t WM_PANEL_LOADSTARTUP = 0x590;
constexpr uint32_t WM_PANEL_AUTOPRINT = 0x5F4;
constexpr uint32_t WM_PANEL_REPEAT = 0x658;

// Packs a client position into lParam as the mouse messages carry it (signed 16-bit halves).
constexpr intptr_t MakePointParam(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
}
constexpr int PointParamX(intptr_t lParam)
{
    return static_cast<int16_t>(lParam & 0xFFFF);
}
constexpr int PointParamY(intptr_t lParam)
{
    return static_cast<int16_t>((lParam >> 16) & 0xFFFF);
}
