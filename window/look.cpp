// SPDX-License-Identifier: MIT
#include "look.h"

#include "window/control_table.h"
#include "window/layout.h"
#include "window/xform.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPainter>

#include <array>
#include <string_view>

// The icon lives in a static library: its resource must be registered by hand.
static void registerLookResources()
{
    Q_INIT_RESOURCE(look);
}

namespace keyblot::window {

namespace {

struct Line
{
    int x1, y1, x2, y2; // twips
    // White AND the pixel beneath: leaves every pixel as it was. Drawn all the same: deliberate,
    // not a line to tidy away.
    bool maskPen;
};

inline constexpr std::array<Line, 7> lines{{
    {96, 2304, 9408, 2304, false},
    {2592, 96, 2592, 6816, false},
    {96, 96, 9408, 96, false},
    {96, 96, 96, 6816, false},
    {96, 6816, 9408, 6816, false},
    {9408, 96, 9408, 6816, false},
    {2760, 3480, 2760, 2760, true},
}};

const QColor cyan(0, 255, 255);
const QColor paleYellow(255, 255, 192);

QWidget *control(XForm &form, std::string_view name)
{
    auto *widget = form.findChild<QWidget *>(QLatin1String(name.data(), qsizetype(name.size())));
    Q_ASSERT(widget);
    return widget;
}

// The window's cyan is meant for its own surface only: controls with a default background
// get the window system's colour back instead of inheriting it.
void keepSystemBackground(QWidget *widget)
{
    const QPalette system = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, system.color(group, QPalette::Window));
    widget->setPalette(palette);
}

// The focus follows the tab indexes; labels never take it. Picture1 is a stop of its own
// between X_Out and the option buttons, as the order asks: a frame takes no focus unless told.
void setFocusOrder(XForm &form)
{
    std::array<const Control *, controls.size()> byIndex{};
    for (const Control &c : controls)
        byIndex[std::size_t(c.tabIndex)] = &c;
    form.Picture1->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = nullptr;
    QWidget *first = nullptr;
    for (const Control *c : byIndex) {
        if (c->kind == Kind::Caption || c->kind == Kind::HelpPanel)
            continue;
        QWidget *widget = control(form, c->name);
        if (previous)
            QWidget::setTabOrder(previous, widget);
        else
            first = widget;
        previous = widget;
    }
    QWidget::setTabOrder(previous, first);
}

// Qt places a top-level window by its frame but sizes it by its inner area, and the frame is
// known only once the window system has drawn one. The inner size starts at the whole outer
// size; the first time the window comes back from maximized (or minimized), its frame is
// measured and the inner size made smaller by it, so that the restored window's outer bounds
// are the ones laid out. The frame is measured at the resize that restores the window, not at
// the change of state: a window manager may draw a maximized window with a thinner frame and
// tell the new one only after the state. From then on the window system keeps whatever bounds
// the user gives the window.
class RestoredBounds : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowStateChange)
            m_restoring = form->windowState() == Qt::WindowNoState && form->isVisible();
        else if (m_restoring && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            restore(form);
        return false;
    }

private:
    void restore(QWidget *form)
    {
        form->removeEventFilter(this);
        deleteLater();
        const QSize frame = form->frameGeometry().size() - form->geometry().size();
        const double dpi = form->logicalDpiX();
        form->move(layout::toPixels(layout::windowLeft, dpi),
                   layout::toPixels(layout::windowTop, dpi));
        form->resize(layout::toPixels(layout::windowWidth, dpi) - frame.width(),
                     layout::toPixels(layout::windowHeight, dpi) - frame.height());
    }

    bool m_restoring = false;
};

} // namespace

void applyControlLook(QWidget *widget, const Control &look)
{
    if (look.pointSize > 0) {
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(look.pointSize);
        font.setWeight(QFont::Normal);
        widget->setFont(font);
    }
    QPalette palette;
    switch (look.background) {
    case Background::Transparent:
        widget->setAutoFillBackground(false);
        break;
    case Background::Default:
        keepSystemBackground(widget);
        break;
    case Background::White:
        keepSystemBackground(widget);
        palette = widget->palette();
        palette.setColor(QPalette::Base, Qt::white);
        widget->setPalette(palette);
        break;
    case Background::PaleYellow:
        palette = widget->palette();
        palette.setColor(QPalette::Window, paleYellow);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        break;
    }
    if (look.text != 0) {
        palette = widget->palette();
        palette.setColor(QPalette::Text, QColor::fromRgb(look.text));
        widget->setPalette(palette);
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(look.wordWrap);
    }
    if (look.kind == Kind::HelpPanel) {
        // A text longer than the panel runs to its bottom edge: the border is a frame of its
        // own on top, so that the text never paints over it.
        widget->setContentsMargins(1, 1, 1, 1);
        auto *border = new QFrame(widget);
        border->setObjectName(QStringLiteral("border"));
        border->setFrameStyle(QFrame::Box | QFrame::Plain);
        border->setLineWidth(1);
        border->setAttribute(Qt::WA_TransparentForMouseEvents);
        border->setGeometry(widget->rect());
    }
}

void applyLook(XForm &form)
{
    registerLookResources();

    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, cyan);
    form.setPalette(palette);
    form.setAutoFillBackground(true);

    // A picture box is opaque: the option buttons stand on the system's colour, not on cyan.
    form.Picture1->setAutoFillBackground(true);
    for (QLineEdit *field : {form.CurrentFile, form.KeyWordStatus, form.Pt_Name})
        field->setAlignment(Qt::AlignLeft);
    for (QWidget *field :
         {static_cast<QWidget *>(form.CurrentFile), static_cast<QWidget *>(form.FileType),
          static_cast<QWidget *>(form.KeyWordStatus), static_cast<QWidget *>(form.Pt_Name)})
        field->setFocusPolicy(Qt::StrongFocus);
    setFocusOrder(form);

    QIcon icon;
    icon.addFile(QStringLiteral(":/keyblot/keyblot-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/keyblot/keyblot-32.png"), QSize(32, 32));
    form.setWindowIcon(icon);

    const double dpi = form.logicalDpiX();
    form.move(layout::toPixels(layout::windowLeft, dpi), layout::toPixels(layout::windowTop, dpi));
    form.installEventFilter(new RestoredBounds(&form));
}

void drawLines(XForm &form, QPainter &painter)
{
    const double dpi = form.logicalDpiX();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Line &line : lines) {
        painter.setPen(
            QPen(line.maskPen ? QColor(Qt::white) : form.palette().color(QPalette::WindowText), 1));
        painter.setCompositionMode(line.maskPen ? QPainter::RasterOp_SourceAndDestination
                                                : QPainter::CompositionMode_SourceOver);
        painter.drawLine(layout::toPixels(line.x1, dpi), layout::toPixels(line.y1, dpi),
                         layout::toPixels(line.x2, dpi), layout::toPixels(line.y2, dpi));
    }
    painter.restore();
}

} // namespace keyblot::window
