// Start-up: how long the window takes from launch until it is first painted, against a bare Qt
// window with as many pages, labels, edits, lists and buttons, launched the same way. Both are
// run in turn (interleaved, so that a busy moment hits both), each with a home of its own, and
// each quits once painted. Prints the medians and their ratio; the target is 1.2 or less.
//   bench_startup [runs]     (default 9; needs a display: run under xvfb-run)
//   bench_startup --bare     (the bare window itself, started by the benchmark)
#include "widgets/quit_when_painted.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kTarget = 1.2;

// The bare window: what the tool's window holds, with none of its logic.
int runBare(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* menu : {"&File", "&Keypad", "O&ptions", "&Help"}) {
        QMenu* m = window.menuBar()->addMenu(QString::fromLatin1(menu));
        for (int i = 0; i < 6; ++i)
            m->addAction(QStringLiteral("Item %1").arg(i));
    }
    auto* client = new QWidget;
    client->setFixedSize(599, 484);
    auto* pages = new QTabWidget(client);
    pages->setGeometry(4, 0, 589, 409);
    for (int page = 0; page < 3; ++page) {
        auto* p = new QWidget;
        for (int i = 0; i < 10; ++i) {
            auto* label = new QLabel(QStringLiteral("Setting %1 (mem %2)").arg(i).arg(i), p);
            label->move(8 + (i % 2) * 288, (i / 2) * 48);
            QWidget* control = nullptr;
            if (i % 2 == 0) {
                auto* list = new QComboBox(p);
                for (int item = 0; item < 8; ++item)
                    list->addItem(QStringLiteral("Item %1").arg(item));
                control = list;
            } else {
                control = new QLineEdit(QStringLiteral("10"), p);
            }
            control->setGeometry(8 + (i % 2) * 288, (i / 2) * 48 + 16, 145, 21);
        }
        pages->addTab(p, QStringLiteral("Page %1").arg(page));
    }
    for (int i = 0; i < 4; ++i)
        (new QPushButton(QStringLiteral("Button %1").arg(i), client))
            ->setGeometry(132 + i * 120, 454, 113, 25);
    (new QComboBox(client))->setGeometry(528, 422, 65, 21);
    (new QProgressBar(client))->setGeometry(56, 424, 185, 16);
    (new QLineEdit(client))->setGeometry(80, 456, 45, 21);
    window.setCentralWidget(client);
    new QuitWhenPainted(&window);
    window.show();
    return QApplication::exec();
}

// Milliseconds from launch until the program quits (once painted); -1 when it failed.
double launch(const QString& program, const QStringList& arguments)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KTXQZ_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    QList<double> window;
    QList<double> bare;
    for (int i = 0; i < runs; ++i) {
        window << launch(QStringLiteral(KTXQZ_WINDOW_PATH), {});
        bare << launch(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
        if (window.last() < 0 || bare.last() < 0) {
            std::fprintf(stderr, "bench_startup: a program did not start and quit on its own\n");
            return 2;
        }
        std::printf("run %d: window %.1f ms, bare %.1f ms\n", i + 1, window.last(), bare.last());
    }
    const double ratio = median(window) / median(bare);
    std::printf("median: window %.1f ms, bare %.1f ms, ratio %.2f (target %.1f)\n", median(window),
                median(bare), ratio, kTarget);
    return ratio <= kTarget ? 0 : 1;
}
