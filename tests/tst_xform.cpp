// SPDX-License-Identifier: MIT
#include "masking/text_masking.h"
#include "masking/texts.h"
#include "platform/file_slot.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/support/fcs_builder.h"
#include "tests/support/fixtures.h"
#include "window/attention_box.h"
#include "window/control_table.h"
#include "window/layout.h"
#include "window/list_controls.h"
#include "window/message_box.h"
#include "window/window_texts.h"
#include "window/xform.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keyblot;
using window::XForm;
namespace texts = masking::texts;
namespace windowTexts = window::texts;

namespace {

// The first widget that a mouse press reaches: the window system's hit test.
class PressRecorder : public QObject
{
public:
    // Keeps only the first widget that received a mouse press while the recorder was installed.
    // The QPointer becomes null if that widget is destroyed, so a stale pointer is never compared.
    QPointer<QWidget> first;

protected:
    // Installed on the application, so it sees every event before its receiver does. It returns
    // false so that each press still reaches its widget and has its usual effect on the window.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // A press that a child ignores is sent on to its parent. The !first check stops the parent
        // from overwriting the child, so `first` holds the widget that the hit test chose.
        if (event->type() == QEvent::MouseButtonPress && !first && object->isWidgetType())
            first = static_cast<QWidget *>(object);
        return false;
    }
};

// Treats any object whose name begins with "Label" as a caption. hitTest lets every other control
// win over a caption, and expects a click that lands on a caption to hide the help panels.
bool isCaption(const QWidget *widget)
{
    return widget->objectName().startsWith(QLatin1String("Label"));
}

// A control's rectangle in the window's coordinates.
QRect inWindow(const QWidget *control, const QWidget *window)
{
    // Maps the control's origin into the window and keeps the control's size, so rectangles of
    // controls with different parents can be compared in one coordinate space.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

} // namespace

// Qt Test runs each private slot as one test. init runs before each test and cleanup after it, so
// every test starts with fresh hooks and a fresh directory of sample files.
class TestXForm : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    // The exit codes that the program passed to its end hook, in order. Tests expect {1} after a
    // failure and {0} after Exit.
    QList<int> m_ends;
    // One entry per message box, as "prompt|style|title", in the order asked. When a batch was
    // confirmed, entry 0 is the confirmation, and any later entry is a box shown after DONE.
    QStringList m_asked;
    // The answer that the message-box hook returns. init resets it to Yes, so batches run unless a
    // test sets No.
    int m_answer = window::vbYes;
    // A new temporary directory for each test, removed when reset in cleanup. checkAfterDone
    // replaces it so that its file is alone in the list.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The process's working directory before the test. It is restored in cleanup because
    // constructing XForm moves the current directory to the system root.
    QString m_startDir;

    // With no name this gives the directory itself. Paths use native separators because that is
    // how the controls report them.
    QString native(const QString &name = QString()) const
    {
        return QDir::toNativeSeparators(name.isEmpty() ? m_dir->path() : m_dir->filePath(name));
    }
    // A started window on the test directory, as after `cd DIR && keyblot`.
    std::unique_ptr<XForm> startedForm()
    {
        // The current directory is set before construction because the lists open on whatever
        // directory is current when XForm is created.
        QDir::setCurrent(m_dir->path());
        auto form = std::make_unique<XForm>();
        form->show();
        // If the window system does not activate the window in time, Form_Activate is called
        // directly so that the start-up steps still run before the test goes on.
        if (!QTest::qWaitForWindowActive(form.get()))
            form->Form_Activate();
        return form;
    }
    void clickEntry(XForm &f, int row, Qt::KeyboardModifiers modifiers = {})
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport at the row's
        // centre and takes the normal mouse path through selection.
        const QRect r = f.File1->visualRect(f.File1->model()->index(row, 0));
        QTest::mouseClick(f.File1->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    // A press and release, then the second press that the window system reports as a
    // double-click, as a real double-click arrives.
    static void doubleClickAt(QWidget *viewport, QPoint at)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        // The final release ends the double-click, so no button is left held for later events.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
    void doubleClickEntry(XForm &f, int row)
    {
        // The row's centre is in viewport coordinates, which is why doubleClickAt receives the
        // viewport and not the list.
        doubleClickAt(f.File1->viewport(),
                      f.File1->visualRect(f.File1->model()->index(row, 0)).center());
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void createdState();
    void startUp();
    void startUpActivationRunsOnce();
    void startUpOnAnEmptyDirectory();
    void startUpWithoutActivation();
    void helpPanels_data();
    void helpPanels();
    void navigation();
    void clicksInTheFileList();
    void hitTest_data();
    void hitTest();
    void keywordChoiceAndInspection();
    void inspectionOfAVanishedFileEndsTheProgram();
    void batchInListOrder();
    void batchAnsweredNo();
    void batchRightAfterStartUp();
    void filesThatKeepTheirValueNamedAfterDone_data();
    void filesThatKeepTheirValueNamedAfterDone();
    void checkAfterDone_data();
    void checkAfterDone();
    void realRestBoxAnsweredWithEscape();
    void maskTheRestFailureEndsTheProgram();
    void realConfirmationBoxAnsweredWithEnter();
    void heldKeyAnswersNoBox();
    void exitEndsAtOnce();
};

// Hooks replace the error box, the program's end and the message box, so a test can read what
// would have been shown instead of blocking or quitting.
void TestXForm::init()
{
    m_startDir = QDir::currentPath();
    m_errors.clear();
    m_ends.clear();
    m_asked.clear();
    m_answer = window::vbYes;
    // Only the message is kept. The sink's first argument is ignored.
    platform::Process::setErrorSink([this](const QString &, const QString &m) { m_errors << m; });
    platform::Process::setEndHook([this](int code) { m_ends << code; });
    // Each box is recorded and answered at once with m_answer, so no real modal box opens unless a
    // test clears this hook.
    window::setMsgBoxHook([this](const QString &prompt, int style, const QString &title) {
        m_asked << prompt + QLatin1Char('|') + QString::number(style) + QLatin1Char('|') + title;
        return m_answer;
    });
    // b.fcs is written before a.fcs, so the list order a, b, c that tests rely on comes from the
    // list's sorting and not from creation order.
    m_dir = std::make_unique<QTemporaryDir>();
    test::writeFile(m_dir->filePath(QStringLiteral("b.fcs")),
                    test::craftFcs("\\PATIENT ID\\BOB B\\SAMPLE ID\\S-2\\$TOT\\1\\"));
    test::writeFile(m_dir->filePath(QStringLiteral("a.fcs")),
                    test::craftFcs("\\PATIENT ID\\ANN A\\SAMPLE ID\\S-1\\$TOT\\1\\"));
    // c.txt holds the keyword and a backslash-delimited value but has no FCS header. The batch
    // still masks it, and the box after DONE names it.
    test::writeFile(m_dir->filePath(QStringLiteral("c.txt")), "plain text, PATIENT ID\\not fcs\\");
    // sub/deeper stays empty for the empty-directory start-up. sub/s.fcs is the only file that
    // navigation expects to see in sub.
    QDir(m_dir->path()).mkpath(QStringLiteral("sub/deeper"));
    test::writeFile(m_dir->filePath(QStringLiteral("sub/s.fcs")),
                    test::craftFcs("\\PATIENT ID\\SUE\\$TOT\\1\\"));
}

void TestXForm::cleanup()
{
    // Hooks are cleared before the next test, so one test's lambdas, which capture its locals,
    // never run later.
    platform::Process::resetHooks();
    window::setMsgBoxHook({});
    window::setRestBoxHook({});
    // The working directory is restored before the temporary directory is removed, so the process
    // no longer stands inside a directory being deleted.
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

// As created, before the window is shown and activated.
void TestXForm::createdState()
{
    QDir::setCurrent(m_dir->path());
    XForm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("Keyblot"));
    // Construction moves the process to the system root (the "load" step), while the lists below
    // still show the directory that was current at creation.
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), platform::systemRoot()); // load
    QCOMPARE(f.IdKeyword, texts::PatientId);
    QVERIFY(f.InstructionsText->isVisibleTo(&f));
    QVERIFY(!f.RationaleText->isVisibleTo(&f));
    QVERIFY(!f.Option1->isChecked() && !f.Option2->isChecked());
    QCOMPARE(f.CurrentFile->text(), QString());
    QCOMPARE(f.FileType->text(), QStringLiteral("double click file name to get file type\r\n"));
    QCOMPARE(f.KeyWordStatus->text(),
             QStringLiteral("chose an 'ID' keyword below and double click file name."));
    QCOMPARE(f.Pt_Name->text(),
             QStringLiteral("chose an \"ID\" keyword below and double click file name"));
    // The lengths pin the exact texts. 41 is the 39 characters of "double click file name to get
    // file type" plus the trailing "\r\n".
    QCOMPARE(f.FileType->text().size(), 41);
    QCOMPARE(f.KeyWordStatus->text().size(), 55);
    QCOMPARE(f.Pt_Name->text().size(), 54);
    QCOMPARE(f.RationaleText->text().size(), 432);
    QCOMPARE(f.InstructionsText->text().size(), 636);
    for (QLineEdit *field : {f.CurrentFile, f.KeyWordStatus, f.Pt_Name})
        QVERIFY(field->isReadOnly());
    QVERIFY(f.FileType->isReadOnly());
    QCOMPARE(f.X_Out->text(), QStringLiteral("Start 'X-ing' !"));
    QCOMPARE(f.Label3->text(), QStringLiteral("File  type:"));
    // Extended selection is what lets Ctrl-clicks and Ctrl+A build the multi-file batches used
    // below.
    QCOMPARE(f.File1->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The lists open on the directory Keyblot was started from.
    QCOMPARE(f.Dir1->Path(), native());
    QCOMPARE(f.File1->Path(), native());
    // Three entries, a.fcs, b.fcs and c.txt: the directory sub is not listed among the files, and
    // sorting puts a.fcs first and c.txt last.
    QCOMPARE(f.File1->ListCount(), 3);
    QCOMPARE(f.File1->List(0), QStringLiteral("a.fcs"));
    QCOMPARE(f.File1->List(2), QStringLiteral("c.txt"));
}

