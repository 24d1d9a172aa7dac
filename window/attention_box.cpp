// SPDX-License-Identifier: MIT
#include "attention_box.h"

#include "window/message_box.h"
#include "window/window_texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace keyblot::window {

namespace {
// One function-local hook, made on first use, shared by setRestBoxHook and askMaskTheRest.
RestBoxHook &hook()
{
    static RestBoxHook h;
    return h;
}
} // namespace

void setRestBoxHook(RestBoxHook h)
{
    hook() = std::move(h);
}

RestAnswer askMaskTheRest(const QString &prompt, const QString &title, QWidget *parent)
{
    // A non-empty hook answers alone; no widget is made.
    if (hook())
        return hook()(prompt, title);
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(prompt);
    box.setIcon(QMessageBox::Warning);
    QPushButton *mask = box.addButton(texts::MaskTheRestButton, QMessageBox::AcceptRole);
    QPushButton *leave = box.addButton(texts::LeaveThemButton, QMessageBox::RejectRole);
    box.setDefaultButton(mask);
    box.setEscapeButton(leave);
    execBox(box);
    // Every ending but the mask button, including Escape and closing the box, gives LeaveThem.
    return box.clickedButton() == mask ? RestAnswer::MaskTheRest : RestAnswer::LeaveThem;
}

} // namespace keyblot::window
