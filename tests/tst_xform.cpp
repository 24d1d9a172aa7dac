// SPDX-License-Identifier: MIT
#include "masking/texts.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/support/fixtures.h"
#include "window/control_table.h"
#include "window/layout.h"
#include "window/list_controls.h"
#include "window/message_box.h"
#include "window/window_texts.h"
#include "window/xform.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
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
    QPointer<QWidget> first;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !first && object->isWidgetType())
            first = static_cast<QWidget *>(object);
        return false;
    }
};

bool isCaption(const QWidget *widget)
{
    return widget->objectName().startsWith(QLatin1String("Label"));
}

// A control's rectangle in the window's coordinates.
QRect inWindow(const QWidget *control, const QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

} // namespace

class TestXForm : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    QList<int> m_ends;
    QStringList m_asked;
    int m_answer = platform::vbYes;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;

    QString native(const QString &name = QString()) const
    {
        return QDir::toNativeSeparators(name.isEmpty() ? m_dir->path() : m_dir->filePath(name));
    }
    // A started window on the test directory, as after `cd DIR && keyblot`.
    std::unique_ptr<XForm> startedForm()
    {
        QDir::setCurrent(m_dir->path());
        auto form = std::make_unique<XForm>();
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            form->Form_Activate();
        return form;
    }
    void clickEntry(XForm &f, int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect r = f.File1->visualRect(f.File1->model()->index(row, 0));
        QTest::mouseClick(f.File1->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    // A press and release, then the second press that the window system reports as a
    // double-click, as a real double-click arrives.
    static void doubleClickAt(QWidget *viewport, QPoint at)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
    void doubleClickEntry(XForm &f, int row)
    {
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
    void realConfirmationBoxAnsweredWithEnter();
    void exitEndsAtOnce();
};

void TestXForm::init()
{
    m_startDir = QDir::currentPath();
    m_errors.clear();
    m_ends.clear();
    m_asked.clear();
    m_answer = platform::vbYes;
    platform::Process::setErrorSink([this](const QString &, const QString &m) { m_errors << m; });
    platform::Process::setEndHook([this](int code) { m_ends << code; });
    platform::setMsgBoxHook([this](const QString &prompt, int style, const QString &title) {
        m_asked << prompt + QLatin1Char('|') + QString::number(style) + QLatin1Char('|') + title;
        return m_answer;
    });
    m_dir = std::make_unique<QTemporaryDir>();
    test::writeFile(m_dir->filePath(QStringLiteral("b.fcs")),
                    test::craftFcs("\\PATIENT ID\\BOB B\\SAMPLE ID\\S-2\\"));
    test::writeFile(m_dir->filePath(QStringLiteral("a.fcs")),
                    test::craftFcs("\\PATIENT ID\\ANN A\\SAMPLE ID\\S-1\\"));
    test::writeFile(m_dir->filePath(QStringLiteral("c.txt")), "plain text, PATIENT ID\\not fcs\\");
    QDir(m_dir->path()).mkpath(QStringLiteral("sub/deeper"));
    test::writeFile(m_dir->filePath(QStringLiteral("sub/s.fcs")),
                    test::craftFcs("\\PATIENT ID\\SUE\\"));
}

void TestXForm::cleanup()
{
    platform::Process::resetHooks();
    platform::setMsgBoxHook({});
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

// As created, before the window is shown and activated.
void TestXForm::createdState()
{
    QDir::setCurrent(m_dir->path());
    XForm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("Keyblot"));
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
    QCOMPARE(f.File1->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The lists open on the directory Keyblot was started from.
    QCOMPARE(f.Dir1->Path(), native());
    QCOMPARE(f.File1->Path(), native());
    QCOMPARE(f.File1->ListCount(), 3);
    QCOMPARE(f.File1->List(0), QStringLiteral("a.fcs"));
    QCOMPARE(f.File1->List(2), QStringLiteral("c.txt"));
}

void TestXForm::startUp()
{
    auto f = startedForm();
    QVERIFY(f->activated());
    QVERIFY(!f->InstructionsText->isVisible());
    QVERIFY(!f->RationaleText->isVisible());
    QVERIFY(f->Option1->isChecked());
    QVERIFY(!f->Option2->isChecked());
    QCOMPARE(f->IdKeyword, texts::PatientId);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("a.fcs")));
    QVERIFY(f->File1->Selected(0));
    QCOMPARE(f->File1->FileName(), QStringLiteral("a.fcs"));
    QCOMPARE(QDir::toNativeSeparators(QDir::currentPath()), platform::systemRoot());
    QCOMPARE(f->File1->Path(), native());
}

// The window system activates the window again after a message box or a switch of windows:
// that must not run the start-up steps again.
void TestXForm::startUpActivationRunsOnce()
{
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
    f.File1_DblClick(); // no current entry: nothing happens
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(f.FileType->text(), QStringLiteral("double click file name to get file type\r\n"));
}

// A bare X server without a window manager never activates the window: start up all the same.
void TestXForm::startUpWithoutActivation()
{
    QDir::setCurrent(m_dir->path());
    XForm f;
    f.setWindowFlags(Qt::ToolTip); // a kind of window that the test platform never activates
    f.show();
    QTRY_VERIFY_WITH_TIMEOUT(f.activated(), 5 * XForm::ActivationGrace);
    QVERIFY(!f.isActiveWindow());
    QVERIFY(f.Option1->isChecked());
    QVERIFY(!f.InstructionsText->isVisible());
    QCOMPARE(f.CurrentFile->text(), native(QStringLiteral("a.fcs")));
}

// Steps: R = Rationale, I = Instructions (Command1), then what is clicked to hide.
void TestXForm::helpPanels_data()
{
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
    QTest::newRow("instructions, double-click a file keeps it")
        << QStringList{"Command1", "File1 twice"} << false << true;
}

void TestXForm::helpPanels()
{
    QFETCH(QStringList, steps);
    auto f = startedForm();
    for (const QString &step : steps) {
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
    f->Command1->click();
    const QString before = f->CurrentFile->text();
    QVERIFY(f->Dir1->setPath(native(QStringLiteral("sub"))));
    QVERIFY(!f->InstructionsText->isVisible()); // Dir1_Change hides the panels
    QCOMPARE(f->File1->Path(), native(QStringLiteral("sub")));
    QCOMPARE(f->File1->ListCount(), 1);
    QCOMPARE(f->File1->List(0), QStringLiteral("s.fcs"));
    QCOMPARE(f->CurrentFile->text(), before);

    // Opening an entry of the directory list moves it, and the file list follows.
    QListWidgetItem *deeper = nullptr;
    for (int i = 0; i < f->Dir1->count(); ++i)
        if (f->Dir1->item(i)->text().trimmed() == QLatin1String("deeper"))
            deeper = f->Dir1->item(i);
    QVERIFY(deeper);
    f->Dir1->scrollToItem(deeper);
    doubleClickAt(f->Dir1->viewport(), f->Dir1->visualItemRect(deeper).center());
    QCOMPARE(f->Dir1->Path(), native(QStringLiteral("sub/deeper")));
    QCOMPARE(f->File1->ListCount(), 0);

    // Back on the drive: the directory list opens where it last was on that drive.
    QSignalSpy dirChanges(f->Dir1, &platform::DirListBox::Change);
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
    clickEntry(*f, 2);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("c.txt")));
    clickEntry(*f, 0, Qt::ControlModifier);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("a.fcs")));
    QVERIFY(f->File1->Selected(0) && !f->File1->Selected(1) && f->File1->Selected(2));
    QTest::keyClick(f->File1, Qt::Key_Down);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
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
    for (const window::Control &place : window::controls) {
        const QString name = QString::fromLatin1(place.name.data(), qsizetype(place.name.size()));
        for (const char *point : {"top left", "top right", "bottom left", "bottom right", "centre"})
            QTest::addRow("%s, %s", qPrintable(name), point) << name << QString::fromLatin1(point);
    }
    QTest::newRow("File1, first row double-clicked")
        << QStringLiteral("File1") << QStringLiteral("first row");
}

