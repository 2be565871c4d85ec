// How fast the settings-file reader gets through large files, and that its time grows in step
// with the file's size while its memory does not grow at all. The files are made at run time in
// a temporary folder: junk lines of every kind a reader meets (text, unknown keys, binary bytes,
// lines far longer than the limit), one single line of the same size, and valid entries.
// Target: 100 MB of junk in under 1 s. Also: how soon endless input (a header and then zeros
// without end, as from a FIFO or a device) ends at the size limit of a settings file.
#include "files/settings_file.h"
#include "model/headless_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace ktxqz;

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

// The process's peak resident memory so far, in MB (0 where the system does not tell).
double peakMemoryMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

// One megabyte of lines that load nothing.
QByteArray junkBlock()
{
    QRandomGenerator random(4711);
    QByteArray block;
    block.reserve(kMegabyte + 70000);
    const QByteArray unknownKeys[] = {"Memory010 = 5",        "Memory 006 = 25",   "Memory6 = 1",
                                      "MEMORY021 = 7",        "memory020-022 = 9", "Memory00",
                                      "Memory999-999 = FFFF", "; Memory006 = 25"};
    int kind = 0;
    while (block.size() < kMegabyte) {
        switch (kind++ % 6) {
        case 0: // text
            for (int i = 0, n = 10 + int(random.bounded(110)); i < n; ++i)
                block += char(' ' + random.bounded(95));
            break;
        case 1: // a key that names no control
            block += unknownKeys[random.bounded(int(std::size(unknownKeys)))];
            break;
        case 2: // binary bytes, NUL included, without line ends
            for (int i = 0, n = 1 + int(random.bounded(200)); i < n; ++i) {
                char c = char(random.bounded(256));
                block += (c == '\r' || c == '\n') ? '\0' : c;
            }
            break;
        case 3: // white space around nothing
            block += " \t\v ";
            break;
        case 4: // a line far longer than the limit
            block += QByteArray(int(1000 + random.bounded(60000)), 'x');
            break;
        default: // an entry whose value is out of range
            block += "Memory024 = " + QByteArray::number(33 + random.bounded(200));
            break;
        }
        block += (kind % 3 == 0) ? "\r\n" : "\n";
    }
    return block;
}

// One megabyte of entries that all load, every control in turn with values in range.
QByteArray validBlock()
{
    const char* entries[] = {
        "Memory000 = 3",  "Memory001 = 5",  "Memory002 = 7",
        "Memory003 = 0",  "Memory006 = 25", "Memory008 = 2",
        "Memory004 = 1",  "Memory005 = 2",  "Memory007 = 4",
        "Memory024 = 16", "Memory025 = 32", "Memory026 = 8",
        "Memory027 = 9",  "Memory028 = 1",  "Memory020-023 = 305419896",
        "Memory029 = 1",  "Memory033 = 40", "Memory034 = 1",
        "Memory035 = 3",  "Memory036 = 11", "Memory040-047 = 123456789ABCDEF0",
        "Memory032 = 4",  "Memory060 = 1",  "Memory061 = 2",
        "Memory100 = 1",  "Memory102 = 1",  "Memory103 = 5",
        "Memory101 = 35",
    };
    QByteArray block;
    for (int i = 0; block.size() < kMegabyte; ++i)
        block += QByteArray(entries[i % std::size(entries)]) + '\n';
    block.truncate(int(kMegabyte));
    return block.left(block.lastIndexOf('\n') + 1);
}

// Writes the header and then `block` until the file holds `megabytes` MB.
QString makeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& block,
                 qint64 megabytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(settingsFileHeader() + "\n\n");
    while (file.size() + block.size() <= megabytes * kMegabyte)
        file.write(block);
    file.write(block.left(int(megabytes * kMegabyte - file.size())));
    return path;
}

struct Timing {
    double ms = 0;
    int applied = 0;
};

