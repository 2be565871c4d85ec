// The soak of a resumed production run: ktx-qz-cli program --watch on several bays, each bay a
// link to a simulated keypad that is plugged in, programmed, unplugged and replaced by a new
// keypad (a new simulator) as an operator would; the tool is killed (SIGKILL) at random moments
// and resumed with --resume each time, and, separately, keypads are pulled out mid-write; until
// the report says every row of the values CSV passed. Then every keypad that was ever plugged
// in is held against the rows: each row must be on exactly one keypad, verified, none twice,
// none skipped; the report must agree with the audit log row for row, pass report verify and
// fail it on each of many altered copies. tst_cli_resume runs a short one; bench_resume the
// long one.
#pragma once

#include "files/settings_file.h"
#include "history/audit_log.h"
#include "model/fields.h"
#include "production/run_journal.h"
#include "production/values_csv.h"
#include "sim/keypad_simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <memory>
#include <random>
#include <signal.h>
#include <vector>

// A report's lines as they are on disk (the CSV header first), without the end's line feed.
inline QList<QByteArray> fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct ResumeSoakOptions {
    QString cli;    // ktx-qz-cli
    QString folder; // for the bays' links, the files and the report
    int bays = 8;
    int rows = 200;
    int kills = 50;          // SIGKILLs of the tool at random moments
    int unplugsMidWrite = 0; // keypads pulled out while being written
    int alteredCopies = 100; // altered copies of the report for report verify
    QString auditLog;        // where the tool keeps its audit log (its HOME's)
    unsigned seed = 1;
    bool pace = false; // keypads at the wire's pace (9600 bit/s): a write takes about 2 s
    int timeLimitSeconds = 900;
};

struct ResumeSoakFigures {
    int runs = 0; // runs of the tool: the first, and one per resume
    int kills = 0;
    int unplugsMidWrite = 0;
    int keypads = 0;         // keypads plugged in over the soak
    int rowsOnOne = 0;       // rows held whole by exactly one keypad
    int writtenTwice = 0;    // rows held whole by more than one keypad
    int skipped = 0;         // rows held whole by none
    int partial = 0;         // keypads pulled out holding part of a row (not verified, reported)
    int pulledWhole = 0;     // keypads pulled out mid-write (in the read-back) holding a row whole:
                             // reported failed, their row written to another keypad
    int passedTwice = 0;     // rows with more than one pass row in the report
    int unverified = 0;      // pass rows whose keypad does not hold the row
    int auditMismatches = 0; // rows passed in the report and not written in the audit log,
                             // the other way round, or written there twice
    QString mismatched;      // which, and how
    QString rowProblems;     // the rows not on exactly one keypad
    int settled = 0;         // pass rows settled on resume by a read
    bool verifyPasses = false;
    int altered = 0;
    int alteredCaught = 0;
    bool timedOut = false;
    QString refused; // the tool refused a run (exit status 1 or 2): its message
    qint64 milliseconds = 0;
};

class ResumeSoak {
public:
    explicit ResumeSoak(ResumeSoakOptions options)
        : m_options(std::move(options)), m_random(m_options.seed)
    {
    }

    ResumeSoakFigures run()
    {
        QElapsedTimer clock;
        clock.start();
        writeInputs();
        for (int i = 0; i < m_options.bays; ++i) {
            Bay bay;
            bay.link = QStringLiteral("%1/bay%2").arg(m_options.folder).arg(i + 1);
            m_bays.push_back(std::move(bay));
        }
        for (Bay& bay : m_bays)
            plug(bay);
        while (!allPassed() && m_figures.refused.isEmpty()) {
            if (clock.elapsed() > m_options.timeLimitSeconds * 1000) {
                m_figures.timedOut = true;
                break;
            }
            runOnce();
        }
        for (Bay& bay : m_bays)
            unplug(bay);
        account();
        m_figures.milliseconds = clock.elapsed();
        return m_figures;
    }

private:
    struct Bay {
        QString link;
        std::unique_ptr<ktxqz::sim::KeypadSimulator> keypad;
        int endsSeen = 0; // the report's end rows on this port when the keypad was plugged
        QElapsedTimer emptySince;
    };

