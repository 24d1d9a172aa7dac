// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace keyblot::window {

// A label that reports clicks (caption labels and help panels).
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

Q_SIGNALS:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// An option button that answers to a click anywhere on its rectangle, not only on its caption.
class OptionButton : public QRadioButton
{
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// The multi-line read-only info field. text() gives back exactly what was set, line breaks
// as written; the box shows them as line breaks.
class MultiLineField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MultiLineField(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

private:
    QString m_text;
};

} // namespace keyblot::window