void TestXForm::startUp()
{
    auto f = startedForm();
    // Once activated, the start-up steps have run: the panels are hidden, PATIENT ID is chosen and
    // the first file is selected and current.
    QVERIFY(f->activated());
    QVERIFY(!f->InstructionsText->isVisible());
    QVERIFY(!f->RationaleText->isVisible());
    QVERIFY(f->Option1->isChecked());
    QVERIFY(!f->Option2->isChecked());
    QCOMPARE(f->IdKeyword, texts::PatientId);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("a.fcs")));
    QVERIFY(f->File1->Selected(0));
    QCOMPARE(f->File1->FileName(), QStringLiteral("a.fcs"));
    // The current directory stays at the system root after start-up, while the file list keeps the
    // test directory.
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), platform::systemRoot());
    QCOMPARE(f->File1->Path(), native());
}

// The window system activates the window again after a message box or a switch of windows:
// that must not run the start-up steps again.
void TestXForm::startUpActivationRunsOnce()
{
    // State is changed first, then focus leaves the window and returns. If activation re-ran
    // start-up, Option1 would be checked again and a.fcs would be current, which is what the final
    // checks rule out.
    auto f = startedForm();
    f->Option2->click();
    clickEntry(*f, 1);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.get()));
    QVERIFY(f->Option2->isChecked());
    QCOMPARE(f->IdKeyword, texts::SampleId);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
}

void TestXForm::startUpOnAnEmptyDirectory()
{
    // The empty directory: start-up must cope with a list that has no first entry to select.
    const QString empty = m_dir->filePath(QStringLiteral("sub/deeper"));
    QDir::setCurrent(empty);
    XForm f;
    f.show();
    if (!QTest::qWaitForWindowActive(&f))
        f.Form_Activate();
    QCOMPARE(f.File1->ListCount(), 0);
    QCOMPARE(f.File1->FileName(), QString());
    QVERIFY(f.Option1->isChecked());
    QVERIFY(!f.InstructionsText->isVisible());
    // Called directly because there is no row to click. With no current entry it reports nothing
    // and leaves FileType unchanged.
    f.File1_DblClick(); // no current entry: nothing happens
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(f.FileType->text(), QStringLiteral("double click file name to get file type\r\n"));
}

