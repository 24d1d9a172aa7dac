// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QMouseEvent>

namespace keyblot::window {

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, and only the left button raises Click.
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT Click();
}

MultiLineField::MultiLineField(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void MultiLineField::setText(const QString &text)
{
    // m_text keeps "\r\n" as given while the box shows plain "\n": "type\r\n" is shown as "type\n"
    // yet text() returns "type\r\n".
    m_text = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(shown);
}

} // namespace keyblot::window
