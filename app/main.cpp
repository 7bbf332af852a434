// Program entry: a batch render or the version without a window, else the main window and
// the tool window, then the message loop.
#include <QApplication>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/command_line.h"
#include "app/unit1.h"
#include "numbers/locale_settings.h"
#include "batch/batch_render.h"
#include "batch/find_minibrot.h"
#include "batch/sequence_render.h"
#include "tools/file_output.h"
#include "tools/unit2.h"

#ifndef MIROKAN_VERSION
#error "MIROKAN_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

// Without any of its options the window starts as it always has.
bool AsksForAStart(const BatchOptions& options) {
    return options.from || options.left || options.deep || options.settings != RenderSettings{};
}

void SayUsageError(const std::string& error) {
    std::cerr << "mirokan: " << error << "\nTry 'mirokan --help'.\n";
}

// The toolkit's messages while it starts are held back: where it can open no window system
// (a display that does not answer or refuses us) it would abort with a page of them, and the
// user is told in one line instead. Once it has started, what it said is passed on.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> heldMessages;
std::mutex heldMessagesMutex;  // the toolkit's own threads may speak as it starts

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard<std::mutex> lock(heldMessagesMutex);
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category ? context.category : "", text});
        return;
    }
    QString cause = QStringLiteral("no window system could be started");
    for (const HeldMessage& m : heldMessages) {
        if (m.category.rfind("qt.qpa", 0) != 0) continue;
        cause = m.text;  // the window system's first word on it
        break;
    }
    std::cerr << "mirokan: the window cannot be opened (" << cause.toLocal8Bit().constData()
              << "); --render draws a picture without a window\n";
    std::_Exit(2);
}

// The toolkit takes its own arguments out of argv first; the rest are the window's, read as
// the bytes they are (its own list of them is text, where a name not in UTF-8 is lost).
int RunWindows(int argc, char* argv[]) {
    const QtMessageHandler passOn = qInstallMessageHandler(HoldStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(passOn);
    {
        const std::lock_guard<std::mutex> lock(heldMessagesMutex);
        for (const HeldMessage& m : heldMessages) {
            passOn(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()), m.text);
        }
        heldMessages.clear();
    }
    QApplication::setApplicationName(QStringLiteral("Mirokan"));
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.mode != CommandLine::Mode::Window) {
        SayUsageError(line.error);
        return 2;
    }
    ReadDecimalSeparator();

    TForm1 form1;
    TForm2 form2;  // shows itself; destroyed before the main window, made after it
    if (AsksForAStart(line.batch)) {
        std::string error;
        const auto view = ResolveStartView(line.batch, form1.Image1->Width(), form1.Image1->Height(), error);
        if (!view) {
            std::cerr << "mirokan: " << error << "\n";
            return 2;
        }
        form1.StartFrom(*view, line.batch.deep);
        if (line.batch.autoIterations) form1.SetAutoLimit();  // with --deep only
    }
    form1.show();
    return QApplication::exec();
}

// Under a limit of the address space (ulimit -v), every thread's own heap arena (64 MiB of
// addresses each) would soon take it all; a thread the scheduler then cannot start ends the
// program from one of its own threads, where nothing can catch it. There the threads share
// two arenas: a few threads' stacks fit where that many arenas do not.
void ShareTheHeapUnderAnAddressLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int main(int argc, char* argv[]) {
    RemovePartialFileOnSignals();  // an interrupted render or save leaves nothing behind
    ShareTheHeapUnderAnAddressLimit();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (AsksForTheWindow(arguments)) {
        // A mistake in the window's options is told before a display is needed.
        const CommandLine early = ParseCommandLine(WithoutToolkitArguments(arguments));
        if (early.mode == CommandLine::Mode::Error) {
            SayUsageError(early.error);
            return 2;
        }
        if (!HasADisplay(arguments, std::getenv)) {  // the toolkit would abort, far less clearly
            std::cerr << "mirokan: the window needs a display and none is given (DISPLAY or WAYLAND_DISPLAY);"
                         " --render draws a picture without one\n";
            return 2;
        }
        return RunWindows(argc, argv);
    }
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.note.empty()) std::cerr << "mirokan: " << line.note << "\n";
    switch (line.mode) {
        case CommandLine::Mode::Render:
            if (line.batch.sequence.frames > 0) {
                return RunSequence(line.batch, std::cout, std::cerr, isatty(2) == 1, std::getenv);
            }
            return RunBatchRender(line.batch, std::cerr, isatty(2) == 1);
        case CommandLine::Mode::FindMinibrot: return RunFindMinibrot(line.batch, std::cout, std::cerr);
        case CommandLine::Mode::Help: std::cout << UsageText(); return 0;
        case CommandLine::Mode::Version: std::cout << "Mirokan " MIROKAN_VERSION "\n"; return 0;
        case CommandLine::Mode::Window:  // not asked for here
        case CommandLine::Mode::Error: SayUsageError(line.error); return 2;
    }
    return 2;
}
