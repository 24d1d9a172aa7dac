// SPDX-License-Identifier: MIT
#include "window/list_controls.h"
#include "window/look.h"
#include "window/xform.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using keyblot::window::XForm;

namespace {

// Twips to pixels at the widget's own resolution, rounded to the nearest pixel.
int px(int twips, const QWidget *widget)
{
    // At the 120 dpi that main sets, 1440 twips make 120 pixels, so 2880 twips give 2880 * 120 /
    // 1440 = 240.
    return qRound(twips * widget->logicalDpiX() / 1440.0);
}

// Converts a twips position to pixels by passing each axis through px on its own.
QPoint at(int x, int y, const QWidget *widget)
{
    return {px(x, widget), px(y, widget)};
}

// The exact colours the pixel checks expect: cyan around and beyond the controls, pale yellow
// inside a shown help panel.
const QColor cyan(0, 255, 255), paleYellow(255, 255, 192);

} // namespace

// All slots share one form built in initTestCase. QTest runs the slots in declaration order, so
// later slots see what earlier ones leave behind: a chosen option, a resized window, a shown
// panel.
class TestLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void geometry_data();
    void geometry();
    void restoredBounds();
    void focusChain_data();
    void focusChain();
    void fonts_data();
    void fonts();
    void icon();
    void pixels();
    void maskLineKeepsPixels();

private:
    // RGB32 reads back every pixel as fully opaque, so pixelColor compares equal to the opaque
    // constants above.
    QImage grabForm() { return m_form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<XForm> m_form;
};

void TestLook::initTestCase()
{
    m_form = std::make_unique<XForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(m_form->activated());
}

// Each row tag is a widget's objectName, and geometry() looks the widget up by that tag. The
// rectangles are in twips relative to the container, so Option1 and Option2 sit inside Picture1.
void TestLook::geometry_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    const struct
    {
        const char *name, *container;
        int l, t, w, h;
    } rows[] = {
        {"Exit", "XForm", 2880, 4512, 1092, 396},
        {"Drive1", "XForm", 192, 240, 2292, 288},
        {"Dir1", "XForm", 192, 600, 2292, 1536},
        {"File1", "XForm", 192, 2976, 2292, 3696},
        {"CurrentFile", "XForm", 4440, 360, 4812, 324},
        {"FileType", "XForm", 4416, 840, 4812, 324},
        {"KeyWordStatus", "XForm", 4440, 1320, 4812, 324},
        {"Pt_Name", "XForm", 4416, 1824, 4812, 300},
        {"X_Out", "XForm", 2880, 3840, 3012, 396},
        {"Label1", "XForm", 2880, 2544, 3012, 300},
        {"Label2", "XForm", 3120, 360, 1452, 252},
        {"Label3", "XForm", 3408, 840, 1092, 252},
        {"Label4", "XForm", 2760, 1344, 2052, 252},
        {"Label5", "XForm", 3000, 1800, 1452, 252},
        {"Label6", "XForm", 384, 2400, 2292, 852},
        {"InstructionsText", "XForm", 6144, 3072, 3084, 3492},
        {"RationaleText", "XForm", 6144, 2976, 3084, 2316},
        {"Picture1", "XForm", 2880, 2976, 2988, 588},
        {"Option1", "Picture1", 0, 0, 2988, 300},
        {"Option2", "Picture1", 0, 288, 2988, 300},
        {"Command1", "XForm", 6144, 2496, 1356, 300},
        {"Rationale", "XForm", 7872, 2496, 1356, 300},
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.container) << QRect(r.l, r.t, r.w, r.h);
}

void TestLook::geometry()
{
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    auto *widget = m_form->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    // Each edge and size is converted on its own. Every value in the rows is a multiple of 12
    // twips, so each is exact at 120 dpi: for example, 4812 becomes 401 pixels.
    const QRect expected(px(twips.left(), widget), px(twips.top(), widget),
                         px(twips.width(), widget), px(twips.height(), widget));
    QCOMPARE(widget->geometry(), expected);
}

