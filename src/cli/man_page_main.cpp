// ktx-qz-cli-man TEMPLATE OUT: writes the man page of ktx-qz-cli from its template and the
// command line's tables (see cli_man_page.h). Run by the build; not installed.
#include "cli/cli_man_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: ktx-qz-cli-man TEMPLATE OUT\n");
        return 1;
    }
    QFile in(arguments.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(in.fileName()), qPrintable(in.errorString()));
        return 1;
    }
    QString error;
    const QString page = ktxqz::cli::manPage(QString::fromUtf8(in.readAll()), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(in.fileName()), qPrintable(error));
        return 1;
    }
    QSaveFile out(arguments.at(2));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
