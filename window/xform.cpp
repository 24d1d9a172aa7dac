// SPDX-License-Identifier: MIT
#include "xform.h"

#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "window/attention_box.h"
#include "window/control_table.h"
#include "window/layout.h"
#include "window/list_controls.h"
#include "window/look.h"
#include "window/message_box.h"
#include "window/window_texts.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace keyblot::window {

using platform::Process;

namespace {

// A control's caption or initial text, as its kind of widget takes it.
void setCaption(QWidget *widget, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        field->setText(text);
    else if (auto *field = qobject_cast<MultiLineField *>(widget))
        field->setText(text);
}

} // namespace

XForm::XForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("XForm"));
    setWindowTitle(QLatin1String(texts::WindowCaption));
    createControls();
    applyLook(*this);
    Form_Load();
}

XForm::~XForm() = default;

std::unique_ptr<XForm> openMainWindow()
{
    window::installErrorBox(nullptr);
    auto form = std::make_unique<XForm>();
    window::installErrorBox(form.get()); // from now on, centred on the window
    form->showMaximized();
    return form;
}

void XForm::createControls()
{
    const double dpi = logicalDpiX();
    for (const Control &c : controls) {
        QWidget *container = c.container == "Picture1" ? Picture1 : static_cast<QWidget *>(this);
        QWidget *widget = c.make(*this, container);
        widget->setObjectName(QLatin1String(c.name.data(), qsizetype(c.name.size())));
        if (c.caption)
            setCaption(widget, QString::fromLatin1(c.caption));
        widget->setGeometry(layout::toPixels(c.left, dpi), layout::toPixels(c.top, dpi),
                            layout::toPixels(c.width, dpi), layout::toPixels(c.height, dpi));
        applyControlLook(widget, c);
        if (c.hiddenAtStart)
            widget->hide();
        switch (c.kind) {
        case Kind::Caption:
            // Captions lie on the window's surface, beneath every control: where a caption's
            // rectangle runs under a list, a field or a button (Label6 under File1's first
            // row), that control is on top and gets the mouse.
            widget->lower();
            Q_FALLTHROUGH();
        case Kind::HelpPanel:
            connect(static_cast<ClickLabel *>(widget), &ClickLabel::Click, this,
                    &XForm::HideHelpPanels);
            break;
        case Kind::Button:
            static_cast<QPushButton *>(widget)->setAutoDefault(false);
            static_cast<QPushButton *>(widget)->setDefault(false);
            break;
        case Kind::Field:
            if (auto *field = qobject_cast<QLineEdit *>(widget))
                field->setReadOnly(true); // the multi-line field is read-only by its kind
            break;
        case Kind::Box:
            static_cast<QFrame *>(widget)->setFrameShape(QFrame::Box);
            break;
        case Kind::DriveList:
        case Kind::DirList:
        case Kind::FileList:
        case Kind::Option:
            break;
        }
    }
    resize(layout::toPixels(layout::windowWidth, dpi), layout::toPixels(layout::windowHeight, dpi));

    connect(Drive1, &window::DriveListBox::Change, this, &XForm::Drive1_Change);
    connect(Dir1, &window::DirListBox::Change, this, &XForm::Dir1_Change);
    connect(File1, &window::FileListBox::Click, this, &XForm::File1_Click);
    connect(File1, &window::FileListBox::DblClick, this, &XForm::File1_DblClick);
    // clicked, not toggled: the handler runs once for every choice, also of the button
    // already chosen, by mouse, keyboard or program (QAbstractButton::click).
    connect(Option1, &QRadioButton::clicked, this, &XForm::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &XForm::Option2_Click);
    connect(X_Out, &QPushButton::clicked, this, &XForm::X_Out_Click);
    connect(Exit, &QPushButton::clicked, this, &XForm::Exit_Click);
    connect(Rationale, &QPushButton::clicked, this, &XForm::Rationale_Click);
    connect(Command1, &QPushButton::clicked, this, &XForm::Command1_Click);
}

masking::FileListSource XForm::File1Source(bool withSelection) const
{
    masking::FileListSource source{File1->Path(), File1->nativePath(), File1->current(), {}};
    if (withSelection) {
        // The bound is taken once, as the batch takes it.
        const int last = File1->ListCount() - 1;
        for (int i = 0; i <= last; ++i) {
            if (File1->Selected(i))
                source.selected.append(File1->name(i));
        }
    }
    return source;
}

void XForm::HideHelpPanels()
{
    RationaleText->setVisible(false);
    InstructionsText->setVisible(false);
}

QString XForm::FullPathOfSelection() const
{
    return masking::FullPathOfSelection(File1Source(false));
}

void XForm::Form_Load()
{
    if (!Process::setCurrentDirectory(platform::systemRoot())) {
        Process::fail({QStringLiteral("change to the directory"),
                       platform::systemRoot(),
                       QStringLiteral("The directory cannot be entered"),
                       {}});
        return;
    }
    IdKeyword = masking::texts::PatientId;
}