// Uses its own form so that the shared one stays unmaximized. QTRY waits because the window system
// applies state changes asynchronously. At 120 dpi the restored frame must be 750 by 510 pixels at
// (0, 76).
void TestLook::restoredBounds()
{
    XForm form;
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showNormal();
    QTRY_VERIFY(form.windowState() == Qt::WindowNoState);
    QTRY_COMPARE(form.frameGeometry(),
                 QRect(at(0, 912, &form), QSize(px(9000, &form), px(6120, &form))));
}

void TestLook::focusChain_data()
{
    // The two option buttons are one stop, as everywhere on the desktop: the one last chosen.
    QTest::addColumn<bool>("chooseSampleId");
    QTest::addColumn<QString>("optionStop");
    QTest::newRow("after start-up") << false << "Option1";
    QTest::newRow("SAMPLE ID chosen") << true << "Option2";
}

void TestLook::focusChain()
{
    QFETCH(bool, chooseSampleId);
    QFETCH(QString, optionStop);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // A real click, not setChecked, so the option stop follows the user's choice just as a click
    // would set it.
    if (chooseSampleId)
        QTest::mouseClick(m_form->Option2, Qt::LeftButton, {},
                          QPoint(8, m_form->Option2->height() / 2));
    // Exit is the last stop, so the first Tab lands on the first stop, and 13 Tabs come back to
    // Exit.
    m_form->Exit->setFocus();
    QCOMPARE(QApplication::focusWidget(), m_form->Exit);
    const QStringList expected{"Drive1",        "Dir1",      "File1", "CurrentFile", "FileType",
                               "KeyWordStatus", "Pt_Name",   "X_Out", "Picture1",    optionStop,
                               "Command1",      "Rationale", "Exit"};
    QStringList forward;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, expected);
    QStringList backward;
    // The current widget is recorded before each Backtab and prepended. Starting from Exit, the 13
    // steps rebuild the list in forward order.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        backward.prepend(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    }
    QCOMPARE(backward, expected);
    // On the shared form, the second row leaves Option2 chosen for any later slot.
    QCOMPARE(m_form->IdKeyword,
             chooseSampleId ? QStringLiteral("SAMPLE ID") : QStringLiteral("PATIENT ID"));
}

void TestLook::fonts_data()
{
    QTest::addColumn<double>("points"); // 0: the window system's default font
    // A row of 0 means the widget keeps the class default font rather than one set for it.
    const std::pair<const char *, double> rows[] = {
        {"Exit", 10.8},       {"X_Out", 10.8},     {"Option1", 10.8}, {"Option2", 10.8},
        {"Command1", 10.8},   {"Rationale", 10.8}, {"Label1", 10.8},  {"Label6", 10.8},
        {"CurrentFile", 9},   {"FileType", 9},     {"Pt_Name", 9},    {"InstructionsText", 9},
        {"RationaleText", 9}, {"Drive1", 0},       {"Dir1", 0},       {"File1", 0},
        {"Picture1", 0},
    };
    for (const auto &[name, points] : rows)
        QTest::newRow(name) << points;
}

void TestLook::fonts()
{
    QFETCH(double, points);
    auto *widget = m_form->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    const QFont font = widget->font();
    if (points == 0) {
        // QApplication::font(widget) gives the default for that widget's class, so any explicitly
        // set font fails this check.
        QCOMPARE(font, QApplication::font(widget));
        return;
    }
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    // Arial itself, or a font with its metrics that the system puts in its place.
    const QString resolved = QFontInfo(font).family();
    QVERIFY2(QStringList({"Arial", "Liberation Sans", "Arimo"}).contains(resolved),
             qPrintable(resolved));
}

// Exactly the 16 and 32 pixel sizes. The 32 pixel image's corner must be fully transparent.
void TestLook::icon()
{
    const QIcon icon = m_form->windowIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
    const QImage big = icon.pixmap(32, 32).toImage();
    QCOMPARE(big.pixelColor(0, 0).alpha(), 0);
}