// A bare X server without a window manager never activates the window: start up all the same.
void TestXForm::startUpWithoutActivation()
{
    QDir::setCurrent(m_dir->path());
    XForm f;
    // Tool-tip windows are never activated here, so start-up has to come from something other than
    // activation.
    f.setWindowFlags(Qt::ToolTip); // a kind of window that the test platform never activates
    f.show();
    // Waits up to five grace periods, so start-up must run on its own once ActivationGrace has
    // passed without activation.
    QTRY_VERIFY_WITH_TIMEOUT(f.activated(), 5 * XForm::ActivationGrace);
    QVERIFY(!f.isActiveWindow());
    QVERIFY(f.Option1->isChecked());
    QVERIFY(!f.InstructionsText->isVisible());
    QCOMPARE(f.CurrentFile->text(), native(QStringLiteral("a.fcs")));
}

// Steps: R = Rationale, I = Instructions (Command1), then what is clicked to hide.
void TestXForm::helpPanels_data()
{
    // Each step is the object name of a widget to click, or one of the special names that
    // helpPanels handles itself. The two bools are the expected visibility of the panels
    // afterwards.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("rationale");
    QTest::addColumn<bool>("instructions");
    QTest::newRow("rationale") << QStringList{"Rationale"} << true << false;
    QTest::newRow("rationale then instructions")
        << QStringList{"Rationale", "Command1"} << false << true;
    QTest::newRow("rationale twice") << QStringList{"Rationale", "Rationale"} << true << false;
    QTest::newRow("instructions, click on it")
        << QStringList{"Command1", "InstructionsText"} << false << false;
    QTest::newRow("rationale, click on it")
        << QStringList{"Rationale", "RationaleText"} << false << false;
    // One row per caption: clicking any caption hides the instructions.
    for (const char *label : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"})
        QTest::addRow("instructions, click on %s", label)
            << QStringList{"Command1", label} << false << false;
    QTest::newRow("instructions, click on the window")
        << QStringList{"Command1", "XForm"} << false << false;
    QTest::newRow("instructions, choose SAMPLE ID")
        << QStringList{"Command1", "Option2"} << false << false;
    QTest::newRow("instructions, choose PATIENT ID")
        << QStringList{"Command1", "Option1"} << false << false;
    QTest::newRow("instructions, click a file")
        << QStringList{"Command1", "File1"} << false << false;
    // A double-click on a file inspects it without hiding the instructions, unlike a single click.
    QTest::newRow("instructions, double-click a file keeps it")
        << QStringList{"Command1", "File1 twice"} << false << true;
}

void TestXForm::helpPanels()
{
    QFETCH(QStringList, steps);
    auto f = startedForm();
    for (const QString &step : steps) {
        // "XForm" clicks the window itself at (3, 3). "File1" clicks the second row. "File1 twice"
        // calls the double-click handler directly. Any other step clicks the centre of the child
        // with that name.
        if (step == QLatin1String("XForm"))
            QTest::mouseClick(f.get(), Qt::LeftButton, {}, QPoint(3, 3));
        else if (step == QLatin1String("File1"))
            clickEntry(*f, 1);
        else if (step == QLatin1String("File1 twice"))
            f->File1_DblClick();
        else
            QTest::mouseClick(f->findChild<QWidget *>(step), Qt::LeftButton);
    }
    QTEST(f->RationaleText->isVisible(), "rationale");
    QTEST(f->InstructionsText->isVisible(), "instructions");
}

void TestXForm::navigation()
{
    auto f = startedForm();
    // The instructions are shown first, so the hiding done by the directory change can be
    // observed.
    f->Command1->click();
    const QString before = f->CurrentFile->text();
    // setPath reports success and, through Dir1_Change, moves the file list to sub, which holds
    // only s.fcs.
    QVERIFY(f->Dir1->setPath(native(QStringLiteral("sub"))));
    QVERIFY(!f->InstructionsText->isVisible()); // Dir1_Change hides the panels
    QCOMPARE(f->File1->Path(), native(QStringLiteral("sub")));
    QCOMPARE(f->File1->ListCount(), 1);
    QCOMPARE(f->File1->List(0), QStringLiteral("s.fcs"));
    // Changing directory does not change CurrentFile. It still names the file chosen at start-up.
    QCOMPARE(f->CurrentFile->text(), before);

    // Opening an entry of the directory list moves it, and the file list follows.
    QListWidgetItem *deeper = nullptr;
    for (int i = 0; i < f->Dir1->count(); ++i)
        if (f->Dir1->item(i)->text().trimmed() == QLatin1String("deeper"))
            deeper = f->Dir1->item(i);
    QVERIFY(deeper);
    // The item is scrolled into view so that its rectangle lies inside the viewport and the
    // double-click reaches it.
    f->Dir1->scrollToItem(deeper);
    doubleClickAt(f->Dir1->viewport(), f->Dir1->visualItemRect(deeper).center());
    QCOMPARE(f->Dir1->Path(), native(QStringLiteral("sub/deeper")));
    QCOMPARE(f->File1->ListCount(), 0);

    // Back on the drive: the directory list opens where it last was on that drive.
    QSignalSpy dirChanges(f->Dir1, &window::DirListBox::Change);
    // Re-selecting the drive keeps the directory last used on that drive, and the spy shows that
    // no Change signal is emitted.
    f->Drive1_Change();
    QCOMPARE(f->Dir1->Path(), native(QStringLiteral("sub/deeper")));
    QCOMPARE(dirChanges.count(), 0);
    // A directory that cannot be listed: the failure rule.
    QVERIFY(!f->Dir1->setPath(native(QStringLiteral("missing"))));
    QCOMPARE(m_ends, QList<int>{1});
    QVERIFY(m_errors.value(0).contains(native(QStringLiteral("missing"))));
    QCOMPARE(f->Dir1->Path(), native(QStringLiteral("sub/deeper")));
}

void TestXForm::clicksInTheFileList()
{
    auto f = startedForm();
    // A plain click makes c.txt current. The Ctrl-click then adds a.fcs and makes it current,
    // while b.fcs stays unselected.
    clickEntry(*f, 2);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("c.txt")));
    clickEntry(*f, 0, Qt::ControlModifier);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("a.fcs")));
    QVERIFY(f->File1->Selected(0) && !f->File1->Selected(1) && f->File1->Selected(2));
    // The keyboard moves the current row from a.fcs (row 0) to b.fcs (row 1), and CurrentFile
    // follows.
    QTest::keyClick(f->File1, Qt::Key_Down);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
    // Ctrl+A selects every row without clearing the current one.
    QTest::keyClick(f->File1, Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QVERIFY(f->File1->Selected(i));
    // Neither a click nor the keyword choice writes the findings.
    QCOMPARE(f->FileType->text(), QStringLiteral("double click file name to get file type\r\n"));
}

