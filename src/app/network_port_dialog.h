// Keypad > Add Network Port...: a keypad behind a serial device server, given as its kind
// (rfc2217:// or socket://), host and TCP port. The address is checked before the dialog
// closes; what it gives is the port name, such as "rfc2217://door-12:4001".
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace ktxqz {

class NetworkPortDialog final : public QDialog {
    Q_OBJECT

public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);

    // The port name the dialog was accepted with.
    QString portName() const { return m_portName; }

    void accept() override;

private:
    QComboBox* m_kind = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QLabel* m_problem = nullptr;
    QString m_portName;
};

} // namespace ktxqz
