// SPDX-License-Identifier: MIT
#include "window/xform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyblot"));
    const auto form = keyblot::window::openMainWindow();
    return QApplication::exec();
}
