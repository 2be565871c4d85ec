/*
 * Converts journal entries to JSON lines and back, and manages the files that hold them. On the
 * way out, Journal::append stamps the station, journalJson builds the object and one compact line
 * goes to the end of the run's file. On the way in, readJournals splits the files into lines,
 * journalEntryFrom rebuilds the entries, and the result is sorted by time. Writer and reader
 * repeat the same key names and location form, so a change to one side needs the same change on
 * the other.
 */
#include "site/journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>

namespace ktxqz {

namespace {

// Padding (7 becomes "007") makes text order equal numeric order, and locationFrom rejects a key
// of another length.
QString locationKey(int location)
{
    return QString::number(location).rightJustified(3, u'0');
}

// A location key "000" to "119"; -1 for anything else.
int locationFrom(const QString& key)
{
    bool ok = false;
    const int location = key.toInt(&ok);
    return ok && key.size() == 3 && location >= 0 && location < kMemorySize ? location : -1;
}

void putText(QJsonObject& json, const char* key, const QString& text)
{
    // An absent key reads back as an empty string in journalEntryFrom, so leaving it out loses
    // nothing.
    if (!text.isEmpty())
        json.insert(QLatin1String(key), visibleText(text));
}

QJsonObject stateJson(const Image& state, const LocationSet& locations)
{
    QJsonObject json;
    // A byte outside `locations` is not known; if written, it would read back as a known one.
    for (int i = 0; i < kMemorySize; ++i)
        if (locations.test(std::size_t(i)))
            json.insert(locationKey(i), int(state[std::size_t(i)]));
    return json;
}

void readState(const QJsonObject& json, JournalEntry& entry)
{
    // Leaves the state unset, so lastRecordedState passes over the entry.
    if (!json.contains(QStringLiteral("state")))
        return;
    Image state{};
    const QJsonObject object = json.value(QStringLiteral("state")).toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const int location = locationFrom(it.key());
        const int byte = it.value().toInt(-1);
        // Drops the single pair and keeps the rest: "120" with 5 and "024" with 256 are skipped,
        // "024" with 255 is kept. A value that is no whole number arrives here as -1.
        if (location < 0 || byte < 0 || byte > 255)
            continue;
        state[std::size_t(location)] = std::uint8_t(byte);
        entry.stateLocations.set(std::size_t(location));
    }
    // Locations without a usable pair stay 0 in the image, so readers must consult stateLocations
    // before using a byte.
    entry.state = state;
}

} // namespace

QJsonObject journalJson(const JournalEntry& entry)
{
    // The 'Z' in the format is quoted literal text, so the time has to be converted to UTC first
    // to make it true.
    QJsonObject json{{QStringLiteral("time"),
                      entry.time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))},
                     {QStringLiteral("action"), entry.action}};
    putText(json, "station", entry.station);
    putText(json, "operator", entry.operatorName);
    putText(json, "host", entry.host);
    putText(json, "program", entry.program);
    putText(json, "door", entry.door);
    putText(json, "result", entry.result);
    putText(json, "port", entry.port);
    putText(json, "adapter", entry.adapter);
    putText(json, "series", entry.series);
    putText(json, "error", entry.error);
    putText(json, "backup", entry.backup);
    if (!entry.changes.isEmpty()) {
        QJsonArray changes;
        for (const LocationChange& change : entry.changes)
            changes.append(QJsonObject{{QStringLiteral("location"), locationKey(change.location)},
                                       {QStringLiteral("old"), change.from},
                                       {QStringLiteral("new"), change.to}});
        json.insert(QStringLiteral("changes"), changes);
    }
    if (entry.state)
        json.insert(QStringLiteral("state"), stateJson(*entry.state, entry.stateLocations));
    return json;
}

std::optional<JournalEntry> journalEntryFrom(const QJsonObject& json)
{
    JournalEntry entry;
    entry.time =
        QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    entry.action = json.value(QStringLiteral("action")).toString();
    // A missing or non-text time becomes an empty string and then an invalid QDateTime, so one
    // test covers absent and malformed times.
    if (!entry.time.isValid() || entry.action.isEmpty())
        return std::nullopt;
    const auto text = [&](const char* key) { return json.value(QLatin1String(key)).toString(); };
    entry.station = text("station");
    entry.operatorName = text("operator");
    entry.host = text("host");
    entry.program = text("program");
    entry.door = text("door");
    entry.result = text("result");
    entry.port = text("port");
    entry.adapter = text("adapter");
    entry.series = text("series");
    entry.error = text("error");
    entry.backup = text("backup");
    for (const QJsonValue& value : json.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject change = value.toObject();
        const int location = locationFrom(change.value(QStringLiteral("location")).toString());
        // A bad location drops that change only; a missing old or new value reads as 0.
        if (location >= 0)
            entry.changes.append({location, change.value(QStringLiteral("old")).toInt(),
                                  change.value(QStringLiteral("new")).toInt()});
    }
    readState(json, entry);
    return entry;
}

QList<JournalEntry> readJournals(const SiteFolder& site, int* skipped)
{
    int bad = 0;
    QList<JournalEntry> entries;
    QStringList files;
    QDirIterator it(site.journalFolder(), {QStringLiteral("*.jsonl")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // File names begin with a fixed-width UTC time, so sorting them as text sorts one station's
    // runs by start.
    files.sort(); // a station's runs in the order they started
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened counts as one, however many lines it holds.
            ++bad;
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Each written line ends in '\n', so the split leaves an empty last piece that must
            // not count as bad.
            if (line.trimmed().isEmpty())
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(line);
            const std::optional<JournalEntry> entry =
                document.isObject() ? journalEntryFrom(document.object()) : std::nullopt;
            if (entry)
                entries.append(*entry);
            else
                ++bad;
        }
    }
    // Stability matters for entries of the same millisecond: they keep their file and line order,
    // and lastRecordedState takes the last of them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.time < b.time; });
    if (skipped)
        *skipped = bad;
    return entries;
}

QList<JournalEntry> doorEntries(const QList<JournalEntry>& entries, const QString& door)
{
    QList<JournalEntry> mine;
    for (const JournalEntry& entry : entries)
        if (entry.door == door)
            mine.append(entry);
    return mine;
}

Journal::Journal(SiteFolder site, QString station)
    : m_site(std::move(site)), m_station(std::move(station))
{
}

std::optional<Failure> Journal::append(JournalEntry entry)
{
    // Replaces whatever station the caller put in the entry, so the line agrees with the folder it
    // is stored in.
    entry.station = m_station;
    if (m_path.isEmpty()) {
        const QDir folder(QDir(m_site.journalFolder()).filePath(stationFileName(m_station)));
        // The path is still unset at this point, so a later append tries the folder again. Once
        // set, the path stays the same for the life of the object.
        if (!QDir().mkpath(folder.path()))
            return Failure{QStringLiteral("cannot make the folder %1").arg(folder.path())};
        // A name no other run takes: the time it started and 64 random bits.
        const QString name =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")) +
            u'-' +
            QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0') +
            QStringLiteral(".jsonl");
        m_path = folder.filePath(name);
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Failure{file.errorString()};
    // Compact JSON escapes line breaks inside strings, so the added '\n' is the only one and ends
    // the entry.
    const QByteArray line = QJsonDocument(journalJson(entry)).toJson(QJsonDocument::Compact) + '\n';
    // QFile buffers writes, so an error such as a full disk may show only at the flush.
    if (file.write(line) != line.size() || !file.flush())
        return Failure{file.errorString()};
    return std::nullopt;
}

} // namespace ktxqz