void TestXForm::hitTest()
{
    QFETCH(QString, control);
    QFETCH(QString, point);
    auto f = startedForm();
    const double dpi = f->logicalDpiX();
    f->resize(window::layout::toPixels(9600, dpi),
              window::layout::toPixels(7000, dpi)); // the whole layout
    QWidget *target = f->findChild<QWidget *>(control);
    QVERIFY(target);
    if (target == f->InstructionsText)
        f->Command1_Click();
    else if (target == f->RationaleText)
        f->Rationale_Click();

    const QRect r = inWindow(target, f.get());
    QPoint at = r.center();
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
    QVERIFY2(presses.first == expected || expected->isAncestorOf(presses.first),
             qPrintable(QStringLiteral("%1 got the press, not %2")
                            .arg(presses.first->objectName(), expected->objectName())));
    if (isCaption(expected) || expected == f->InstructionsText || expected == f->RationaleText)
        QVERIFY(!f->InstructionsText->isVisible() && !f->RationaleText->isVisible());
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
    const QString status = f->KeyWordStatus->text();
    QTest::mouseClick(f->Option2, Qt::LeftButton);
    QCOMPARE(f->IdKeyword, texts::SampleId);
    QCOMPARE(f->KeyWordStatus->text(), status);
    doubleClickEntry(*f, 1);
    QCOMPARE(f->CurrentFile->text(), native(QStringLiteral("b.fcs")));
    QCOMPARE(f->FileType->text(), QStringLiteral("FCS"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'SAMPLE ID' found"));
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("S-2"));

    // Back to PATIENT ID by keyboard: the next inspection looks for it.
    f->Option2->setFocus();
    QTest::keyClick(f->Option2, Qt::Key_Up);
    QVERIFY(f->Option1->isChecked());
    QCOMPARE(f->IdKeyword, texts::PatientId);
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("S-2"));
    doubleClickEntry(*f, 1);
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("'PATIENT ID' found"));
    QCOMPARE(f->Pt_Name->text(), QStringLiteral("BOB B"));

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
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("b.fcs"))));
    f->File1_DblClick();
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
    clickEntry(*f, 2);
    clickEntry(*f, 1, Qt::ControlModifier);
    clickEntry(*f, 0, Qt::ControlModifier);
    f->Command1->click();
    QTest::mouseClick(f->X_Out, Qt::LeftButton);
    QCOMPARE(m_asked, QStringList{windowTexts::ConfirmPrompt + QStringLiteral("|36|") +
                                  windowTexts::ConfirmTitle});
    QVERIFY(!f->InstructionsText->isVisible());
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(f->CurrentFile->text(), native() + platform::separator() + QStringLiteral("c.txt"));
    QCOMPARE(f->KeyWordStatus->text(), QStringLiteral("found"));
    QCOMPARE(f->FileType->text(), QStringLiteral("FCS"));
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QCOMPARE(f->state.MaskCell, QByteArray("X"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(f->File1->Selected(i));
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))),
             test::craftFcs("\\PATIENT ID\\XXXXX\\SAMPLE ID\\S-1\\"));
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
    m_answer = platform::vbNo;
    f->File1->selectAll();
    f->Rationale->click();
    const QString current = f->CurrentFile->text();
    const QByteArray a = test::readFile(m_dir->filePath(QStringLiteral("a.fcs")));
    f->X_Out_Click();
    QCOMPARE(f->Pt_Name->text(), windowTexts::ChickenBanner);
    QCOMPARE(f->Pt_Name->text().indexOf(QLatin1Char('*')), 30);
    QCOMPARE(f->CurrentFile->text(), current);
    QCOMPARE(f->KeyWordStatus->text(),
             QStringLiteral("chose an 'ID' keyword below and double click file name."));
    QVERIFY(!f->RationaleText->isVisible());
    QCOMPARE(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))), a);
    QVERIFY(f->state.scan.HeaderWindow.isEmpty()); // no file was opened
}