void TestLook::pixels()
{
    XForm &form = *m_form;
    // Becomes 833 by 625 pixels, large enough that the point at (9700, 7200) twips lies beyond
    // every control. Clicking Rationale shows RationaleText.
    form.resize(px(10000, &form), px(7500, &form));
    form.Rationale->click();
    QImage image = grabForm();
    const QRect panel = form.RationaleText->geometry();
    QCOMPARE(image.pixelColor(at(5000, 200, &form)), cyan);  // between frame and fields
    QCOMPARE(image.pixelColor(at(9700, 7200, &form)), cyan); // beyond the layout
    QCOMPARE(image.pixelColor(at(9000, 1000, &form)),
             QColor(Qt::white)); // FileType, after its text
    // Filled pale yellow behind its text, in a one-pixel border that the text never covers.
    int yellow = 0;
    // QRect::bottom() and right() are the last pixel rows, so these loops cover only the interior
    // inside the one-pixel border. More than half of the interior must be pale yellow, which
    // leaves room for text.
    for (int y = panel.top() + 1; y < panel.bottom(); ++y)
        for (int x = panel.left() + 1; x < panel.right(); ++x)
            yellow += image.pixelColor(x, y) == paleYellow;
    QVERIFY2(yellow > (panel.width() - 2) * (panel.height() - 2) / 2,
             qPrintable(QString::number(yellow)));
    // The top and bottom rows of the panel must be black in full.
    for (int x = panel.left(); x <= panel.right(); ++x) {
        QCOMPARE(image.pixelColor(x, panel.top()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, panel.bottom()), QColor(Qt::black));
    }
    // The pixel diagonally past the corner is cyan, so the border is one pixel wide with nothing
    // drawn outside it.
    QCOMPARE(image.pixelColor(panel.bottomRight() + QPoint(1, 1)), cyan);
    // This point, (417, 192) in pixels, is also checked after drawLines alone in
    // maskLineKeepsPixels.
    QCOMPARE(image.pixelColor(at(5000, 2304, &form)), form.palette().color(QPalette::WindowText));

    // Once hidden, both panels' corners and centres show the cyan ground again.
    form.HideHelpPanels();
    image = grabForm();
    for (const QRect &hidden : {form.RationaleText->geometry(), form.InstructionsText->geometry()})
        for (const QPoint &p : {hidden.topLeft(), hidden.center(), hidden.bottomRight()})
            QCOMPARE(image.pixelColor(p), cyan);
    // The column at x = 230 from y = 230 to 290 stays cyan. maskLineKeepsPixels checks the same
    // column.
    for (int y = px(2760, &form); y <= px(3480, &form); ++y)
        QCOMPARE(image.pixelColor(px(2760, &form), y), cyan);
}

void TestLook::maskLineKeepsPixels()
{
    // On any ground, not only on cyan: the white mask pen changes nothing.
    QImage image(m_form->size(), QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->generate() | 0xff000000u);
    const QImage before = image;
    {
        // The painter is scoped so that its destructor ends painting before the pixels are
        // compared.
        QPainter painter(&image);
        keyblot::window::drawLines(*m_form, painter);
    }
    const int x = px(2760, m_form.get());
    for (int y = px(2760, m_form.get()); y <= px(3480, m_form.get()); ++y)
        QCOMPARE(image.pixel(x, y), before.pixel(x, y));
    // The same point is expected in the WindowText colour here, so that colour comes from
    // drawLines itself.
    QCOMPARE(image.pixelColor(at(5000, 2304, m_form.get())),
             m_form->palette().color(QPalette::WindowText));
}

int main(int argc, char **argv)
{
    // A fixed resolution, at which every laid-out coordinate is a whole pixel.
    qputenv("QT_FONT_DPI", "120");
    // Both variables are read when QApplication is built, so they must be set first. With scaling
    // off, one logical pixel is one device pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    TestLook test;
    // Lets QFINDTESTDATA resolve paths against this source's directory.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_look.moc"
