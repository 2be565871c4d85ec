// ktx-qz: the desktop programming tool for the QZ keypad.
#include "app/qt_prompter.h"
#include "app/simulated_keypad.h"
#include "app/tmain.h"
#include "files/file_access.h"
#include "ktxqz/version.h"
#include "startup/command_line.h"
#include "version/version_info.h"
#include "widgets/quit_when_painted.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

bool slashStartsPaths()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

// Answers --help, --version and a command-line error; needs no display.
int answerWithoutWindow(const ktxqz::CommandLine& commandLine)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(program), qPrintable(commandLine.error),
                     qPrintable(ktxqz::commandLineUsage(program)));
        return 1;
    }
    if (commandLine.help) {
        std::fputs(qPrintable(ktxqz::commandLineUsage(program)), stdout);
        return 0;
    }
    // The same lines as the about box shows, from the executable's own version information.
    const ktxqz::about::AboutTexts texts = ktxqz::about::aboutTexts(ktxqz::about::ownVersionInfo());
    std::printf("%s %s\n%s\n", qPrintable(program), qPrintable(texts.version),
                qPrintable(texts.copyright));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // --help and --version are answered before the window system is needed, so they work on a
    // machine without a display.
    const ktxqz::CommandLine early =
        ktxqz::parseCommandLine(ktxqz::commandLineArguments(argc, argv), slashStartsPaths());
    if (early.help || early.version || !early.error.isEmpty()) {
        QCoreApplication core(argc, argv);
        return answerWithoutWindow(early);
    }

    QApplication app(argc, argv);
    ktxqz::setUpApplication(QStringLiteral(KTXQZ_VERSION));

    // Qt's own options (-platform, -style ...) are gone from argv by now. A file name keeps the
    // system's own bytes, valid UTF-8 or not (see commandLineArguments).
    const ktxqz::CommandLine commandLine =
        ktxqz::parseCommandLine(ktxqz::commandLineArguments(argc, argv), slashStartsPaths());

    ktxqz::QtPrompter prompter;
    ktxqz::NativePortMemory portMemory;
    ktxqz::NativeOptionMemory optionMemory;
    ktxqz::TMain::Environment environment;
    environment.prompter = &prompter;
    environment.portMemory = &portMemory;
    environment.listPorts = ktxqz::availablePorts;
    environment.optionMemory = &optionMemory;
    environment.simulatorProgram =
        ktxqz::SimulatedKeypad::defaultProgram(QCoreApplication::applicationDirPath());
    // Adapters plugged in later: where the system makes device nodes in /dev, watching it
    // costs nothing until something changes; elsewhere the list is read every two seconds.
    if (QFileInfo(QStringLiteral("/dev")).isDir())
        environment.deviceFolder = QStringLiteral("/dev");
    else
        environment.portPollMilliseconds = 2000;
    ktxqz::TMain window(environment, commandLine);
    prompter.setParentWidget(&window);
    // For bench/bench_startup: the run ends once the window has been painted.
    if (qEnvironmentVariableIsSet("KTXQZ_QUIT_WHEN_SHOWN"))
        new QuitWhenPainted(&window);
    window.show();
    return QApplication::exec();
}
