// Program entry: the main window, then the message loop.
#include <QApplication>

#include "app/unit1.h"
#include "platform/locale_settings.h"
#include "tools/unit2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirokan"));
    ReadDecimalSeparator();

    auto* form1 = new TForm1;
    auto* form2 = new TForm2;  // shows itself
    form1->show();
    const int status = QApplication::exec();
    delete form2;
    delete form1;
    return status;
}