// Clicks at window coordinates, through the window system's hit test: the control laid out at
// a point gets the press, unless another control that is not a caption lies there too. One row
// double-clicks the first file, the row that a caption over the list used to swallow.
void TestXForm::hitTest_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("point");
    // Every control in the layout table gets five rows: its four corners and its centre.
    for (const window::Control &place : window::controls) {
        const QString name = QString::fromLatin1(place.name.data(), qsizetype(place.name.size()));
        for (const char *point : {"top left", "top right", "bottom left", "bottom right", "centre"})
            QTest::addRow("%s, %s", qPrintable(name), point) << name << QString::fromLatin1(point);
    }
    // The extra row double-clicks the first file through the window, to show that no caption over
    // the list takes the press.
    QTest::newRow("File1, first row double-clicked")
        << QStringLiteral("File1") << QStringLiteral("first row");
}

void TestXForm::hitTest()
{
    QFETCH(QString, control);
    QFETCH(QString, point);
    auto f = startedForm();
    // Sizes come from the layout's own units, converted at the window's logical DPI. 9600 by 7000
    // makes the window hold the whole layout, so no control is clipped.
    const double dpi = f->logicalDpiX();
    f->resize(window::layout::toPixels(9600, dpi),
              window::layout::toPixels(7000, dpi)); // the whole layout
    QWidget *target = f->findChild<QWidget *>(control);
    QVERIFY(target);
    // The help panels are hidden after start-up, so the one under test is shown first or it could
    // never receive a press.
    if (target == f->InstructionsText)
        f->Command1_Click();
    else if (target == f->RationaleText)
        f->Rationale_Click();

    const QRect r = inWindow(target, f.get());
    QPoint at = r.center();
    // Each corner is moved 2 pixels inward. QRect's right and bottom are the last pixels inside
    // the rectangle, so the point stays within the control and off its edge.
    if (point == QLatin1String("top left"))
        at = r.topLeft() + QPoint(2, 2);
    else if (point == QLatin1String("top right"))
        at = r.topRight() + QPoint(-2, 2);
    else if (point == QLatin1String("bottom left"))
        at = r.bottomLeft() + QPoint(2, -2);
    else if (point == QLatin1String("bottom right"))
        at = r.bottomRight() + QPoint(-2, -2);
    else if (point == QLatin1String("first row"))
        at = f->File1->viewport()->mapTo(
            f.get(), f->File1->visualRect(f->File1->model()->index(0, 0)).center());

    // The expected receiver is the last control in table order whose rectangle contains the point.
    // Captions, hidden controls and the target's own ancestors or descendants never take the press
    // from the target.
    QWidget *expected = target;
    for (const window::Control &place : window::controls) {
        QWidget *other =
            f->findChild<QWidget *>(QLatin1String(place.name.data(), qsizetype(place.name.size())));
        if (other == target || isCaption(other) || !other->isVisible() ||
            other->isAncestorOf(target) || target->isAncestorOf(other))
            continue;
        if (inWindow(other, f.get()).contains(at))
            expected = other;
    }
    // A click on a caption hides the help panels: show one to see it go.
    if (isCaption(expected))
        f->Command1_Click();

    PressRecorder presses;
    qApp->installEventFilter(&presses);
    if (point == QLatin1String("first row"))
        QTest::mouseDClick(f->windowHandle(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, at);
    qApp->removeEventFilter(&presses);

    QVERIFY(presses.first);
    // A child of the expected control also counts, for example a list's viewport receiving a click
    // meant for the list.
    QVERIFY2(presses.first == expected || expected->isAncestorOf(presses.first),
             qPrintable(QStringLiteral("%1 got the press, not %2")
                            .arg(presses.first->objectName(), expected->objectName())));
    if (isCaption(expected) || expected == f->InstructionsText || expected == f->RationaleText)
        QVERIFY(!f->InstructionsText->isVisible() && !f->RationaleText->isVisible());
    // The double-click on row 0 inspects a.fcs. It is an FCS file with PATIENT ID "ANN A".
    if (point == QLatin1String("first row")) {
        QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("a.fcs")));
        QCOMPARE(f->FileType->text(), QStringLiteral("FCS"));
        QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'PATIENT ID' found"));
        QCOMPARE(f->Pt_Name->text(), QStringLiteral("ANN A"));
    }
}

void TestXForm::keywordChoiceAndInspection()
{
    auto f = startedForm();
    // Choosing a keyword does not rewrite the status. Only an inspection does.
    const QString status = f->KeyWordStatus->text();
    QTest::mouseClick(f->Option2, Qt::LeftButton);
    QCOMPARE(f->IdKeyword, texts::SampleId);
    QCOMPARE(f->KeyWordStatus->text(), status);
    // Row 1 is b.fcs, whose SAMPLE ID value is "S-2".
    doubleClickEntry(*f, 1);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
    QCOMPARE(f->FileType->text(), QStringLiteral("FCS"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'SAMPLE ID' found"));
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("S-2"));

    // Back to PATIENT ID by keyboard: the next inspection looks for it.
    f->Option2->setFocus();
    // The option buttons are exclusive, so Up from Option2 checks Option1 and switches the keyword
    // back. Pt_Name keeps its old value until the next inspection.
    QTest::keyClick(f->Option2, Qt::Key_Up);
    QVERIFY(f->Option1->isChecked());
    QCOMPARE(f->IdKeyword, texts::PatientId);
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("S-2"));
    doubleClickEntry(*f, 1);
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'PATIENT ID' found"));
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("BOB B"));

    // c.txt contains "PATIENT ID" as text, but the inspection does not read it as an FCS file, so
    // it reports the keyword as not found.
    doubleClickEntry(*f, 2);
    QCOMPARE(f->FileType->text(), QStringLiteral("not FCS"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'PATIENT ID' not found"));
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("not found"));
    QVERIFY(m_errors.isEmpty());
}

void TestXForm::inspectionOfAVanishedFileEndsTheProgram()
{
    auto f = startedForm();
    clickEntry(*f, 1);
    // b.fcs is removed after it was made current, so the inspection cannot open it.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("b.fcs"))));
    f->File1_DblClick();
    // The failure ends the program with code 1 after a single error that names the file. FileType
    // is not rewritten and the file slot is left closed.
    QCOMPARE(m_ends, QList<int>{1});
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().contains(native(QStringLiteral("b.fcs"))));
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
    QCOMPARE(f->FileType->text(), QStringLiteral("double click file name to get file type\r\n"));
    QVERIFY(!f->state.file1.isOpen());
}

