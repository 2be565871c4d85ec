// The progress of Find Keypad: a dialog over the window naming the port being asked ("Asking
// ttyUSB0…") from the first port on, with a Cancel button that stops the search before any
// further port is opened.
#pragma once

#include "ports/port_probe.h"

#include <QProgressDialog>

namespace ktxqz {

class ProbeDialog final : public ProbeView {
public:
    explicit ProbeDialog(QWidget* parent);

    void probing(int index, int count, const PortRecord& port) override;
    void answered(const ProbeAnswer& answer) override;
    bool cancelled() override;

private:
    // How long the dialog waits for the window system to show it, and how often it looks.
    static constexpr int kExposeWaitMilliseconds = 500;
    static constexpr int kExposeCheckMilliseconds = 5;

    void waitUntilExposed();

    QProgressDialog m_dialog;
};

} // namespace ktxqz
