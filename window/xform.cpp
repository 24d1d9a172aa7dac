#include "xform.h"

#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/list_controls.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "window/help_texts.h"
#include "window/layout.h"
#include "window/look.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace keyblot::window {

using platform::Process;

namespace {

QLineEdit *makeField(QWidget *parent, const QString &text)
{
    auto *field = new QLineEdit(text, parent);
    field->setReadOnly(true);
    return field;
}

} // namespace

XForm::XForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("XForm"));
    setWindowTitle(QStringLiteral("Keyblot"));
    createControls();
    placeControls();
    applyLook(*this);
    Form_Load();
}

XForm::~XForm() = default;

std::unique_ptr<XForm> openMainWindow()
{
    platform::installErrorBox(nullptr);
    auto form = std::make_unique<XForm>();
    platform::installErrorBox(form.get()); // from now on, centred on the window
    form->showMaximized();
    return form;
}

void XForm::createControls()
{
    Drive1 = new platform::DriveListBox(this);
    Dir1 = new platform::DirListBox(this);
    File1 = new platform::FileListBox(this);
    CurrentFile = makeField(this, QString());
    FileType = new MultiLineField(this);
    FileType->setText(QStringLiteral("double click file name to get file type\r\n"));
    KeyWordStatus =
        makeField(this, QStringLiteral("chose an 'ID' keyword below and double click file name."));
    Pt_Name =
        makeField(this, QStringLiteral("chose an \"ID\" keyword below and double click file name"));
    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    Option1 = new OptionButton(masking::texts::PatientId, Picture1);
    Option2 = new OptionButton(masking::texts::SampleId, Picture1);
    X_Out = new QPushButton(QStringLiteral("Start 'X-ing' !"), this);
    Exit = new QPushButton(QStringLiteral("Exit"), this);
    Rationale = new QPushButton(QStringLiteral("Rationale"), this);
    Command1 = new QPushButton(QStringLiteral("Instructions"), this);
    RationaleText = new ClickLabel(help::RationaleText, this);
    InstructionsText = new ClickLabel(help::InstructionsText, this);
    Label1 = new ClickLabel(QStringLiteral("Choose a keyword from the list below."), this);
    Label2 = new ClickLabel(QStringLiteral("Selected file:"), this);
    Label3 = new ClickLabel(QStringLiteral("File  type:"), this);
    Label4 = new ClickLabel(QStringLiteral("Key word status:"), this);
    Label5 = new ClickLabel(QStringLiteral("Patient name:"), this);
    Label6 =
        new ClickLabel(QStringLiteral("Double click file name to get file information."), this);

    const std::pair<QWidget *, const char *> names[] = {{Drive1, "Drive1"},
                                                        {Dir1, "Dir1"},
                                                        {File1, "File1"},
                                                        {CurrentFile, "CurrentFile"},
                                                        {FileType, "FileType"},
                                                        {KeyWordStatus, "KeyWordStatus"},
                                                        {Pt_Name, "Pt_Name"},
                                                        {Picture1, "Picture1"},
                                                        {Option1, "Option1"},
                                                        {Option2, "Option2"},
                                                        {X_Out, "X_Out"},
                                                        {Exit, "Exit"},
                                                        {Rationale, "Rationale"},
                                                        {Command1, "Command1"},
                                                        {RationaleText, "RationaleText"},
                                                        {InstructionsText, "InstructionsText"},
                                                        {Label1, "Label1"},
                                                        {Label2, "Label2"},
                                                        {Label3, "Label3"},
                                                        {Label4, "Label4"},
                                                        {Label5, "Label5"},
                                                        {Label6, "Label6"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    for (ClickLabel *panel : {RationaleText, InstructionsText}) {
        panel->setWordWrap(true);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        connect(panel, &ClickLabel::Click, this, &XForm::HideHelpPanels);
    }
    RationaleText->hide();
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions lie on the window's surface, beneath every control: where a caption's rectangle
    // runs under a list, a field or a button (Label6 under File1's first row), that control is
    // on top and gets the mouse.
    for (ClickLabel *label : {Label1, Label2, Label3, Label4, Label5, Label6}) {
        label->lower();
        connect(label, &ClickLabel::Click, this, &XForm::HideHelpPanels);
    }
    for (QPushButton *button : {X_Out, Exit, Rationale, Command1}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(Drive1, &platform::DriveListBox::Change, this, &XForm::Drive1_Change);
    connect(Dir1, &platform::DirListBox::Change, this, &XForm::Dir1_Change);
    connect(File1, &platform::FileListBox::Click, this, &XForm::File1_Click);
    connect(File1, &platform::FileListBox::DblClick, this, &XForm::File1_DblClick);
    // clicked, not toggled: the handler runs once for every choice, also of the button
    // already chosen, by mouse, keyboard or program (QAbstractButton::click).
    connect(Option1, &QRadioButton::clicked, this, &XForm::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &XForm::Option2_Click);
    connect(X_Out, &QPushButton::clicked, this, &XForm::X_Out_Click);
    connect(Exit, &QPushButton::clicked, this, &XForm::Exit_Click);
    connect(Rationale, &QPushButton::clicked, this, &XForm::Rationale_Click);
    connect(Command1, &QPushButton::clicked, this, &XForm::Command1_Click);
}

void XForm::placeControls()
{
    const double dpi = logicalDpiX();
    for (const layout::Place &p : layout::places) {
        QWidget *container = p.container == "Picture1" ? Picture1 : static_cast<QWidget *>(this);
        auto *widget = container->findChild<QWidget *>(
            QLatin1String(p.control.data(), qsizetype(p.control.size())),
            Qt::FindDirectChildrenOnly);
        Q_ASSERT(widget);
        widget->setGeometry(layout::toPixels(p.left, dpi), layout::toPixels(p.top, dpi),
                            layout::toPixels(p.width, dpi), layout::toPixels(p.height, dpi));
    }
    resize(layout::toPixels(layout::windowWidth, dpi), layout::toPixels(layout::windowHeight, dpi));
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
    const int answer =
        platform::MsgBox(masking::texts::ConfirmPrompt, platform::vbYesNo | platform::vbQuestion,
                         masking::texts::ConfirmTitle, this);
    if (answer != platform::vbYes) {
        Pt_Name->setText(masking::texts::ChickenBanner);
        return;
    }
    m_lastPaint.invalidate();
    QStringList notMasked;
    const masking::Outcome done =
        masking::MaskSelectedFiles(state, IdKeyword, File1Source(true), *this, &notMasked);
    if (!done) {
        // The files before the failing one are masked, those after it untouched: the message
        // says which file, what failed and how far the batch got.
        Process::fail(*done.failure);
        return;
    }
    // DONE must not be read as "every identifier is gone" while some files keep theirs.
    if (!notMasked.isEmpty())
        platform::MsgBox(masking::texts::notMaskedPrompt(IdKeyword, notMasked),
                         platform::vbOKOnly | platform::vbExclamation,
                         masking::texts::NotMaskedTitle, this);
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