void XForm::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;
    // The root once more, though the load already went there: deliberate, keep it; it costs
    // nothing.
    if (!Process::setCurrentDirectory(platform::systemRoot())) {
        Process::fail({QStringLiteral("change to the directory"),
                       platform::systemRoot(),
                       QStringLiteral("The directory cannot be entered"),
                       {}});
        return;
    }
    // The argument-less operation on the three lists: the focus, so that File1 has it after
    // start-up and the arrow keys move through the files at once.
    Drive1->setFocus();
    Dir1->setFocus();
    File1->setFocus();
    if (File1->ListCount() > 0)
        File1->setListIndex(0);
    CurrentFile->setText(FullPathOfSelection());
    // Option1's click handler hides the panels already; hiding them again last is deliberate.
    Option1->click();
    HideHelpPanels();
}

void XForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window system activates the window again after every message box or switch:
    // only the first activation is the start-up one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated)
        Form_Activate();
}

void XForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activated || event->spontaneous())
        return;
    // Without a window manager (a bare X server, Xvfb) the window is never made active:
    // start up all the same once the window system has had time to activate it.
    QTimer::singleShot(ActivationGrace, this, [this] {
        if (isVisible())
            Form_Activate();
    });
}

void XForm::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Form_Click();
}

void XForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    drawLines(*this, painter);
}

void XForm::Drive1_Change()
{
    HideHelpPanels();
    Dir1->setPath(Drive1->Drive());
}

void XForm::Dir1_Change()
{
    HideHelpPanels();
    File1->setPath(Dir1->nativePath());
}

void XForm::File1_Click()
{
    HideHelpPanels();
    CurrentFile->setText(FullPathOfSelection());
}

void XForm::File1_DblClick()
{
    if (const masking::Outcome done =
            masking::InspectFile(state, IdKeyword, File1Source(false), *this);
        !done)
        Process::fail(*done.failure);
}

void XForm::Option1_Click()
{
    HideHelpPanels();
    IdKeyword = masking::texts::PatientId;
}

void XForm::Option2_Click()
{
    HideHelpPanels();
    IdKeyword = masking::texts::SampleId;
}

void XForm::X_Out_Click()
{
    HideHelpPanels();
    const int answer = window::MsgBox(texts::ConfirmPrompt, window::vbYesNo | window::vbQuestion,
                                      texts::ConfirmTitle, this);
    if (answer != window::vbYes) {
        Pt_Name->setText(texts::ChickenBanner);
        return;
    }
    m_lastPaint.invalidate();
    const masking::FileListSource source = File1Source(true);
    QList<masking::BatchEntry> entries;
    const masking::Outcome done =
        masking::MaskSelectedFiles(state, IdKeyword, source, *this, &entries);
    if (!done) {
        // The files before the failing one are masked, those after it untouched: the message
        // says which file, what failed and how far the batch got.
        Process::fail(*done.failure);
        return;
    }
    CheckAfterDone(source, entries);
}

void XForm::CheckAfterDone(const masking::FileListSource &source,
                           const QList<masking::BatchEntry> &entries)
{
    // DONE must not be read as "every identifier is gone" while a file keeps one anywhere in
    // its text part, or cannot be read at all.
    const QList<masking::FileLeft> left = masking::checkBatch(
        IdKeyword.toLatin1(), source.nativePath, entries, state.file1, state.textPart);
    if (left.isEmpty())
        return;
    const bool canMask = std::any_of(left.cbegin(), left.cend(), [](const masking::FileLeft &f) {
        return !f.keywords.isEmpty();
    });
    const QString prompt = texts::checkPrompt(IdKeyword, left, entries.size(), canMask);
    if (!canMask) {
        window::MsgBox(prompt, window::vbOKOnly | window::vbExclamation, texts::NotMaskedTitle,
                       this);
        return;
    }
    if (askMaskTheRest(prompt, texts::NotMaskedTitle, this) != RestAnswer::MaskTheRest)
        return;
    m_lastPaint.invalidate();
    const masking::RestOutcome rest =
        masking::maskTheRest(left, source.Path, source.nativePath, state.file1, this);
    if (!rest) {
        Process::fail(*rest.failure);
        return;
    }
    window::MsgBox(texts::restPrompt(IdKeyword, rest.masked, rest.left),
                   window::vbOKOnly | (rest.left.isEmpty() ? 0 : window::vbExclamation),
                   texts::RestTitle, this);
}

void XForm::present()
{
    // Show each file's findings while it is handled, without taking input; no more often
    // than a display can show them.
    if (m_lastPaint.isValid() && m_lastPaint.elapsed() < 30)
        return;
    m_lastPaint.start();
    for (QWidget *field : {static_cast<QWidget *>(CurrentFile), static_cast<QWidget *>(FileType),
                           static_cast<QWidget *>(KeyWordStatus), static_cast<QWidget *>(Pt_Name)})
        field->repaint();
}

void XForm::Exit_Click()
{
    Process::end(0);
}

void XForm::Rationale_Click()
{
    InstructionsText->setVisible(false);
    RationaleText->setVisible(true);
}

void XForm::Command1_Click()
{
    RationaleText->setVisible(false);
    InstructionsText->setVisible(true);
}

} // namespace keyblot::window
