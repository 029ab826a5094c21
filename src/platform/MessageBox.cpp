// Message boxes over QMessageBox, or the test hook while one is set, or stderr without a
// display.
#include "platform/MessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace
{
std::mutex hookMutex;
MessageBoxHook hook;
} // namespace

void SetMessageBoxHook(MessageBoxHook h)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = std::move(h);
}

int ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon)
{
    MessageBoxHook current;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        current = hook;
    }
    if (current)
        return current(text ? text : "", caption ? caption : "", icon);
    // Without a display nobody could answer: the text goes to stderr and the box answers
    // its only button.
    const QString platform = QGuiApplication::platformName();
    if (QApplication::instance() == nullptr || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal")) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        return 1;
    }
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageBoxIcon::Stop:
        qicon = QMessageBox::Critical;
        break;
    case MessageBoxIcon::Exclamation:
        qicon = QMessageBox::Warning;
        break;
    case MessageBoxIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MessageBoxIcon::None:
        break;
    }
    QMessageBox box(qicon, QString::fromUtf8(caption ? caption : ""),
                    QString::fromUtf8(text ? text : ""), QMessageBox::Ok);
    box.exec();
    return 1;
}
