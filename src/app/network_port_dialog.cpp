#include "app/network_port_dialog.h"

#include "link/network_address.h"
#include "model/message_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace ktxqz {

namespace {

// The TCP port a serial device server is commonly set to offer its first line on.
constexpr int kDefaultTcpPort = 4001;

} // namespace

NetworkPortDialog::NetworkPortDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NetworkPortDialog"));
    setWindowTitle(QStringLiteral("Add Network Port"));

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("NetworkPortKind"));
    m_kind->addItem(QStringLiteral("rfc2217:// \u2014 the server sets the line"),
                    QStringLiteral("rfc2217"));
    m_kind->addItem(QStringLiteral("socket:// \u2014 raw TCP, the server's line already set"),
                    QStringLiteral("socket"));
    m_kind->setAccessibleName(QStringLiteral("Kind of network port"));

    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("NetworkPortHost"));
    m_host->setPlaceholderText(QStringLiteral("door-12 or 192.168.1.40"));
    m_host->setAccessibleName(QStringLiteral("Host name or address"));

    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("NetworkPortNumber"));
    m_port->setRange(1, 65535);
    m_port->setValue(kDefaultTcpPort);
    m_port->setAccessibleName(QStringLiteral("TCP port"));

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("NetworkPortProblem"));
    m_problem->setWordWrap(true);
    m_problem->setAccessibleName(QStringLiteral("Problem with the address"));
    m_problem->hide();

    auto* form = new QFormLayout;
    auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("&Kind:"), m_kind);
    addRow(QStringLiteral("&Host:"), m_host);
    addRow(QStringLiteral("TCP &port:"), m_port);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("NetworkPortButtons"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("&Add"));
    ok->setAccessibleName(QStringLiteral("Add the network port"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkPortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NetworkPortDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    m_host->setFocus();
}

void NetworkPortDialog::accept()
{
    const QString host = m_host->text().trimmed();
    QString problem;
    if (host.isEmpty())
        problem = QStringLiteral("Give the host: its name or address.");
    else if (std::any_of(host.cbegin(), host.cend(), [](QChar c) {
                 return c.isSpace() || c.category() == QChar::Other_Control ||
                        QStringView(u"/@?#\\").contains(c);
             }))
        problem = QStringLiteral("The host %1 is no host name or address.").arg(visibleText(host));
    NetworkAddress address;
    address.scheme =
        m_kind->currentData().toString() == u"socket" ? NetworkScheme::Raw : NetworkScheme::Rfc2217;
    address.host =
        host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
    address.port = quint16(m_port->value());
    const QString name = networkPortName(address);
    QString why;
    if (problem.isEmpty() && !parseNetworkPort(name, &why))
        problem = QStringLiteral("%1 is no network port: %2.").arg(visibleText(name), why);
    if (!problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        m_host->setFocus();
        m_host->selectAll();
        return;
    }
    m_portName = name;
    QDialog::accept();
}

} // namespace ktxqz
