// SPDX-License-Identifier: MIT
#include "message_box.h"

#include "platform/process.h"

#include <QMessageBox>
#include <QPointer>

namespace keyblot::window {

namespace {
MsgBoxHook &hook()
{
    static MsgBoxHook h;
    return h;
}
} // namespace

void setMsgBoxHook(MsgBoxHook h)
{
    hook() = std::move(h);
}

int MsgBox(const QString &prompt, int style, const QString &title, QWidget *parent)
{
    if (hook())
        return hook()(prompt, style, title);

    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (style & 0x70) {
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((style & 0x7) == vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Style 36 has no default-button flag: the first button, Yes, is the default.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    switch (answer) {
    case QMessageBox::Yes:
        return vbYes;
    case QMessageBox::No:
        return vbNo;
    default:
        return 1; // OK
    }
}

void installErrorBox(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    platform::Process::setErrorSink([owner](const QString &title, const QString &message) {
        QMessageBox::critical(owner.data(), title, message);
    });
}

} // namespace keyblot::window
