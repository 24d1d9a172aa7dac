#include "platform/message_box.h"
#include "window/xform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyblot"));
    keyblot::window::XForm form;
    keyblot::platform::installErrorBox(&form);
    form.showMaximized();
    return QApplication::exec();
}