    QString path(const QString& name) const { return m_options.folder + u'/' + name; }

    void writeInputs()
    {
        QFile file(path(QStringLiteral("base.ktx_qz")));
        file.open(QIODevice::WriteOnly);
        file.write(ktxqz::settingsFileHeader() + "\n\nMemory006 = 30\n");
        file.close();
        // The site code marks each keypad with its row; 007 varies too.
        QByteArray csv("label,020-023,007\n");
        for (int row = 1; row <= m_options.rows; ++row)
            csv += QStringLiteral("door %1,%2,%3\n")
                       .arg(row)
                       .arg(1000 + row)
                       .arg(row % 9 + 1)
                       .toUtf8();
        QFile values(path(QStringLiteral("values.csv")));
        values.open(QIODevice::WriteOnly);
        values.write(csv);
        values.close();
        m_table = *ktxqz::production::readValuesCsv(csv, false, nullptr);
    }

    void plug(Bay& bay)
    {
        ktxqz::sim::SimulatorOptions options;
        options.linkPath = bay.link;
        options.pace = m_options.pace;
        bay.keypad = std::make_unique<ktxqz::sim::KeypadSimulator>(options);
        if (!bay.keypad->start()) {
            bay.keypad.reset();
            return;
        }
        bay.endsSeen = endRowsOn(bay.link);
        ++m_figures.keypads;
    }

    void unplug(Bay& bay, bool midWrite = false)
    {
        if (!bay.keypad)
            return;
        m_held.push_back({bay.keypad->memory(), midWrite, bay.link, bay.endsSeen});
        bay.keypad.reset(); // its link goes with it
        bay.emptySince.start();
    }

    int endRowsOn(const QString& port) const
    {
        int ends = 0;
        for (const QStringList& row : m_rows)
            ends += row.value(ktxqz::production::ColPort) == port &&
                            (row.value(ktxqz::production::ColResult) == u"pass" ||
                             row.value(ktxqz::production::ColResult) == u"fail")
                        ? 1
                        : 0;
        return ends;
    }

    void readReport()
    {
        const auto journal =
            ktxqz::production::readJournal(path(QStringLiteral("report.csv")), nullptr);
        m_rows = journal ? journal->rows : QList<QStringList>();
    }

    bool allPassed()
    {
        readReport();
        QSet<int> passed;
        for (const QStringList& row : m_rows)
            if (row.value(ktxqz::production::ColResult) == u"pass")
                passed.insert(row.value(ktxqz::production::ColRow).toInt());
        return m_figures.runs > 0 && passed.size() == m_options.rows;
    }

    QStringList arguments() const
    {
        QStringList ports;
        for (const Bay& bay : m_bays)
            ports << bay.link;
        QStringList arguments{QStringLiteral("program"),  QStringLiteral("--watch"),
                              QStringLiteral("--ports"),  ports.join(u','),
                              QStringLiteral("--values"), path(QStringLiteral("values.csv")),
                              QStringLiteral("--report"), path(QStringLiteral("report.csv")),
                              QStringLiteral("-q"),       path(QStringLiteral("base.ktx_qz"))};
        if (m_figures.runs > 0)
            arguments << QStringLiteral("--resume");
        return arguments;
    }

