/*
 * Fills the marker lines of a roff template with text made from the tables of commands, options
 * and exit statuses. manPage has markerTexts build a map from marker name to roff text, then goes
 * through the template's lines and takes an entry out of the map for each marker. A marker without
 * an entry, or an entry left over, is a problem, and one problem is enough to make the result
 * empty.
 */
#include "cli/cli_man_page.h"

#include "cli/cli_table.h"

#include <QHash>
#include <QStringList>

namespace ktxqz::cli {

namespace {

// The order matters: were hyphens replaced first, the backslash step would escape the backslash
// just added and turn - into \e- instead of \-.
QString roffEscaped(QString text)
{
    return text.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
}

// "series --port P [--json]" as roff: the command, options and words to type in bold, the
// values to give (FILE, P1,P2,...) in italics, brackets and bars as they are.
QString roffSynopsis(const QString& synopsis)
{
    QString roff;
    QString word;
    auto endWord = [&] {
        if (word.isEmpty())
            return;
        // The first character decides the font: P1,P2,... starts with a capital and goes in
        // italics, series and --port go in bold. A comma or dot ends no word, so P1,P2,... is one
        // run.
        const bool value = word.front().isUpper();
        roff += (value ? QStringLiteral("\\fI") : QStringLiteral("\\fB")) + roffEscaped(word) +
                QStringLiteral("\\fR");
        word.clear();
    };
    for (const QChar c : synopsis) {
        if (c == u' ' || c == u'[' || c == u']' || c == u'|') {
            endWord();
            roff += c;
        } else {
            word += c;
        }
    }
    // No separator follows the last word, so without this call series --port P would lose its P.
    endWord();
    return roff;
}

QString optionTag(const OptionInfo& option)
{
    QString tag = QStringLiteral("\\fB%1\\fR").arg(roffEscaped(QLatin1String(option.name)));
    if (option.valueName)
        tag += QStringLiteral(" \\fI%1\\fR").arg(roffEscaped(QLatin1String(option.valueName)));
    if (option.alias)
        tag += QStringLiteral(", \\fB%1\\fR").arg(roffEscaped(QLatin1String(option.alias)));
    return tag;
}

// "Taken by \fBverify\fR, \fBdiff\fR and \fBlog\fR." on a line of its own, or nothing for an
// option every command takes.
QString takenBy(const OptionInfo& option)
{
    const QStringList takers = commandsTaking(option).split(u' ', Qt::SkipEmptyParts);
    if (takers.isEmpty())
        return QString();
    // The line break closes the tag line under .TP, so this sentence starts the entry's body.
    QString text = QStringLiteral("\nTaken by");
    for (const QString& word : takers) {
        const bool name = word != u"and";
        // The comma is cut off before the name goes in bold and put back after it, so it stays in
        // the plain font.
        const QString bare = QString(word).remove(u',');
        text += u' ' + (name ? QStringLiteral("\\fB%1\\fR").arg(bare) : bare) +
                (word.endsWith(u',') ? QStringLiteral(",") : QString());
    }
    return text + u'.';
}

// An exit status's words from the table --help also says them from, as a sentence.
QString exitMeaning(const ExitInfo& exit)
{
    QString text = QString::fromUtf8(exit.help).replace(u'\n', u' ');
    text[0] = text[0].toUpper();
    return roffEscaped(text) + u'.';
}

QString synopsisLines()
{
    QStringList lines;
    for (const CommandInfo& command : commandTable())
        lines << QStringLiteral("\\fBktx\\-qz\\-cli\\fR ") +
                     roffSynopsis(QLatin1String(command.synopsis));
    return lines.join(QStringLiteral("\n.br\n"));
}

// What each marker becomes, by its kind and name: "command ports", "exit 3".
QHash<QString, QString> markerTexts()
{
    QHash<QString, QString> texts;
    texts.insert(QStringLiteral("synopsis"), synopsisLines());
    for (const CommandInfo& command : commandTable())
        texts.insert(QStringLiteral("command ") + QLatin1String(command.name),
                     QStringLiteral(".TP\n") + roffSynopsis(QLatin1String(command.synopsis)));
    for (const OptionInfo& option : optionTable())
        if (option.help)
            texts.insert(QStringLiteral("option ") + QLatin1String(option.name),
                         QStringLiteral(".TP\n") + optionTag(option) + takenBy(option));
    for (const ExitInfo& exit : exitTable())
        texts.insert(QStringLiteral("exit %1").arg(exit.code),
                     QStringLiteral(".TP\n.B %1\n%2").arg(exit.code).arg(exitMeaning(exit)));
    return texts;
}

} // namespace

QString manPage(const QString& manTemplate, QString* error)
{
    static const QString marker = QStringLiteral(".\\\" @");
    QHash<QString, QString> texts = markerTexts();
    QStringList problems;
    QStringList lines = manTemplate.split(u'\n');
    for (QString& line : lines) {
        if (!line.startsWith(marker))
            continue;
        const QString name = line.mid(marker.size()).trimmed();
        if (!texts.contains(name)) {
            problems << QStringLiteral("the marker @%1 names nothing, or is given twice").arg(name);
            continue;
        }
        // Taking the entry out, rather than reading it, makes a second marker of the same name
        // fail the test above.
        line = texts.take(name);
    }
    // What take left behind had no marker. QHash keeps no fixed order, so the names are sorted to
    // give the same message each time.
    QStringList missing = texts.keys();
    missing.sort();
    for (const QString& name : missing)
        problems << QStringLiteral("no marker @%1").arg(name);
    if (error)
        *error = problems.join(QStringLiteral("; "));
    return problems.isEmpty() ? lines.join(u'\n') : QString();
}

} // namespace ktxqz::cli
