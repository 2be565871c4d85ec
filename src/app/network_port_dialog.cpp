/*
 * Asks for the kind, host and TCP port of a network port and turns them into one port name, kept
 * in m_portName. The constructor builds the form, the buttons and, when it was given a remove
 * function, the list of ports added before. Pressing Add runs accept(), which checks the host
 * first, then the port number, then the finished name; the first problem found is shown under the
 * form and the dialog stays open. Removing a listed port takes another path: it calls the remove
 * function at once, so Cancel does not bring the port back.
 */
#include "app/network_port_dialog.h"

#include "link/network_address.h"
#include "model/message_text.h"
#include "widgets/form_parts.h"

#include <QAbstractSocket>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

namespace ktxqz {

namespace {

// The TCP port a serial device server is commonly set to offer its first line on.
constexpr int kDefaultTcpPort = 4001;
constexpr int kHighestTcpPort = 65535;

bool isIpv6(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

// The checks run from general to specific and the first that fails gives the message. Nothing is
// looked up on the network, so an empty result means only that the spelling is acceptable.
QString NetworkPortDialog::hostProblem(const QString& host)
{
    const QString shown = visibleText(host);
    if (host.isEmpty())
        return QStringLiteral("Give the host: its name or address.");
    // accept() trims the ends before calling, so a space found here stands inside the host.
    if (std::any_of(host.cbegin(), host.cend(), [](QChar c) {
            return c.isSpace() || c.category() == QChar::Other_Control ||
                   QStringView(u"/@?#\\").contains(c);
        }))
        return QStringLiteral("The host %1 is no host name or address.").arg(shown);
    // An IPv6 address, in brackets or without them; a bracket anywhere else is a typing slip.
    const bool bracketed = host.startsWith(u'[');
    if (bracketed || host.contains(u']') || host.contains(u':')) {
        // Brackets come off only as a pair: "[::1]" becomes "::1", while "[::1" stays whole and is
        // refused below for the bracket left in it.
        const QString inner =
            bracketed && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
        if (inner.contains(u'[') || inner.contains(u']') || !isIpv6(inner))
            return QStringLiteral("The host %1 is no host name or address: an address with "
                                  "colons is an IPv6 address, such as ::1 or [::1].")
                .arg(shown);
        return {};
    }
    // Numbers and dots only: an IPv4 address (no host name is all digits).
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    // A name such as door-12 does not match and passes; 192.168.1 matches and is refused for
    // having three parts.
    if (numeric.match(host).hasMatch()) {
        const QStringList parts = host.split(u'.');
        const bool quad =
            parts.size() == 4 && std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) {
                // The pattern let only digits and dots through, so no part can be negative. An
                // empty part, as in 1..2.3, fails toInt(), and the length limit refuses padded
                // numbers such as 0001.
                bool ok = false;
                const int n = part.toInt(&ok);
                return ok && part.size() <= 3 && n <= 255;
            });
        if (!quad)
            return QStringLiteral("The host %1 is no IPv4 address: it has four numbers from 0 "
                                  "to 255, such as 192.168.1.40.")
                .arg(shown);
    }
    return {};
}

NetworkPortDialog::NetworkPortDialog(QWidget* parent, const QStringList& added,
                                     std::function<void(const QString&)> remove)
    : QDialog(parent), m_removePort(std::move(remove))
{
    setObjectName(QStringLiteral("NetworkPortDialog"));
    setWindowTitle(QStringLiteral("Add Network Port"));

    // Made in the order Tab goes through them: the address, the buttons, the ports added.
    QFormLayout* form = buildAddressForm();
    QDialogButtonBox* buttons = buildButtons();
    QVBoxLayout* layout = makeColumn({form, m_problem}, this);
    // Tests the member because the parameter has been moved from. Without a remove function
    // m_added and m_remove stay null, which removeSelected() has to allow for.
    if (m_removePort) {
        // The ports added before, to forget a typing slip or a server gone for good.
        QLabel* addedLabel = buildAddedList(added);
        layout->addWidget(addedLabel);
        layout->addLayout(makeRow({{m_added, 1}, {m_remove, 0, Qt::AlignTop}}));
        addedLabel->setVisible(!added.isEmpty());
        m_added->setVisible(!added.isEmpty());
        m_remove->setVisible(!added.isEmpty());
    }
    layout->addWidget(buttons);
    m_host->setFocus();
}

QFormLayout* NetworkPortDialog::buildAddressForm()
{
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("NetworkPortKind"));
    // The second argument is the item's data, which accept() compares; the visible text can be
    // reworded without changing the kind chosen.
    m_kind->addItem(QStringLiteral("rfc2217:// \u2014 the server sets the line"),
                    QStringLiteral("rfc2217"));
    m_kind->addItem(QStringLiteral("socket:// \u2014 raw TCP, the server's line already set"),
                    QStringLiteral("socket"));
    m_kind->setAccessibleName(QStringLiteral("Kind of network port"));

    m_host = makeLineEdit("NetworkPortHost", QStringLiteral("Host name or address"), this);
    m_host->setPlaceholderText(QStringLiteral("door-12 or 192.168.1.40"));

