// The progress of Find Keypad: a dialog over the window naming the port being asked, with a
// Cancel button that stops the search before the next port.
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
    QProgressDialog m_dialog;
};

} // namespace ktxqz
