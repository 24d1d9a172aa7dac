// SPDX-License-Identifier: MIT
// Shows the window offscreen as it stands after start-up and saves a picture of it.
// Usage: keyblot_screenshot OUT.png [--instructions]
#include "window/xform.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        qWarning("usage: keyblot_screenshot OUT.png [--instructions]");
        return 2;
    }
    keyblot::window::XForm form;
    form.showMaximized();
    if (!QTest::qWaitForWindowActive(&form))
        return 1;
    if (args.contains(QStringLiteral("--instructions")))
        form.Command1->click();
    QTest::qWait(50);
    return form.grab().save(args.at(1)) ? 0 : 1;
}
