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
#include <memory>

class QButtonGroup;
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
        Image windowImage{}; // the window's current values (its MemoryImage)
        bool undocumented = false;
        bool askBuiltIn = false; // Find asks the built-in ports too
        PortSource listPorts;
        Prompter* prompter = nullptr;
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
    void reject() override;

private:
    void poll();
    void showStatuses();
    void updateButtons();
    // The image to send, or nothing with the reason said.
    bool settingsImage(Image& image);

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
    QTableWidget* m_table = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<production::ProgramRun> m_run;
    QList<production::KeypadState> m_shown; // per row, the state last shown
};

} // namespace ktxqz
