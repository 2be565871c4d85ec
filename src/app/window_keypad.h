// The main window's keypad work. Each keypad button opens a line to the chosen port, runs its
// transaction or guarded write with the window's progress, and says what the window says
// about the result: a failure's message, adopting a read, the reset's question, the history
// and the audit log's troubles. TMain's handlers keep their names and hand the work here.
#pragma once

#include "app/window_progress.h"
#include "link/link_error.h"
#include "ports/port_records.h"
#include "site/station_journal.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QPushButton;

namespace ktxqz {

class SerialLine;
class TMain;
struct Difference;
struct KeypadBackup;
struct WriteOutcome;
struct WriteRequest;

// "Site Code (mem 020-023)": a setting as the window labels it, in messages and tables.
QString settingName(const Difference& difference);

class WindowKeypad {
public:
    struct Parts {
        WindowProgress::Parts progress;
        QPushButton* getButton = nullptr;
        QPushButton* sendButton = nullptr;
        QPushButton* getSeriesButton = nullptr;
        // Stores the value of the memory control being edited; false when a text does not
        // read (reported, and the focus stays in its edit).
        std::function<bool()> storeShownValues;
        // The serial ports as the system lists them now, to say why a port would not open.
        std::function<QList<PortRecord>()> readPorts;
    };
    WindowKeypad(TMain& window, Parts parts);

    // The keypad buttons and menu items, each a whole transaction.
    void get();
    void send();
    void getSeries();
    void reset();
    void compareWithKeypad();
    // Restores `backup`, chosen as `file`, to the keypad byte for byte; the window then shows
    // what the keypad holds.
    void restore(const KeypadBackup& backup, const QString& file);

    // The button a transaction gives the focus to once the value being typed is stored.
    enum class Button { None, Get, Send, GetSeries };
    // The progress of one transaction, whose button takes the focus as the port opens.
    std::unique_ptr<WindowProgress> progress(WindowProgress::Cursor cursor, Button button) const;
    // Stores the value being typed and gives `button` the focus; false when it did not read.
    bool focusAfterStoring(Button button) const;
    // Shows the message of a failed transaction on `line` (nothing for LinkError::None).
    void showLinkError(const SerialLine& line, LinkError code) const;

private:
    // Why the port of `line` would not open: the line below message 1, and whether another
    // program holding the port may be the cause; below messages 2 and 3, why a network
    // server ended the exchange; empty otherwise.
    struct OpenFailureLines {
        QString reason;
        bool mayBeInUse = true;
    };
    OpenFailureLines openFailureLines(const SerialLine& line, LinkError code) const;
    // The reset's question when the keypad could not be reset, with the lines Get and Send
    // give for the same failure below it.
    QString resetQuestion(const SerialLine& line, LinkError code) const;
    // Keeps the window's ReadBuffer, just read complete from `port` as `read`, in the history
    // (the station's backups of the site with `work`, which also journals it); a history that
    // cannot be written is said once a run.
    void keepRead(const QString& port, const KeypadRead& read, const std::optional<SiteWork>& work);
    // The site and door the work on `port` records in: nothing without a site folder or a
    // door. False, with why said, when the Door field holds no door's label; otherwise the door
    // is remembered as the last used on `port`.
    bool siteWork(const QString& port, std::optional<SiteWork>& work) const;
    // Writes `entry` to the station's journal of `work`; a journal that cannot be written is
    // said.
    void journal(const SiteWork& work, const QString& port,
                 const std::function<std::optional<Failure>(StationJournal&)>& entry);
    // Runs the guarded write `request` on `line` with the Options menu's backup and read-back,
    // then says what the window says about it (a backup not kept, a read-back that differs, an
    // audit log that could not be written). `writeConcluded` ends the write step.
    WriteOutcome runGuardedWrite(SerialLine& line, WriteRequest request,
                                 std::function<void(LinkError)> writeConcluded);
    void reportWrite(const WriteOutcome& outcome, const WriteRequest& request);
    // The line to the port the window has chosen, for one transaction.
    std::unique_ptr<SerialLine> chosenLine() const;

    TMain& m_window;
    Parts m_parts;
    bool m_historyFailureShown = false; // a Get that cannot be kept is said once a run
    // This session's journal file in the site, made by its first entry.
    std::optional<Journal> m_journal;
};

} // namespace ktxqz
