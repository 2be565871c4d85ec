// What printing keeps for the whole run: the one printer that every printout goes to and that
// the printer setup dialog changes, the margin edits' snapshot, and the modal dialogs.
#pragma once

#include "model/edit_snapshot.h"
#include "print/print_dialogs.h"

#include <memory>

class QPrinter;

namespace ktxqz {

class PrintSetup {
public:
    PrintSetup();
    ~PrintSetup();
    PrintSetup(const PrintSetup&) = delete;
    PrintSetup& operator=(const PrintSetup&) = delete;

    // The printer, made at its first use with the system's default printer at its own
    // resolution. With no printer installed it has nowhere to print until one is chosen.
    QPrinter& printer();
    // Shared by both margin edits and kept for the whole run.
    EditSnapshot& marginSnapshot() { return m_marginSnapshot; }

    PrintDialogs& dialogs() { return m_dialogs ? *m_dialogs : m_realDialogs; }
    // Puts other dialogs in place of the real ones (tests); null puts the real ones back.
    void setDialogs(PrintDialogs* dialogs) { m_dialogs = dialogs; }

private:
    std::unique_ptr<QPrinter> m_printer;
    EditSnapshot m_marginSnapshot;
    QtPrintDialogs m_realDialogs;
    PrintDialogs* m_dialogs = nullptr;
};

} // namespace ktxqz