// Selected last-to-first, handled first-to-last; the findings of the last file stay shown.
void TestXForm::batchInListOrder()
{
    auto f = startedForm();
    // Selection goes c, b, a. The checks below show that the batch still handles a, b, c, because
    // the last file named in CurrentFile is c.txt.
    clickEntry(*f, 2);
    clickEntry(*f, 1, Qt::ControlModifier);
    clickEntry(*f, 0, Qt::ControlModifier);
    // The instructions are shown so that the test can check the batch hides them.
    f->Command1->click();
    QTest::mouseClick(f->X_Out, Qt::LeftButton);
    // The first box is the confirmation, with the style number and title that the hook records for
    // it.
    QCOMPARE(m_asked.value(0),
             windowTexts::ConfirmPrompt + QStringLiteral("|36|") + windowTexts::ConfirmTitle);
    // After DONE: c.txt was masked as ever, but it is no FCS file, which nobody can vouch for.
    QCOMPARE(m_asked.size(), 2);
    QVERIFY2(m_asked.last().contains(QLatin1String("\nc.txt: its text part cannot be read")),
             qPrintable(m_asked.last()));
    QVERIFY(!f->InstructionsText->isVisible());
    QVERIFY(m_errors.isEmpty());
    // CurrentFile is built as directory, separator and name, and shows the last file handled.
    QCOMPARE(f->CurrentFile->text(), native() + platform::separator() + QStringLiteral("c.txt"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("found"));
    QCOMPARE(f->FileType->text(), QStringLiteral("FCS"));
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    // The mask byte is "X". Each value is overwritten with as many as it had bytes: "ANN A" (5)
    // becomes XXXXX, and c.txt's "not fcs" (7) becomes XXXXXXX.
    QCOMPARE(f->state.MaskCell, QByteArray("X"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(f->File1->Selected(i));
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))),
             test::craftFcs("\\PATIENT ID\\XXXXX\\SAMPLE ID\\S-1\\$TOT\\1\\"));
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("c.txt"))),
             QByteArray("plain text, PATIENT ID\\XXXXXXX\\"));

    // A double-click on a masked file shows the run of "X".
    doubleClickEntry(*f, 1);
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("XXXXX"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'PATIENT ID' found"));
}

void TestXForm::batchAnsweredNo()
{
    auto f = startedForm();
    // With No, the batch stops before any file is touched.
    m_answer = window::vbNo;
    f->File1->selectAll();
    f->Rationale->click();
    const QString current = f->CurrentFile->text();
    const QByteArray a = test::readFile(m_dir->filePath(QStringLiteral("a.fcs")));
    f->X_Out_Click();
    QCOMPARE(f->Pt_Name->text(), windowTexts::ChickenBanner);
    // The position of the first '*' pins the banner's exact layout.
    QCOMPARE(f->Pt_Name->text().indexOf(QLatin1Char('*')), 30);
    QCOMPARE(f->CurrentFile->text(), current);
    QCOMPARE(f->KeyWordStatus->text(),
             QStringLiteral("chose an 'ID' keyword below and double click file name."));
    QVERIFY(!f->RationaleText->isVisible());
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))), a);
    // An empty header window shows that no file was even opened for the batch.
    QVERIFY(f->state.scan.HeaderWindow.isEmpty()); // no file was opened
}

void TestXForm::batchRightAfterStartUp()
{
    auto f = startedForm();
    // Right after start-up only a.fcs is selected, so only a.fcs is masked and b.fcs keeps "BOB
    // B".
    f->X_Out_Click();
    QCOMPARE(f->CurrentFile->text(), native() + platform::separator() + QStringLiteral("a.fcs"));
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QCOMPARE(f->Pt_Name->text().indexOf(QLatin1Char('*')), 33);
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("b.fcs"))).contains("\\BOB B\\"));
}

// Files whose keyword has no locatable value keep it: after the DONE banner one box says how
// many files need attention and names them, the first 20 and how many more. The text part
// holds the value under another delimiter: the box offers to mask the rest.
void TestXForm::filesThatKeepTheirValueNamedAfterDone_data()
{
    QTest::addColumn<int>("keeping");
    QTest::newRow("one file") << 1;
    QTest::newRow("twenty files") << 20;
    QTest::newRow("twenty-five files") << 25;
}

void TestXForm::filesThatKeepTheirValueNamedAfterDone()
{
    QFETCH(int, keeping);
    QStringList names;
    for (int i = 1; i <= keeping; ++i) {
        // Names are padded to two digits (k01 to k25) so that list order matches number order
        // after a.fcs and b.fcs.
        names << QStringLiteral("k%1.fcs").arg(i, 2, 10, QLatin1Char('0'));
        // '|' delimits these files, so the rule does not locate the value and the batch leaves it
        // in place.
        test::writeFile(m_dir->filePath(names.last()), test::craftFcs("|PATIENT ID|KEPT|$TOT|1|"));
    }
    QFile::remove(m_dir->filePath(QStringLiteral("c.txt"))); // not FCS: it would be named too
    auto f = startedForm();
    QString ptNameAtTheBox;
    QStringList offered;
    // The hook records the prompt and title, and reads Pt_Name while the box is up, to prove DONE
    // is shown before the box.
    window::setRestBoxHook([&](const QString &prompt, const QString &title) {
        offered << prompt + QLatin1Char('|') + title;
        ptNameAtTheBox = f->Pt_Name->text();
        return window::RestAnswer::LeaveThem;
    });
    f->File1->selectAll();
    f->X_Out_Click();
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QCOMPARE(m_asked.size(), 1); // the confirmation only
    QCOMPARE(offered.size(), 1);
    QCOMPARE(ptNameAtTheBox, texts::DoneBanner);
    const QStringList box = offered.last().split(QLatin1Char('|'));
    QCOMPARE(box.value(1), QStringLiteral("Not masked"));
    const QString prompt = box.value(0);
    // The total is keeping + 2 because a.fcs and b.fcs are selected too. One file takes "needs",
    // more take "need".
    QVERIFY2(prompt.startsWith(
                 keeping == 1
                     ? QStringLiteral("1 of the %1 selected files needs attention").arg(keeping + 2)
                     : QStringLiteral("%1 of the %2 selected files need attention")
                           .arg(keeping)
                           .arg(keeping + 2)),
             qPrintable(prompt));
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    for (int i = 0; i < qMin(keeping, 20); ++i)
        QCOMPARE(lines.value(2 + i),
                 names.at(i) + QStringLiteral(": 'PATIENT ID' value at byte 71 (data set 1) is "
                                              "not masked"));
    if (keeping > 20)
        QCOMPARE(lines.value(22), QStringLiteral("and %1 more").arg(keeping - 20));
    // The others were masked as ever; the kept ones are untouched.
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
    QCOMPARE(test::readFile(m_dir->filePath(names.last())),
             test::craftFcs("|PATIENT ID|KEPT|$TOT|1|"));
}

