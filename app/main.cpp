// Program entry: a batch render or the version without a window, else the main window and
// the tool window, then the message loop.
#include <QApplication>
#include <iostream>
#include <unistd.h>

#include "app/command_line.h"
#include "app/unit1.h"
#include "platform/locale_settings.h"
#include "tools/batch_render.h"
#include "tools/file_output.h"
#include "tools/unit2.h"

#ifndef MIROKAN_VERSION
#error "MIROKAN_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

bool AsksForAStart(const BatchOptions& o) {
    const RenderSettings plain;
    return o.from || o.left || o.settings.MaxCount != plain.MaxCount || o.settings.ColKind != plain.ColKind ||
           o.settings.Thin != plain.Thin || o.settings.FirstStep != plain.FirstStep;
}

int RunWindows(int argc, char* argv[], const BatchOptions& start) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirokan"));
    ReadDecimalSeparator();

    auto* form1 = new TForm1;
    auto* form2 = new TForm2;  // shows itself
    if (AsksForAStart(start)) {
        std::string error;
        const auto view = ResolveStartView(start, form1->Image1->Width(), form1->Image1->Height(), error);
        if (!view) {
            std::cerr << "mirokan: " << error << "\n";
            delete form2;
            delete form1;
            return 2;
        }
        form1->StartAt(view->view, view->settings);
    }
    form1->show();
    const int status = QApplication::exec();
    delete form2;
    delete form1;
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.mode) {
        case CommandLine::Mode::Window: return RunWindows(argc, argv, line.batch);
        case CommandLine::Mode::Render:
            RemovePartialFileOnSignals();  // an interrupted render leaves nothing behind
            return RunBatchRender(line.batch, std::cerr, isatty(2) == 1);
        case CommandLine::Mode::Help: std::cout << UsageText(); return 0;
        case CommandLine::Mode::Version: std::cout << "Mirokan " MIROKAN_VERSION "\n"; return 0;
        case CommandLine::Mode::Error:
            std::cerr << "mirokan: " << line.error << "\n\n" << UsageText();
            return 2;
    }
    return 2;
}