// The best of three loads, each into fresh controls.
Timing timeLoad(const QString& path)
{
    Timing best{1e12, 0};
    for (int round = 0; round < 3; ++round) {
        HeadlessSettings settings(false);
        QElapsedTimer timer;
        timer.start();
        const auto report = loadSettingsFile(path, settings.model);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!report || !report->headerFound)
            qFatal("%s did not load", qPrintable(path));
        best = {std::min(best.ms, ms), report->entriesApplied};
    }
    return best;
}

// Standard input or a FIFO that never ends: the header line, then zeros.
class EndlessInput : public QIODevice {
public:
    EndlessInput() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::fill_n(data, maxSize, '\0');
        const QByteArray head = settingsFileHeader() + "\n\nMemory006 = 25\n";
        const qint64 copied = std::min<qint64>(std::max<qint64>(head.size() - m_sent, 0), maxSize);
        std::copy_n(head.constData() + m_sent, copied, data);
        m_sent += maxSize;
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_sent = 0;
};

Timing timeEndless()
{
    Timing best{1e12, 0};
    for (int round = 0; round < 3; ++round) {
        HeadlessSettings settings(false);
        EndlessInput input;
        QElapsedTimer timer;
        timer.start();
        const LoadReport report = loadSettings(input, settings.model);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!report.tooLarge)
            qFatal("endless input did not end at the limit");
        best = {std::min(best.ms, ms), report.entriesApplied};
    }
    return best;
}

void report(const char* what, double megabytes, const Timing& t)
{
    std::printf("%-22s %7.2f MB %9.1f ms %8.2f ms/MB %8.0f MB/s %9d entries applied\n", what,
                megabytes, t.ms, t.ms / megabytes, megabytes / (t.ms / 1000.0), t.applied);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");

    const QByteArray junk = junkBlock();
    const QByteArray valid = validBlock();
    const double memoryBefore = peakMemoryMb();

    std::printf("Settings-file reader, warm file cache, best of 3 loads into headless controls\n");
    Timing junk25, junk100;
    for (const qint64 mb : {25, 50, 100}) {
        const QString path = makeFile(dir, QStringLiteral("junk%1.ktx_qz").arg(mb), junk, mb);
        const Timing t = timeLoad(path);
        report("junk lines", double(mb), t);
        if (mb == 25)
            junk25 = t;
        if (mb == 100)
            junk100 = t;
        QFile::remove(path);
    }
    {
        const QString path =
            makeFile(dir, QStringLiteral("line.ktx_qz"), QByteArray(int(kMegabyte), 'x'), 100);
        report("one line of 100 MB", 100, timeLoad(path));
        QFile::remove(path);
    }
    Timing valid1;
    for (const double mb : {0.25, 0.5, 1.0}) {
        const QString path = dir.filePath(QStringLiteral("valid%1.ktx_qz").arg(mb));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray body = valid.left(int(mb * double(kMegabyte)));
        file.write(settingsFileHeader() + "\n\n" + body.left(body.lastIndexOf('\n') + 1));
        file.close();
        const Timing t = timeLoad(path);
        report("valid entries", mb, t);
        if (mb == 0.25)
            valid1 = t;
        else if (mb == 1.0)
            std::printf("%-22s %.2f (time per MB at 1 MB / at 0.25 MB; 1.00 is linear)\n",
                        "  linearity", (t.ms / 1.0) / (valid1.ms / 0.25));
    }

    report("endless input", double(SettingsFileSizeLimit) / double(kMegabyte), timeEndless());

    std::printf("%-22s %.2f (time per MB at 100 MB / at 25 MB; 1.00 is linear)\n", "junk linearity",
                (junk100.ms / 100) / (junk25.ms / 25));
    std::printf("%-22s %.1f MB (peak memory growth while loading, generators included)\n", "memory",
                peakMemoryMb() - memoryBefore);
    const bool met = junk100.ms < 1000;
    std::printf("target: 100 MB of junk in under 1 s: %s (%.0f ms)\n", met ? "met" : "MISSED",
                junk100.ms);
    return met ? 0 : 1;
}
