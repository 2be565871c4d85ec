// ktx-qz-cli: programs QZ keypads from scripts, over the same settings model, keypad link,
// settings files and report as the ktx-qz window.
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "files/file_access.h"
#include "ports/port_records.h"
#include "version/application_identity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <memory>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Set by the handler of SIGINT and SIGTERM, read between two exchanges with the keypad.
std::atomic<bool> interruptedFlag{false};
// Until a command first opens a port, an interruption ends the tool at once: nothing has been
// written, and a wait for input (a file still being read, a FIFO without a writer) must not
// hold it. From then on it is only noted (see catchInterrupts).
std::atomic<bool> exitAtOnce{true};
static_assert(std::atomic<bool>::is_always_lock_free, "safe to use from a signal handler");

extern "C" void noteInterrupt(int)
{
    interruptedFlag.store(true);
#ifdef Q_OS_UNIX
    if (exitAtOnce.load()) {
        // Only what a signal handler may call: write(2) and _exit(2).
        static const char text[] = "Interrupted; nothing was written.\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(ktxqz::ExitInterrupted);
    }
#endif
}

// Installs the handler of SIGINT and SIGTERM. A signal the shell set to be ignored (Ctrl-C
// for a job started with "&" in a script) stays ignored, as it would without the handler.
void installInterruptHandler()
{
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
#else
    for (int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, noteInterrupt) == SIG_IGN)
            std::signal(signal, SIG_IGN);
#endif
}

// From here on Ctrl-C or a SIGTERM lets the exchange in flight finish: the transaction then
// stops, closes the port and the command says what the keypad holds. Stopping mid-request
// would leave a request half written and the keypad waiting for its end.
void catchInterrupts()
{
    exitAtOnce.store(false);
}

bool isTerminal(std::FILE* stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// The report needs fonts and a painter, which only the graphical part of Qt has. Where no
// display is set, its offscreen platform serves: a PDF needs no screen.
void chooseHeadlessPlatform()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

// --quiet lets only errors through, Qt's own notes included (such as the one about a missing
// XDG_RUNTIME_DIR that a graphical start prints where no user session runs).
void errorsOnly(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace ktxqz::cli;

    // Which application object the command needs is known only from its arguments; they are
    // read again once it exists and has taken its own options out of argv.
    const CliOptions early = parseCliArguments(ktxqz::commandLineArguments(argc, argv));
    const bool needsGui =
        early.command == Command::Print && early.error.isEmpty() && !early.help && !early.version;
    if (early.quiet)
        qInstallMessageHandler(errorsOnly);

    std::unique_ptr<QCoreApplication> app;
    if (needsGui) {
        chooseHeadlessPlatform();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The window's names: both programs keep their history in one data folder.
    ktxqz::applyApplicationIdentity();

#ifdef Q_OS_WIN
    // Settings files hold line feeds only, on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    // Unbuffered on the descriptors themselves, so a write that fails is seen at once and the
    // progress bar and the messages on standard error keep their order.
    QFile in;
    QFile out;
    QFile err;
    in.open(fileno(stdin), QIODevice::ReadOnly | QIODevice::Unbuffered);
    out.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(fileno(stderr), QIODevice::WriteOnly | QIODevice::Unbuffered);

    // Every command that talks to a keypad ends at once on Ctrl-C until its first exchange,
    // and stops between exchanges after that; the others keep the signals' own behaviour.
    if (early.error.isEmpty() && !early.help && !early.version &&
        (talksToKeypad(early.command) || early.command == Command::Program ||
         early.command == Command::Fleet || early.probe || !early.port.isEmpty()))
        installInterruptHandler();

    Console console;
    console.in = &in;
    console.out = &out;
    console.err = &err;
    console.errIsTerminal = isTerminal(stderr);
    console.listPorts = ktxqz::availablePorts;
    console.catchInterrupts = catchInterrupts;
    console.releaseInterrupts = [] { exitAtOnce.store(true); };
    console.interrupted = [] { return interruptedFlag.load(); };
    console.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    // File names keep the system's own bytes, valid UTF-8 or not (see commandLineArguments).
    return runCli(parseCliArguments(ktxqz::commandLineArguments(argc, argv)), console);
}
