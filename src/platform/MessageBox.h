// Modal message boxes with no owner window, and a hook that lets tests answer them.
#pragma once

#include <functional>

enum class MessageBoxIcon { None, Stop, Exclamation, Information };

// Shows the text (UTF-8) with an OK button; returns 1 (the button pressed). Without a
// display (no window system, or the offscreen one) the caption and text go to stderr.
int ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

// While set, message boxes are not shown but handed to the hook, whose answer is returned.
using MessageBoxHook = std::function<int(const char* text, const char* caption, MessageBoxIcon)>;
void SetMessageBoxHook(MessageBoxHook hook);