    // One run of the tool, until it ends or is killed.
    void runOnce()
    {
        QProcess cli;
        cli.start(m_options.cli, arguments());
        if (!cli.waitForStarted())
            return;
        ++m_figures.runs;
        const bool kill = m_figures.kills < m_options.kills;
        const qint64 killAt = 100 + qint64(m_random() % 1000);
        QElapsedTimer clock;
        clock.start();
        while (!cli.waitForFinished(20)) {
            tendBays();
            if (kill && clock.elapsed() >= killAt) {
                ::kill(pid_t(cli.processId()), SIGKILL);
                cli.waitForFinished();
                ++m_figures.kills;
                return;
            }
            if (clock.elapsed() > qint64(m_options.timeLimitSeconds) * 1000)
                break;
        }
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        } else if (cli.exitCode() == 1 || cli.exitCode() == 2) {
            m_figures.refused = QString::fromUtf8(cli.readAllStandardError());
        }
    }

    // What an operator does: a keypad whose row has ended is unplugged, an empty bay gets a new
    // keypad a little later; now and then one is pulled out while it is being written.
    void tendBays()
    {
        readReport();
        for (Bay& bay : m_bays) {
            if (bay.keypad && endRowsOn(bay.link) > bay.endsSeen) {
                unplug(bay);
                continue;
            }
            if (!bay.keypad && bay.emptySince.elapsed() > 400 + qint64(m_random() % 300))
                plug(bay);
        }
        if (m_figures.unplugsMidWrite >= m_options.unplugsMidWrite || m_random() % 40 != 0)
            return;
        for (Bay& bay : m_bays)
            if (bay.keypad && writingOn(bay.link)) {
                unplug(bay, true);
                ++m_figures.unplugsMidWrite;
                return;
            }
    }

    // Whether the last row of `port` says its write has begun.
    bool writingOn(const QString& port) const
    {
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            if (m_rows.at(i).value(ktxqz::production::ColPort) == port)
                return m_rows.at(i).value(ktxqz::production::ColResult) == u"writing";
        return false;
    }

    // The row a keypad holds whole, 0 when it holds nothing of one (the factory defaults), -1
    // when it holds part of one.
    int rowHeld(const ktxqz::Image& memory) const
    {
        using namespace ktxqz;
        for (const production::ValuesRow& row : m_table.rows) {
            const Image image = production::rowImage(base(), m_table, row, false);
            bool whole = true;
            for (int l = 0; l < kUndocumentedFrom && whole; ++l)
                whole =
                    !IsLocationPresent(l, 'a') || memory[std::size_t(l)] == image[std::size_t(l)];
            if (whole)
                return row.number;
        }
        return memory == DefaultImage ? 0 : -1;
    }

    ktxqz::Image base() const
    {
        ktxqz::Image image = ktxqz::DefaultImage;
        image[6] = 30;
        return image;
    }

    void account()
    {
        QHash<int, int> keypadsOf;
        QHash<int, int> pulledWith; // keypads pulled out mid-write holding the row whole
        for (const Held& held : m_held) {
            const int row = rowHeld(held.memory);
            if (row > 0 && held.midWrite && !endPassed(held.port, held.end))
                ++pulledWith[row];
            else if (row > 0)
                ++keypadsOf[row];
            else if (row < 0)
                ++m_figures.partial;
        }
        for (int row = 1; row <= m_options.rows; ++row) {
            const int n = keypadsOf.value(row);
            m_figures.pulledWhole += pulledWith.value(row);
            if (n != 1)
                m_figures.rowProblems += QStringLiteral(" row %1 on %2 keypads;").arg(row).arg(n);
            m_figures.rowsOnOne += n == 1 ? 1 : 0;
            m_figures.writtenTwice += n > 1 ? 1 : 0;
            m_figures.skipped += n == 0 ? 1 : 0;
        }
        accountReport();
        checkVerify();
    }

    // The rows the report says passed against the rows the audit log says were written (ok),
    // row for row.
    void accountReport()
    {
        using namespace ktxqz::production;
        readReport();
        QHash<int, int> passes;
        QSet<QString> runs; // the runs of this report: the audit log may hold others
        for (const QStringList& row : m_rows) {
            runs.insert(row.value(ColRun));
            if (row.value(ColResult) != u"pass")
                continue;
            ++passes[row.value(ColRow).toInt()];
            m_figures.settled += row.value(ColError).startsWith(u"settled") ? 1 : 0;
        }
        for (int n : passes)
            m_figures.passedTwice += n > 1 ? 1 : 0;
        QFile log(m_options.auditLog);
        QHash<int, int> sent;    // writes that ended verified
        QHash<int, int> settled; // rows settled as passed on resume
        if (log.open(QIODevice::ReadOnly))
            for (const QJsonObject& entry : ktxqz::auditLogEntries(log.readAll(), false)) {
                const QJsonObject identity = entry.value(QStringLiteral("identity")).toObject();
                if (entry.value(QStringLiteral("result")).toString() != u"ok" ||
                    !runs.contains(identity.value(QStringLiteral("run")).toString()))
                    continue;
                const int row = int(identity.value(QStringLiteral("row")).toInteger());
                ++(entry.value(QStringLiteral("action")).toString() == u"send" ? sent
                                                                               : settled)[row];
            }
        for (int row = 1; row <= m_options.rows; ++row) {
            const bool logged = sent.value(row) + settled.value(row) > 0;
            if ((passes.value(row) > 0) == logged && sent.value(row) <= 1)
                continue;
            ++m_figures.auditMismatches;
            m_figures.mismatched += QStringLiteral(" row %1: %2 passes, %3 written, %4 settled")
                                        .arg(row)
                                        .arg(passes.value(row))
                                        .arg(sent.value(row))
                                        .arg(settled.value(row));
        }
    }

    int verify(const QString& report) const
    {
        QProcess cli;
        cli.start(m_options.cli, {QStringLiteral("report"), QStringLiteral("verify"), report});
        cli.waitForFinished();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }

    void checkVerify()
    {
        const QString report = path(QStringLiteral("report.csv"));
        m_figures.verifyPasses = verify(report) == 0;
        const QList<QByteArray> lines = fileLines(report);
        if (lines.isEmpty())
            return;
        for (int i = 0; i < m_options.alteredCopies; ++i) {
            const QString copy = path(QStringLiteral("altered.csv"));
            QFile out(copy);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(altered(lines, i % 5).join('\n') + '\n');
            out.close();
            ++m_figures.altered;
            m_figures.alteredCaught += verify(copy) == 1 ? 1 : 0;
        }
    }

    // The report with one alteration: a cell edited, a row taken out, a row put in twice, two
    // different rows swapped, or rows cut off the end.
    QList<QByteArray> altered(QList<QByteArray> lines, int kind)
    {
        const int rows = int(lines.size()) - 1; // after the header
        const int at = 1 + int(m_random() % unsigned(rows));
        switch (kind) {
        case 0:
            lines[at].replace(",door ", ",d00r ");
            if (!lines[at].contains("d00r"))
                lines[at].insert(lines[at].indexOf(',') + 1, "x");
            break;
        case 1:
            lines.removeAt(at);
            break;
        case 2:
            lines.insert(at, lines.at(at));
            break;
        case 3: {
            const int other = at < rows ? at + 1 : at - 1;
            lines.swapItemsAt(at, other);
            break;
        }
        default:
            lines = lines.mid(0, at);
            break;
        }
        return lines;
    }

    const ResumeSoakOptions m_options;
    std::mt19937 m_random;
    std::vector<Bay> m_bays;
    ktxqz::production::ValuesTable m_table;
    QList<QStringList> m_rows;
    struct Held {
        ktxqz::Image memory;
        bool midWrite = false; // pulled out while being written
        QString port;
        int end = 0; // which end row of its port is its own (from 0)
    };

    // Whether the end row `index` (from 0) of `port` says pass: a keypad pulled out just as its
    // row passed was not pulled out mid-write.
    bool endPassed(const QString& port, int index) const
    {
        for (const QStringList& row : m_rows) {
            const QString result = row.value(ktxqz::production::ColResult);
            if (row.value(ktxqz::production::ColPort) != port ||
                (result != u"pass" && result != u"fail"))
                continue;
            if (index-- == 0)
                return result == u"pass";
        }
        return false;
    }
    std::vector<Held> m_held; // every keypad unplugged, as it was then
    ResumeSoakFigures m_figures;
};
