// The site folder in the window: Options > Site Folder... chooses it (remembered with the other
// options), Site > Check Doors... reads every door's keypad now and shows the door states as
// fleet check does, and Site > Door History... shows every station's journal by door. Without
// a site folder the window works as it always has: Get, Send and Reset exchange nothing more.
#include "app/input_gate.h"
#include "app/port_list.h"
#include "app/tmain.h"
#include "history/audit_log.h"
#include "history/compare.h"
#include "link/line_factory.h"
#include "model/message_text.h"
#include "site/fleet_check.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <algorithm>

namespace ktxqz {

namespace {

// Pads with zeros to at least three digits, so 6 becomes "006"; a longer number would be left
// whole, not cut.
QString locationKey(int location)
{
    return QString::number(location).rightJustified(3, u'0');
}

// "006: intended 30, keypad 31; ..." for the table's last column.
QString changesText(const QList<LocationChange>& changes, const QString& from, const QString& to)
{
    // The first arg call fills %1 to %3 in one pass and each later call fills the lowest place
    // still open, so the later calls must stay in the order old value, label, new value. An empty
    // list of changes gives an empty text.
    QStringList parts;
    for (const LocationChange& change : changes)
        parts << QStringLiteral("%1 %2: %3 %4, %5 %6")
                     .arg(locationKey(change.location), locationCaption(change.location), from)
                     .arg(change.from)
                     .arg(to)
                     .arg(change.to);
    return parts.join(QStringLiteral("; "));
}

// Picks the list of changes that explains the state: drift is measured against the intended
// values, an outside change against the values last recorded. The keypad's value stands second in
// both.
QString checkDetails(const DoorCheck& check)
{
    switch (check.state) {
    case DoorState::InSync:
        return {};
    case DoorState::Drifted:
        return changesText(check.drift, QStringLiteral("intended"), QStringLiteral("keypad"));
    case DoorState::ChangedOutside:
        return changesText(check.outside, QStringLiteral("recorded"), QStringLiteral("keypad")) +
               QStringLiteral(" (as recorded %1 by %2)")
                   .arg(auditTimeText(check.recordedAt), visibleText(check.recordedBy));
    // The states left over are explained by the check's reason instead of a list of changes.
    default:
        return visibleText(check.reason);
    }
}

} // namespace

void TMain::buildDoorField()
{
    // In the corner of the tabs, where the designed layout has room: the pages and the row
    // below them keep every place they had.
    auto* corner = new QWidget(m_pageControl);
    corner->setObjectName(QStringLiteral("DoorPanel"));
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(6);
    // The edit belongs to the corner widget, and that to the page control, so Qt's parents delete
    // them and the member is a plain pointer.
    m_doorEdit = new QLineEdit(corner);
    m_doorEdit->setObjectName(QStringLiteral("DoorEdit"));
    m_doorEdit->setFixedSize(160, 18);
    // This limit also cuts a text set by the program, such as a remembered door name longer than
    // 64 characters.
    m_doorEdit->setMaxLength(64);
    m_doorEdit->setAccessibleName(QStringLiteral("Door"));
    m_doorEdit->setToolTip(QStringLiteral(
        "The door the keypad on this port serves. With a site folder chosen, Get, Send, Reset "
        "and Restore record it in the site's journal and backups."));
    auto* label = new QLabel(QStringLiteral("&Door"), corner);
    label->setObjectName(QStringLiteral("DoorLabel"));
    // The buddy makes the label's mnemonic, Alt+D, move the focus to the edit.
    label->setBuddy(m_doorEdit);
    row->addWidget(label);
    row->addWidget(m_doorEdit);
    m_pageControl->setCornerWidget(corner, Qt::TopRightCorner);
}

// The text without blanks at its ends, so a field holding only spaces counts as no door for
// callers that test for an empty name.
QString TMain::door() const
{
    return m_doorEdit->text().trimmed();
}

void TMain::showDoorOfPort()
{
    const QString port = comPort();
    // The text is replaced only when the port changes. Without this test a further call for the
    // same port would overwrite a door being typed that is not yet remembered.
    if (port == m_doorPort)
        return;
    m_doorPort = port;
    // A port with no remembered door gives an empty text, which clears the previous port's door
    // from the field.
    m_doorEdit->setText(m_doorsByPort.value(port));
}

void TMain::rememberDoor(const QString& port, const QString& door)
{
    // An unknown port reads as an empty door, so storing an empty door for it also ends here and
    // nothing is saved.
    if (m_doorsByPort.value(port) == door)
        return;
    // An empty door is stored as no entry at all, so the map holds only ports that have a door.
    if (door.isEmpty())
        m_doorsByPort.remove(port);
    else
        m_doorsByPort.insert(port, door);
    // Without an option memory the doors are kept in the map alone, for as long as the window
    // lives.
    if (m_env.optionMemory)
        m_env.optionMemory->saveDoors(m_doorsByPort);
}

void TMain::SiteFolderClick()
{
    const std::optional<QString> folder =
        prompter().folderName(QStringLiteral("Site Folder"), m_siteFolder);
    // No answer leaves the folder chosen before as it is.
    if (!folder)
        return;
    m_siteFolder = QDir::toNativeSeparators(*folder);
    if (m_env.optionMemory)
        m_env.optionMemory->saveSiteFolder(m_siteFolder);
}

// Tells whether there is a site folder to work with. When there is none it has already told the
// user, so the caller just returns.
bool TMain::siteFolderChosen(const QString& caption)
{
    if (!m_siteFolder.isEmpty())
        return true;
    prompter().showMessage(caption,
                           QStringLiteral("Choose the site folder first (Options > Site "
                                          "Folder...)."),
                           Prompter::Icon::Information);
    return false;
}

void TMain::CheckDoorsClick()
{
    const QString caption = QStringLiteral("Check Doors");
    if (!siteFolderChosen(caption))
        return;
    // Another exchange is still running, so this one must not start beside it.
    if (m_transactionRunning)
        return;
    const SiteFolder site(m_siteFolder);
    // Declared outside the block so that the results outlive the gate: the journal and the table
    // come after the window takes input again.
    QList<DoorCheck> checks;
    {
        // The reads block the window as a Get does; input given meanwhile is dropped.
        m_transactionRunning = true;
        // Clears the flag and the cursor however the block is left, an exception included. It is
        // declared before the gate and so runs after the gate is gone.
        const auto ended = qScopeGuard([this] {
            m_transactionRunning = false;
            QGuiApplication::restoreOverrideCursor();
        });
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        InputGate gate(this, InputGate::Until::Destroyed);
        // The journals are read before the check starts, so the entries this run appends below are
        // not among the records it compares with.
        checks = checkDoors(site, {}, readJournals(site),
                            [](const QString& port) { return makeSerialLine(port); });
        // Done while the gate still stands, so that clicks and keys queued during the reads do not
        // act on the window afterwards.
        gate.dropQueuedInput();
    }
    Journal journal(site, stationName());
    QList<QStringList> rows;
    for (const DoorCheck& check : checks) {
        // A door without an intended record gets its row in the table but no journal entry.
        if (check.state != DoorState::NoIntendedRecord) {
            JournalEntry entry = checkJournalEntry(check);
            entry.operatorName = currentUserName();
            // The host is the one a newly made audit entry carries.
            entry.host = AuditEntry().host;
            entry.program = QStringLiteral("ktx-qz");
            journal.append(entry);
        }
        rows << QStringList{check.door, doorStateText(check.state), visibleText(check.port),
                            checkDetails(check)};
    }
    const int status = fleetCheckStatus(checks);
    // The empty list is tested first, so the sentence about every door appears only when at least
    // one door was checked.
    const QString text =
        checks.isEmpty() ? QStringLiteral("There are no doors in %1.")
                               .arg(visibleText(QDir::toNativeSeparators(site.doorsFolder())))
        : status == 0 ? QStringLiteral("Every door holds its intended configuration.")
                      : QStringLiteral("Not every door holds its intended configuration.");
    prompter().showTable(caption, text, {"Door", "State", "Port", "Details"}, rows);
}

void TMain::DoorHistoryClick()
{
    const QString caption = QStringLiteral("Door History");
    if (!siteFolderChosen(caption))
        return;
    QList<JournalEntry> entries = readJournals(SiteFolder(m_siteFolder));
    // Entries that name no door have no place in a table ordered by door. The sort that follows is
    // stable and compares the door alone, so within a door the entries keep the order readJournals
    // gave them.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const JournalEntry& e) { return e.door.isEmpty(); }),
                  entries.end());
    // By door, each door's entries oldest first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.door < b.door; });
    QList<QStringList> rows;
    for (const JournalEntry& e : entries) {
        // One text for each changed location, such as "006: 30 -> 31", joined into the last cell.
        QStringList changes;
        for (const LocationChange& change : e.changes)
            changes << QStringLiteral("%1: %2 -> %3")
                           .arg(locationKey(change.location))
                           .arg(change.from)
                           .arg(change.to);
        // The cells stand in the order of the headings below, and the door must stay first because
        // the filter names column 0.
        rows << QStringList{e.door,
                            auditTimeText(e.time),
                            e.action,
                            e.result,
                            visibleText(e.station),
                            visibleText(e.operatorName),
                            visibleText(e.port),
                            changes.join(QStringLiteral("; "))};
    }
    // The door box shows every door's entries, or one door's.
    prompter().showFilteredTable(
        caption,
        entries.isEmpty() ? QStringLiteral("The site's journals have no door's entry yet.")
                          : QStringLiteral("Every station's journal, by door, oldest first."),
        {"Door", "Time", "Action", "Result", "Station", "Operator", "Port", "Changes"}, rows,
        TableFilter{0, QStringLiteral("&Door"), QStringLiteral("All doors")});
}

} // namespace ktxqz
