// Keypad > Program Many...: the window's production run. The settings to send (the window's
// values or a file), an optional values CSV, the ports (those where a keypad answers ticked by
// Find), Start and Stop, and a table with a row per keypad: its port, label, progress and
// state in words and colour, with the counts of passed and failed above it. A short beep on
// each pass and each failure lets the operator look away. Save Report... writes the CSV the
// command-line tool writes. The run is the production layer's; this dialog only shows it.
#pragma once

#include "model/tables.h"
#include "ports/port_records.h"
#include "production/program_run.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace ktxqz {

class Prompter;

class ProgramManyDialog final : public QDialog {
    Q_OBJECT

public:
    struct Setup {
        // The window's values as they stand (its MemoryImage), asked for when Start is pressed;
        // nothing when the window has a value it cannot take (and has said so).
        std::function<std::optional<Image>()> windowImage;
        bool undocumented = false;
        bool askBuiltIn = false; // Find asks the built-in ports too
        PortSource listPorts;
        Prompter* prompter = nullptr;
        // Options > Site Folder...: each row's label is its door in the site; empty: no site.
        QString siteFolder;
    };

    ProgramManyDialog(Setup setup, QWidget* parent = nullptr);
    ~ProgramManyDialog() override;

    bool running() const;

public slots:
    void refreshPorts();
    void findKeypads();
    void start();
    void stop();
    void saveReport();
    // Copies the rows picked in the table (the row with the cursor when none is), each as its
    // port, label and state apart by tabs.
    void copyRows();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog's parts: what to send and to which ports (the part that scrolls), the buttons
    // below, and the table of keypads, whose maker gives the row above it (caption and counts).
    QWidget* buildSettingsPart();
    QHBoxLayout* buildButtons();
    QHBoxLayout* buildTable();
    void connectParts();
    // At least `settingsWidth` wide where the screen has the room, beside the window it was
    // opened from.
    void fitAndPlace(int settingsWidth, QWidget* parent);
    void poll();
    void showStatuses();
    // Says above the table what the run sends.
    void showSending(const Image& image, bool withValues);
    void updateButtons();
    // The image to send, or nothing with the reason said.
    bool settingsImage(Image& image);
    // A label whose text is what it says: its text is its accessible name too, and a change is
    // announced.
    static void setInformation(QLabel* label, const QString& text);

    Setup m_setup;
    QRadioButton* m_windowValues = nullptr;
    QRadioButton* m_fileValues = nullptr;
    QLineEdit* m_settingsFile = nullptr;
    QPushButton* m_browseSettings = nullptr;
    QLineEdit* m_valuesFile = nullptr;
    QPushButton* m_browseValues = nullptr;
    QListWidget* m_ports = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_sending = nullptr; // what the run sends: a file's name or the window's values
    QTableWidget* m_table = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<production::ProgramRun> m_run;
    QList<production::KeypadState> m_shown; // per row, the state last shown
};

} // namespace ktxqz