namespace {

// What each checkAfterDone row expects. NoBox means no box after DONE. MaskRest and LeaveRest are
// the answers to the rest box. InfoOnly means a message box without the offer to mask.
enum Answer { NoBox, MaskRest, LeaveRest, InfoOnly };

// A text part of backslash-delimited keywords, the identifier last; pad bytes of comment
// before it move it past the first 2000 bytes.
QByteArray withIdentifier(const test::Pairs &before, const QByteArray &keyword,
                          const QByteArray &value, int pad = 0)
{
    // The required keywords come first, then `before`, then the optional $COM padding, and the
    // identifier last. A pad of 2100 bytes moves the value past byte 2000.
    test::FcsSet set;
    set.delimiter = '\\';
    set.keywords = test::requiredKeywords() + before;
    if (pad)
        set.keywords.append({"$COM", QByteArray(pad, 'c')});
    set.keywords.append({keyword, value});
    return test::buildFcs({set});
}

// The 1-based byte where keyword's value starts.
QString valuePlace(const QByteArray &bytes, const QByteArray &keyword)
{
    // indexOf gives the 0-based index of the delimiter before the keyword. Adding the keyword's
    // length and two delimiters gives the value's 0-based index, and +1 makes it 1-based. Example:
    // a match at 100 with a 10-byte keyword gives 113.
    return QString::number(bytes.indexOf("\\" + keyword + "\\") + keyword.size() + 3);
}

} // namespace

// After DONE the whole text part is checked: what the rule missed is named in one box, and
// "Mask the rest" masks exactly what keyblot-cli's text scope masks with the same keywords.
void TestXForm::checkAfterDone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the real sample of that name
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("status"); // the inspection's, before the batch
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("boxLine");          // the file's line in the box
    QTest::addColumn<QList<QByteArray>>("masked"); // what the file ends as: these text-masked
    QTest::addColumn<QString>("afterRest");        // the start of the box after the rest

    // The same late file is used by both rows that follow, so the only difference between them is
    // the answer to the box.
    const QByteArray beyond = withIdentifier({}, "PATIENT ID", "JANE DOE", 2100);
    const QString at = valuePlace(beyond, "PATIENT ID");
    QTest::newRow("after byte 2000, masked")
        << "late.fcs" << beyond << texts::PatientId
        << "'PATIENT ID' not in the first 2000 bytes; found, value at byte " + at + " (data set 1)"
        << "JANE DOE" << int(MaskRest)
        << "late.fcs: 'PATIENT ID' value at byte " + at + " (data set 1) is not masked"
        << QList<QByteArray>{"PATIENT ID"}
        << QStringLiteral("1 file masked. Nothing is left that Keyblot can find.");
    QTest::newRow("after byte 2000, left")
        << "late.fcs" << beyond << texts::PatientId
        << "'PATIENT ID' not in the first 2000 bytes; found, value at byte " + at + " (data set 1)"
        << "JANE DOE" << int(LeaveRest)
        << "late.fcs: 'PATIENT ID' value at byte " + at + " (data set 1) is not masked"
        << QList<QByteArray>{} << QString();
    QTest::newRow("masked fully by the rule")
        << "early.fcs" << withIdentifier({}, "PATIENT ID", "JANE DOE") << texts::PatientId
        << "'PATIENT ID' found"
        << "JANE DOE" << int(NoBox) << QString() << QList<QByteArray>{"PATIENT ID"} << QString();
    QTest::newRow("value also in $FIL and the name")
        << "JANE DOE.fcs"
        << withIdentifier({{"$FIL", "jane doe.fcs"}, {"TUBE NAME", "tube 1"}}, "PATIENT ID",
                          "JANE DOE")
        << texts::PatientId << "'PATIENT ID' found"
        << "JANE DOE" << int(MaskRest)
        << "JANE DOE.fcs: its 'PATIENT ID' value also stands in $FIL; its 'PATIENT ID' value "
           "also stands in the file's name"
        << QList<QByteArray>{"PATIENT ID", "$FIL"}
        << "1 file masked. 1 file still needs a person:\n\nJANE DOE.fcs: its 'PATIENT ID' "
           "value stands in the file's name: rename it";
    // $BEGINSTEXT 0 with an end, as one acquisition program writes it: no supplemental TEXT.
    const QByteArray zero = test::zeroSupplementalBegin(
        {{"$FIL", "JANE DOE 1.fcs"}, {"$OP", "op"}, {"PATIENT ID", "JANE DOE"}});
    // The match starts at the keyword. Adding 10 bytes of keyword and 1 delimiter reaches the
    // value, and +1 makes it 1-based, hence +12.
    const QString zeroAt = QString::number(zero.indexOf("PATIENT ID|JANE DOE") + 12);
    QTest::newRow("supplemental TEXT begin 0, value also in $FIL")
        << "zero.fcs" << zero << texts::PatientId
        << "'PATIENT ID' found, value at byte " + zeroAt +
               " (data set 1), but not as the batch looks for it"
        << "JANE DOE" << int(MaskRest)
        << "zero.fcs: 'PATIENT ID' value at byte " + zeroAt +
               " (data set 1) is not masked; its 'PATIENT ID' value also stands in $FIL"
        << QList<QByteArray>{"PATIENT ID", "$FIL"}
        << QStringLiteral("1 file masked. Nothing is left that Keyblot can find.");
    // A check before writing refuses it: named as still needing a person, the window stays.
    QTest::newRow("refused by the check before writing")
        << "x.fcs"
        << test::craftFcs(test::textSegment(
               'X', test::Pairs{{"PATIENT ID", "J DOE"}} + test::requiredKeywords() +
                        test::Pairs{{"$BEGINDATA", "0"}, {"$ENDDATA", "0"}}))
        << texts::PatientId
        << "'PATIENT ID' found, value at byte 71 (data set 1), but not as the batch looks for it"
        << "J DOE" << int(MaskRest)
        << "x.fcs: 'PATIENT ID' value at byte 71 (data set 1) is not masked" << QList<QByteArray>{}
        << "0 files masked. 1 file still needs a person:\n\nx.fcs: 'PATIENT ID' value at byte 71 "
           "(data set 1) is not masked; a check before writing failed: The text part uses \"X\" as "
           "its "
           "delimiter: masking would change its keywords. Nothing was written.";
    // Not an FCS file: no value can be located, so the box after DONE only informs and offers no
    // masking.
    QTest::newRow("not FCS")
        << "notes.txt" << QByteArray("plain text, not a PATIENT ID file\n") << texts::PatientId
        << "'PATIENT ID' not found"
        << "not found" << int(InfoOnly)
        << "notes.txt: 'PATIENT ID' found, but no value could be located; its text part cannot "
           "be read (the file does not start with \"FCS\"): "
           "nobody can vouch for it"
        << QList<QByteArray>{} << QString();
    // Empty bytes make the test load the real sample of that name. Its SAMPLE ID value is "-1".
    QTest::newRow("real sample, SAMPLE ID after byte 2000")
        << "fcsparser__HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs" << QByteArray()
        << texts::SampleId
        << "'SAMPLE ID' not in the first 2000 bytes; found, value at byte 2346 (data set 1)"
        << "-1" << int(MaskRest)
        << "fcsparser__HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs: 'SAMPLE ID' value at byte "
           "2346 (data set 1) is not masked; 'SAMPLE ID' value at byte 2359 (data set 1) is not "
           "masked"
        << QList<QByteArray>{"SAMPLE ID"}
        << QStringLiteral("1 file masked. Nothing is left that Keyblot can find.");
    QTest::newRow("real sample, SAMPLE ID under another delimiter")
        << "flowio__3FITC_4PE_004.fcs" << QByteArray() << texts::SampleId
        << "'SAMPLE ID' found, value at byte 349 (data set 1), but not as the batch looks for it"
        << "CD3 FITC" << int(MaskRest)
        << "flowio__3FITC_4PE_004.fcs: 'SAMPLE ID' value at byte 349 (data set 1) is not masked"
        << QList<QByteArray>{"SAMPLE ID"}
        << QStringLiteral("1 file masked. Nothing is left that Keyblot can find.");
}

