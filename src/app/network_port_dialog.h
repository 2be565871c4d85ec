// Keypad > Add Network Port...: a keypad behind a serial device server, given as its kind
// (rfc2217:// or socket://), host and TCP port. The address is checked before the dialog
// closes; what it gives is the port name, such as "rfc2217://door-12:4001". The network ports
// added before are listed below, and one picked there is removed at once with Remove.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ktxqz {

class NetworkPortDialog final : public QDialog {
    Q_OBJECT

public:
    // `added`: the network ports added before; `remove` forgets one of them (none: the list
    // and its button are not shown).
    explicit NetworkPortDialog(QWidget* parent = nullptr, const QStringList& added = {},
                               std::function<void(const QString&)> remove = {});

    // The port name the dialog was accepted with.
    QString portName() const { return m_portName; }

    void accept() override;
    // Forgets the port picked in the list of ports added before.
    void removeSelected();

    // Why `host`, as typed, names no host (empty when it may): the text says the user's own
    // text back to them.
    static QString hostProblem(const QString& host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Kind, host and TCP port with their captions, and the line below them that says what is
    // wrong with them.
    QFormLayout* buildAddressForm();
    QDialogButtonBox* buildButtons();
    // The list of the ports added before and its Remove button; gives the list's caption.
    QLabel* buildAddedList(const QStringList& added);
    // Shows `problem` below the form and tells assistive tools.
    void showProblem(const QString& problem, QWidget* field);

    QComboBox* m_kind = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_problem = nullptr;
    QListWidget* m_added = nullptr;
    QPushButton* m_remove = nullptr;
    std::function<void(const QString&)> m_removePort;
    QString m_portName;
};

} // namespace ktxqz
