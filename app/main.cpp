// Program entry: the main window, then the message loop.
#include <QApplication>

#include "app/unit1.h"
#include "platform/locale_settings.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirokan"));
    ReadDecimalSeparator();

    auto* form1 = new TForm1;
    form1->show();
    const int status = QApplication::exec();
    delete form1;
    return status;
}