void TestXForm::checkAfterDone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, keyword);
    QFETCH(QString, status);
    QFETCH(QString, value);
    QFETCH(int, answer);
    QFETCH(QString, boxLine);
    QFETCH(QList<QByteArray>, masked);
    QFETCH(QString, afterRest);

    // The file alone in a directory, and a copy elsewhere masked by the text scope itself.
    m_dir = std::make_unique<QTemporaryDir>();
    QTemporaryDir reference;
    QString path = m_dir->filePath(name);
    if (bytes.isEmpty()) {
        KEYBLOT_REQUIRE_SAMPLES();
        // Real samples are copied in, and their bytes are read back for the later comparisons.
        path = test::copySample(name, m_dir->path());
        bytes = test::readFile(path);
    } else {
        test::writeFile(path, bytes);
    }
    const QString referencePath = reference.filePath(name);
    test::writeFile(referencePath, bytes);
    // The reference copy is masked by the text scope with the row's keywords. With no keywords it
    // stays as written, and the batch's result is compared against it.
    if (!masked.isEmpty()) {
        platform::FileSlot slot;
        QVERIFY(masking::maskTextFile(slot, platform::NativePath::fromText(referencePath), masked,
                                      masking::TextPass::Mask)
                    .ok());
    }

    auto f = startedForm();
    if (keyword == texts::SampleId)
        f->Option2->click();
    doubleClickEntry(*f, 0);
    QCOMPARE(f->KeyWordStatus->text(), status);
    QCOMPARE(f->Pt_Name->text(), value);
    // The inspection leaves the file byte for byte as written.
    QCOMPARE(test::readFile(path), bytes); // the inspection only reads
    // The byte the status and the box name is where the value starts, as keyblot-cli says.
    for (const QString &said : {status, boxLine}) {
        const QRegularExpressionMatch byte =
            QRegularExpression(QStringLiteral("value at byte (\\d+)")).match(said);
        if (byte.hasMatch())
            QCOMPARE(bytes.mid(byte.captured(1).toLongLong() - 1, value.size()), value.toLatin1());
    }

    QStringList offered;
    window::setRestBoxHook([&](const QString &prompt, const QString &title) {
        // The usual title is dropped so that only the prompt is compared. Any other title is kept
        // and so shows up as a difference.
        offered << prompt + (title == windowTexts::NotMaskedTitle ? QString() : title);
        return answer == MaskRest ? window::RestAnswer::MaskTheRest : window::RestAnswer::LeaveThem;
    });
    f->File1->selectAll();
    f->X_Out_Click();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    // Rest boxes plus every message box after the confirmation, which is m_asked[0].
    const QStringList boxes = offered + m_asked.mid(1);
    switch (answer) {
    case NoBox:
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        break;
    case InfoOnly:
        QVERIFY(offered.isEmpty());
        QCOMPARE(m_asked.size(), 2);
        QVERIFY2(m_asked.last().contains(boxLine), qPrintable(m_asked.last()));
        QVERIFY(m_asked.last().endsWith(QLatin1String("|48|Not masked")));
        break;
    // For MaskRest and LeaveRest exactly one rest box names the file. A second message box, the
    // report after the rest, appears only when a row expects one.
    default:
        QCOMPARE(offered.size(), 1);
        QVERIFY2(offered.first().startsWith(
                     QStringLiteral("1 of the 1 selected files needs attention after the batch:"
                                    "\n\n") +
                     boxLine + QStringLiteral("\n\n")),
                 qPrintable(offered.first()));
        if (afterRest.isEmpty()) {
            QCOMPARE(m_asked.size(), 1);
        } else {
            QCOMPARE(m_asked.size(), 2);
            QVERIFY2(m_asked.last().startsWith(afterRest), qPrintable(m_asked.last()));
        }
    }
    // Byte for byte what the text scope makes of the file; with nothing to mask, the file as
    // the batch left it.
    if (masked.isEmpty() && answer != NoBox)
        QCOMPARE(test::readFile(path), bytes);
    else
        QCOMPARE(test::readFile(path), test::readFile(referencePath));
    QVERIFY(m_ends.isEmpty());
}