void TestXForm::batchRightAfterStartUp()
{
    auto f = startedForm();
    f->X_Out_Click();
    QCOMPARE(f->CurrentFile->text(), native() + platform::separator() + QStringLiteral("a.fcs"));
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QCOMPARE(f->Pt_Name->text().indexOf(QLatin1Char('*')), 33);
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("b.fcs"))).contains("\\BOB B\\"));
}

// Files whose keyword has no locatable value keep it: after the DONE banner one box says how
// many and names them, the first 20 and how many more.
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
        names << QStringLiteral("k%1.fcs").arg(i, 2, 10, QLatin1Char('0'));
        test::writeFile(m_dir->filePath(names.last()), test::craftFcs("|PATIENT ID|KEPT|"));
    }
    auto f = startedForm();
    QString ptNameAtTheBox;
    platform::setMsgBoxHook([&](const QString &prompt, int style, const QString &title) {
        m_asked << prompt + QLatin1Char('|') + QString::number(style) + QLatin1Char('|') + title;
        ptNameAtTheBox = f->Pt_Name->text();
        return platform::vbYes;
    });
    f->File1->selectAll();
    f->X_Out_Click();
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(ptNameAtTheBox, texts::DoneBanner);
    const QStringList box = m_asked.last().split(QLatin1Char('|'));
    QCOMPARE(box.value(1), QStringLiteral("48"));
    QCOMPARE(box.value(2), QStringLiteral("Not masked"));
    const QString prompt = box.value(0);
    QVERIFY2(prompt.startsWith(
                 keeping == 1
                     ? QStringLiteral("1 selected file still holds its 'PATIENT ID' value")
                     : QStringLiteral("%1 selected files still hold their 'PATIENT ID' value")
                           .arg(keeping)),
             qPrintable(prompt));
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(2, 20), names.mid(0, 20));
    QCOMPARE(lines.size(), 2 + qMin(keeping, 20) + (keeping > 20 ? 1 : 0));
    if (keeping > 20)
        QCOMPARE(lines.last(), QStringLiteral("and %1 more").arg(keeping - 20));
    // The others were masked as ever; the kept ones are untouched.
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
    QCOMPARE(test::readFile(m_dir->filePath(names.last())), test::craftFcs("|PATIENT ID|KEPT|"));
}

// The real box: its texts, and Enter answers Yes.
void TestXForm::realConfirmationBoxAnsweredWithEnter()
{
    platform::setMsgBoxHook({});
    auto f = startedForm();
    QString seen;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        QVERIFY(box->button(QMessageBox::No));
        QTest::keyClick(box, Qt::Key_Return);
    });
    f->X_Out_Click();
    QCOMPARE(seen, windowTexts::ConfirmTitle + QLatin1Char('|') + windowTexts::ConfirmPrompt);
    QCOMPARE(f->Pt_Name->text(), texts::DoneBanner);
    QVERIFY(test::readFile(m_dir->filePath(QStringLiteral("a.fcs"))).contains("\\XXXXX\\"));
}

void TestXForm::exitEndsAtOnce()
{
    auto f = startedForm();
    f->Rationale->click();
    QTest::mouseClick(f->Exit, Qt::LeftButton);
    QCOMPARE(m_ends, QList<int>{0});
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestXForm)
#include "tst_xform.moc"
