// SPDX-License-Identifier: MIT
#include "message_box.h"

#include "platform/process.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

namespace keyblot::window {

namespace {
MsgBoxHook &hook()
{
    static MsgBoxHook h;
    return h;
}

// While it lives, the box's widgets get a key only once it was pressed afresh: a key's
// auto-repeat is dropped, and so is the release of a key pressed before the box was shown.
// Both systems flag a held key's repeats (X11's detectable auto-repeat, Windows' previous key
// state), and Qt passes that on as QKeyEvent::isAutoRepeat.
class FreshKeysOnly : public QObject
{
public:
    explicit FreshKeysOnly(QWidget *box) : m_box(box) { qApp->installEventFilter(this); }
    ~FreshKeysOnly() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_box)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat()) {
            // Accepted, so that no shortcut (a button's mnemonic) takes it either.
            event->accept();
            return true;
        }
        // Where the system sends a held key's repeats as a release and a press at the same
        // moment, Qt does not always see the pair: a press that comes with the release of a
        // key this box never saw pressed is the same held key (0: no time given).
        if (type == QEvent::KeyPress) {
            const auto released = m_releasedUnseen.constFind(key->key());
            if (released != m_releasedUnseen.cend() && key->timestamp() != 0 &&
                *released == key->timestamp()) {
                event->accept();
                return true;
            }
            m_pressed.insert(key->key());
        }
        if (type == QEvent::KeyRelease && !m_pressed.remove(key->key())) {
            m_releasedUnseen.insert(key->key(), key->timestamp());
            event->accept();
            return true;
        }
        return false;
    }

private:
    QWidget *m_box;
    QSet<int> m_pressed;
    QHash<int, quint64> m_releasedUnseen; // key: when its release came, unpressed here
};
} // namespace

int execBox(QMessageBox &box)
{
    const FreshKeysOnly filter(&box);
    return box.exec();
}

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
    const int answer = execBox(box);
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
        QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, owner.data());
        execBox(box);
    });
}

} // namespace keyblot::window