// The real box: its buttons, "Mask the rest" the default, and Escape leaves every byte.
void TestXForm::realRestBoxAnsweredWithEscape()
{
    test::writeFile(m_dir->filePath(QStringLiteral("late.fcs")),
                    withIdentifier({}, "PATIENT ID", "JANE DOE", 2100));
    const QByteArray before = test::readFile(m_dir->filePath(QStringLiteral("late.fcs")));
    auto f = startedForm();
    QStringList buttons;
    QString defaultButton;
    // X_Out_Click blocks in the rest box's event loop, so a zero-delay timer runs inside it and
    // finds that box as the active modal widget. No rest hook is set, so the real box is shown.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), windowTexts::NotMaskedTitle);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    f->File1->selectAll();
    f->X_Out_Click();
    // Sorted, so the check does not depend on the order of the buttons.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Leave them"), QStringLiteral("Mask the rest")}));
    QCOMPARE(defaultButton, QStringLiteral("Mask the rest"));
    // Escape left the value in place, so no report box follows the confirmation.
    QCOMPARE(m_asked.size(), 1); // no box after the rest: nothing was masked
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("late.fcs"))), before);
}

// A file gone between the box and its masking: the failure rule, naming the file and the
// step; the file before it stays masked.
void TestXForm::maskTheRestFailureEndsTheProgram()
{
    // Two identical files whose value lies past byte 2000, so both are offered for masking the
    // rest.
    const QByteArray late = withIdentifier({}, "PATIENT ID", "JANE DOE", 2100);
    for (const char *name : {"late1.fcs", "late2.fcs"})
        test::writeFile(m_dir->filePath(QLatin1String(name)), late);
    auto f = startedForm();
    window::setRestBoxHook([&](const QString &, const QString &) {
        // The second file is deleted after the box is answered but before it is masked, so the
        // masking fails partway.
        QFile::remove(m_dir->filePath(QStringLiteral("late2.fcs")));
        return window::RestAnswer::MaskTheRest;
    });
    f->File1->selectAll();
    f->X_Out_Click();
    QCOMPARE(m_ends, QList<int>{1});
    QCOMPARE(m_errors.size(), 1);
    const QString &message = m_errors.first();
    QVERIFY2(message.startsWith(
                 QStringLiteral("Cannot open \"%1\"")
                     .arg(native() + platform::separator() + QStringLiteral("late2.fcs"))),
             qPrintable(message));
    // The message counts the files already masked, here late1.fcs.
    QVERIFY2(message.contains(QStringLiteral("1 of the 2 files to mask had been masked before it")),
             qPrintable(message));
    QCOMPARE(m_asked.size(), 1); // no box after the rest
    const QByteArray first = test::readFile(m_dir->filePath(QStringLiteral("late1.fcs")));
    // "JANE DOE" is 8 bytes and becomes eight X, and the file's size is unchanged.
    QVERIFY(first.contains("\\PATIENT ID\\XXXXXXXX\\"));
    QCOMPARE(first.size(), late.size());
}

// The real box: its texts, and Enter answers Yes.
void TestXForm::realConfirmationBoxAnsweredWithEnter()
{
    // Clearing the hook makes the batch show the real confirmation box.
    window::setMsgBoxHook({});
    auto f = startedForm();
    QString seen;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        QVERIFY(box->button(QMessageBox::No));
        // Return activates the default button, Yes, so the batch goes on to DONE.
        QTest::keyClick(box, Qt::Key_Return);
    });
    f->X_Out_Click();
    QCOMPARE(seen, windowTexts::ConfirmTitle + QLatin1Char('|') + windowTexts::ConfirmPrompt);
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
}

// Enter held on "Are you sure ?" repeats while the batch runs and after it: the box after DONE
// (and any box) takes no repeat of a key pressed before it was shown, only a fresh press.
void TestXForm::heldKeyAnswersNoBox()
{
    const QString late = m_dir->filePath(QStringLiteral("late.fcs"));
    test::writeFile(late, withIdentifier({}, "PATIENT ID", "JANE DOE", 2100));
    const QByteArray before = test::readFile(late);
    // Three presses flagged as auto-repeat, then two release-and-press pairs that share a
    // timestamp but carry no repeat flag, then a final release.
    const auto repeatReturn = [](QWidget *box) {
        for (int i = 0; i < 3; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                            true);
            // Key events go to the box's focus widget when it has one, since that widget handles
            // Return.
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
        }
        // Repeats as a release and a press at the same moment, not flagged as repeats.
        for (quint64 at : {1000, 1033}) {
            for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                QKeyEvent repeat(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                repeat.setTimestamp(at);
                QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &repeat);
            }
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &release);
    };
    auto f = startedForm();
    bool restBoxStayed = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), windowTexts::NotMaskedTitle);
        repeatReturn(box);
        // If the box is still visible after all the repeats, none of them answered it.
        restBoxStayed = box->isVisible();
        // Escape then answers with "Leave them", so the file must stay as it was.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    f->File1->selectAll();
    f->X_Out_Click(); // "Are you sure ?" answered Yes by the hook
    QVERIFY(restBoxStayed);
    QCOMPARE(test::readFile(late), before);

    // The same for the message box, whose fresh Enter then answers it.
    window::setMsgBoxHook({});
    bool boxStayed = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        repeatReturn(box);
        boxStayed = box->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(window::MsgBox(windowTexts::ConfirmPrompt, window::vbYesNo + window::vbQuestion,
                            windowTexts::ConfirmTitle, f.get()),
             window::vbYes);
    QVERIFY(boxStayed);
}

void TestXForm::exitEndsAtOnce()
{
    auto f = startedForm();
    // A panel is open, to show that Exit ends at once: end code 0 and no error.
    f->Rationale->click();
    QTest::mouseClick(f->Exit, Qt::LeftButton);
    QCOMPARE(m_ends, QList<int>{0});
    QVERIFY(m_errors.isEmpty());
}

// QTEST_MAIN creates the QApplication that widgets need and runs every private slot of TestXForm.
QTEST_MAIN(TestXForm)
#include "tst_xform.moc"
