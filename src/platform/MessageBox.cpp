// Message boxes over QMessageBox, the test hook while one is set, or the error output when
// nobody could answer.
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
    // With no one to answer (no window system, or the offscreen platform of headless runs) the
    // box must not wait: its caption and text go to the error output and the default answers.
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!widgets || QGuiApplication::platformName().compare(QStringLiteral("offscreen"),
                                                            Qt::CaseInsensitive) == 0) {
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