    // A line edit, not a spin box: a spin box drops the digit that would take it out of range,
    // so 99999 typed would silently become 9999.
    m_port = makeLineEdit("NetworkPortNumber", QStringLiteral("TCP port"), this);
    m_port->setText(QString::number(kDefaultTcpPort));
    m_port->setMaxLength(16);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("NetworkPortProblem"));
    m_problem->setWordWrap(true);
    // The message repeats what the user typed; as plain text, typed markup is shown as it is
    // rather than rendered.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->hide();

    auto* form = new QFormLayout;
    form->addRow(makeBuddyLabel(QStringLiteral("&Kind:"), m_kind, this), m_kind);
    form->addRow(makeBuddyLabel(QStringLiteral("&Host:"), m_host, this), m_host);
    form->addRow(makeBuddyLabel(QStringLiteral("TCP &port:"), m_port, this), m_port);
    return form;
}

QDialogButtonBox* NetworkPortDialog::buildButtons()
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("NetworkPortButtons"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("&Add"));
    ok->setAccessibleName(QStringLiteral("Add the network port"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkPortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NetworkPortDialog::reject);
    return buttons;
}

QLabel* NetworkPortDialog::buildAddedList(const QStringList& added)
{
    auto* caption = new QLabel(QStringLiteral("Ports a&dded before:"), this);
    m_added = makeList("NetworkPortAdded", QStringLiteral("Network ports added before"), this);
    m_added->addItems(added);
    m_added->setMaximumHeight(fontMetrics().height() * 5);
    m_added->installEventFilter(this); // Delete removes
    m_remove = makeButton("NetworkPortRemove", QStringLiteral("&Remove"),
                          QStringLiteral("Remove the network port picked"), this);
    connect(m_remove, &QPushButton::clicked, this, &NetworkPortDialog::removeSelected);
    // Run once by hand below, since the signal reports only later changes and the button must
    // match the list from the start.
    auto updateRemove = [this] { m_remove->setEnabled(m_added->currentItem() != nullptr); };
    connect(m_added, &QListWidget::currentItemChanged, this, updateRemove);
    updateRemove();
    caption->setBuddy(m_added);
    return caption;
}

// `field` gets the focus, and if it is a line edit its text is selected, so typing replaces the
// wrong entry.
void NetworkPortDialog::showProblem(const QString& problem, QWidget* field)
{
    m_problem->setText(problem);
    // The text is what the label says: a screen reader reads it as the label's name, and
    // setAccessibleName() announces the change.
    m_problem->setAccessibleName(problem);
    m_problem->show();
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

void NetworkPortDialog::accept()
{
    const QString host = m_host->text().trimmed();
    if (const QString problem = hostProblem(host); !problem.isEmpty())
        return showProblem(problem, m_host);
    const QString portText = m_port->text().trimmed();
    bool ok = false;
    const int port = portText.toInt(&ok);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // The digits pattern is needed besides toInt(), which would take "+80". A number too large for
    // an int clears `ok`, and 0 falls to the lower limit.
    if (!digits.match(portText).hasMatch() || !ok || port < 1 || port > kHighestTcpPort)
        return showProblem(
            QStringLiteral("The TCP port %1 is no number from 1 to %2.")
                .arg(portText.isEmpty() ? QStringLiteral("(empty)") : visibleText(portText))
                .arg(kHighestTcpPort),
            m_port);
    NetworkAddress address;
    address.scheme =
        m_kind->currentData().toString() == u"socket" ? NetworkScheme::Raw : NetworkScheme::Rfc2217;
    // Stored without brackets, so "[::1]" and "::1" give the same address.
    address.host =
        host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
    address.port = quint16(port);
    const QString name = networkPortName(address);
    QString why;
    // The name is parsed back before it is kept, so a host that passed hostProblem() but does not
    // make a readable port name still stops here, with the parser's reason.
    if (!parseNetworkPort(name, &why))
        return showProblem(QStringLiteral("The host %1 with TCP port %2 is no network port: %3.")
                               .arg(visibleText(host), portText, why),
                           m_host);
    // Set only once every check has passed, so a refused attempt leaves portName() unchanged.
    m_portName = name;
    QDialog::accept();
}

void NetworkPortDialog::removeSelected()
{
    if (!m_added || !m_added->currentItem())
        return;
    const int row = m_added->currentRow();
    // Copied before the item is deleted. takeItem() hands the item over to the caller, hence the
    // delete.
    const QString name = m_added->currentItem()->text();
    delete m_added->takeItem(row);
    m_removePort(name);
    if (m_added->count() > 0) {
        // The next port moves up into the same row; after the last one goes, the new last is
        // picked. With three ports, removing row 2 leaves two, and min(2, 1) picks row 1.
        m_added->setCurrentRow(std::min(row, m_added->count() - 1));
        m_added->setFocus();
    } else {
        m_host->setFocus(); // the list and its button have nothing left to offer
    }
}

bool NetworkPortDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, which is valid only for key events. Returning true
    // keeps the list from handling Delete as well.
    if (watched == m_added && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ktxqz
