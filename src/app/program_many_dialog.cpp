/*
 * Runs a dialog that writes settings to several keypads at once, one job for each ticked port. A
 * start gathers the base image, the ticked ports and the optional CSV values, turns them into
 * jobs, opens the journal and only then launches the run, so a refusal at any earlier step leaves
 * the keypads untouched. From then on a timer drives a poll, which copies the run's statuses into
 * the table, records them in the journal and winds things up once the run has ended. The run
 * object is shared by nearly all of this and outlives its own end, because the report is saved
 * from it. Input controls are enabled only while no run is going.
 */
#include "app/program_many_dialog.h"

#include "files/settings_file.h"
#include "ktxqz/version.h"
#include "model/fields.h"
#include "model/headless_settings.h"
#include "model/message_text.h"
#include "ports/port_probe.h"
#include "production/keypad_jobs.h"
#include "production/run_report.h"
#include "production/values_csv.h"
#include "widgets/dialog_placement.h"
#include "widgets/form_parts.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace ktxqz {

using namespace production;

namespace {

// At 100 ms the table is filled about ten times a second, so whatever runs in each poll has to
// stay cheap and must not repeat announcements.
constexpr int kPollInterval = 100;  // ms between two looks at the run
constexpr int kRowsAlwaysShown = 4; // the table's least height, in keypads
constexpr char kCsvFilter[] = "Values CSV (*.csv);;All files (*)";
constexpr char kReportFilter[] = "Report CSV (*.csv)";

// The order must match the header labels set in buildTable. ColumnCount comes last and so equals
// the number of columns, 4; a new column goes before it.
enum Column { PortColumn, LabelColumn, ProgressColumn, StateColumn, ColumnCount };

// The colours of passed and failed: dark on a light palette, light on a dark one, so that the
// words stay readable on either.
QColor stateColour(KeypadState state, const QPalette& palette)
{
    // The palette's Base, the background of the table cells, decides: white has lightness 1.0 and
    // gets the dark green and red, while a base below 0.5 gets the pale ones.
    const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
    if (state == KeypadState::Passed)
        return dark ? QColor(0x81, 0xc7, 0x84) : QColor(0x1b, 0x5e, 0x20);
    if (state == KeypadState::Failed)
        return dark ? QColor(0xef, 0x9a, 0x9a) : QColor(0xb7, 0x1c, 0x1c);
    // Any state other than passed or failed keeps the ordinary text colour, so colour stands for a
    // final result only.
    return palette.color(QPalette::Text);
}

// Port names cut in the middle: /tmp/…/door1 and /tmp/…/door2, or the by-id names of two
// adapters of one make, differ only at their ends.
class MiddleElision final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The view calls this for each cell it paints in the column that has this delegate, so the
    // other columns keep their usual elision.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the text and the rest from the index first; only the place of
        // the cut is changed afterwards.
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

} // namespace

// The parts are built before they are laid out, as makeColumn takes m_sending and m_table, which
// buildTable creates. Connecting, filling the port list and setting the buttons follow, since they
// use the widgets from all three builders.
ProgramManyDialog::ProgramManyDialog(Setup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("ProgramManyDialog"));
    setWindowTitle(QStringLiteral("Program Many"));
    setAccessibleName(QStringLiteral("Program Many"));

    // Mnemonics, each once in the dialog: W I B V C P F J H S U T R L K.
    QWidget* settingsPart = buildSettingsPart();
    QHBoxLayout* buttons = buildButtons();
    QHBoxLayout* countsRow = buildTable();
    // What to send and the ports sit in a scroll area, which gives up its room first on a
    // small screen or at a large scale; the table takes the room that is left, at least four
    // rows, and the buttons stay in view below it. No scroll area holds another.
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("ProgramManyScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->setWidget(settingsPart);
    // Three text lines are the least the scroll area keeps, so that it can shrink a long way
    // before the table has to.
    scroller->setMinimumHeight(fontMetrics().height() * 3);
    QVBoxLayout* layout = makeColumn({scroller, m_sending, countsRow, {m_table, 1}, buttons}, this);
    keepFocusInView(scroller);

    connectParts();
    refreshPorts();
    updateButtons();
    // The scroll area does not pass on the full width of what it holds, so the settings part's own
    // width plus the layout's margins is handed over; otherwise the dialog could open too narrow
    // and scroll sideways.
    fitAndPlace(settingsPart->sizeHint().width() + layout->contentsMargins().left() +
                    layout->contentsMargins().right(),
                parent);
}

// The two radio buttons share the group box as parent, which makes them exclusive: ticking the
// file one unticks the window one, and settingsImage needs to ask only about m_windowValues. The
// values CSV stands outside that choice and can be laid over either source.
QWidget* ProgramManyDialog::buildSettingsPart()
{
    // What to send.
    auto* what = new QGroupBox(QStringLiteral("Settings to send"));
    what->setAccessibleName(QStringLiteral("Settings to send"));
    m_windowValues =
        makeRadioButton("ProgramManyWindowValues", QStringLiteral("&Window's current values"),
                        QStringLiteral("The window's current values"));
    m_windowValues->setChecked(true);
    m_fileValues = makeRadioButton("ProgramManyFileValues", QStringLiteral("Settings f&ile:"),
                                   QStringLiteral("A settings file"));
    m_settingsFile = makeLineEdit("ProgramManySettingsFile", QStringLiteral("Settings file"));
    m_browseSettings = makeButton("ProgramManyBrowseSettings", QStringLiteral("&Browse..."),
                                  QStringLiteral("Browse for the settings file"));
    m_valuesFile = makeLineEdit("ProgramManyValuesFile", QStringLiteral("Values CSV"));
    m_browseValues = makeButton("ProgramManyBrowseValues", QStringLiteral("&Choose CSV..."),
                                QStringLiteral("Choose the values CSV"));
    auto* whatLayout = new QGridLayout(what);
    whatLayout->addWidget(m_windowValues, 0, 0, 1, 3);
    whatLayout->addWidget(m_fileValues, 1, 0);
    whatLayout->addWidget(m_settingsFile, 1, 1);
    whatLayout->addWidget(m_browseSettings, 1, 2);
    whatLayout->addWidget(makeBuddyLabel(QStringLiteral("&Values CSV (optional):"), m_valuesFile),
                          2, 0);
    whatLayout->addWidget(m_valuesFile, 2, 1);
    whatLayout->addWidget(m_browseValues, 2, 2);

    // Where to send it.
    m_ports = makeList("ProgramManyPorts", QStringLiteral("Ports"));
    // Five text lines at most, so a system with many ports scrolls inside the list instead of
    // stretching the settings part.
    m_ports->setMaximumHeight(fontMetrics().height() * 5);
    m_find = makeButton("ProgramManyFind", QStringLiteral("&Find"), QStringLiteral("Find keypads"));

    // Where the run keeps its journal.
    m_reportFile = makeLineEdit("ProgramManyReportFile", QStringLiteral("Report"));
    m_reportFile->setToolTip(QStringLiteral("Written while the run goes on; Continue a Run... "
                                            "goes on with it"));
    m_browseReport = makeButton("ProgramManyBrowseReport", QStringLiteral("C&hoose Report..."),
                                QStringLiteral("Choose the report"));
    return makeColumnPart(
        {what, makeBuddyLabel(QStringLiteral("&Ports:"), m_ports),
         makeRow({{m_ports, 1}, {m_find, 0, Qt::AlignTop}}),
         makeRow({makeBuddyLabel(QStringLiteral("Report (&journal, optional):"), m_reportFile),
                  {m_reportFile, 1},
                  m_browseReport})});
}

QHBoxLayout* ProgramManyDialog::buildButtons()
{
    m_start = makeButton("ProgramManyStart", QStringLiteral("&Start"), QStringLiteral("Start"));
    // As the default button, Start is what Enter presses when no other button takes it.
    m_start->setDefault(true);
    m_stop = makeButton("ProgramManyStop", QStringLiteral("S&top"), QStringLiteral("Stop"));
    m_continue = makeButton("ProgramManyContinue", QStringLiteral("Contin&ue a Run..."),
                            QStringLiteral("Continue a run"));
    m_save = makeButton("ProgramManySaveReport", QStringLiteral("Save &Report..."),
                        QStringLiteral("Save report"));
    m_close = makeButton("ProgramManyClose", QStringLiteral("C&lose"), QStringLiteral("Close"));
    return makeRow({m_start, m_stop, m_continue, FormItem::stretch(), m_save, m_close});
}

// Returns only the row with the table's label and the counts. m_sending and m_table are left in
// their members for the constructor, which places them above and below that row.
QHBoxLayout* ProgramManyDialog::buildTable()
{
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("ProgramManyCounts"));
    setInformation(m_counts, QStringLiteral("Passed: 0    Failed: 0"));
    m_sending = new QLabel;
    m_sending->setObjectName(QStringLiteral("ProgramManySending"));
    m_sending->setWordWrap(true);
    // The text holds file names, so it is kept plain: a name such as <b>x</b>.ini is shown letter
    // for letter and not taken as markup.
    m_sending->setTextFormat(Qt::PlainText);
    m_sending->hide(); // until a run starts
    m_table = new QTableWidget(0, ColumnCount);
    m_table->setObjectName(QStringLiteral("ProgramManyTable"));
    m_table->setAccessibleName(QStringLiteral("Keypads"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("Label"),
                                        QStringLiteral("Progress"), QStringLiteral("State")});
    m_table->horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the next control instead of walking through the cells; the arrow
    // keys still move between rows.
    m_table->setTabKeyNavigation(false);
    // A view does not take ownership of its delegate, so the table is given as its parent and
    // deletes it.
    m_table->setItemDelegateForColumn(PortColumn, new MiddleElision(m_table));
    m_table->setAccessibleDescription(QStringLiteral("Ctrl+C copies the rows picked as text"));
    m_table->setToolTip(m_table->accessibleDescription());
    // What a cut cell does not show is in its tool tip, and every row's whole text is a copy
    // away from the keyboard.
    auto* copy = new QShortcut(QKeySequence::Copy, m_table);
    // The shortcut works only while the table itself has the focus, so Ctrl+C in the line edits
    // still copies their text.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &ProgramManyDialog::copyRows);
    // At least four rows always shown.
    const int rowHeight = fontMetrics().height() + 8;
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    // The header, four rows and the frame's two edges make up the least height. With a font 16
    // pixels high a row is 24, so the rows take 96 of it.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              kRowsAlwaysShown * rowHeight + 2 * m_table->frameWidth());
    return makeRow(
        {makeBuddyLabel(QStringLiteral("&Keypads:"), m_table), FormItem::stretch(), m_counts});
}

void ProgramManyDialog::connectParts()
{
    m_timer = new QTimer(this);
    // Only the interval is set here. The timer must be started with each run, as poll stops it
    // when the run has ended.
    m_timer->setInterval(kPollInterval);
    connect(m_timer, &QTimer::timeout, this, &ProgramManyDialog::poll);
    connect(m_find, &QPushButton::clicked, this, &ProgramManyDialog::findKeypads);
    connect(m_start, &QPushButton::clicked, this, &ProgramManyDialog::start);
    connect(m_stop, &QPushButton::clicked, this, &ProgramManyDialog::stop);
    connect(m_save, &QPushButton::clicked, this, &ProgramManyDialog::saveReport);
    connect(m_continue, &QPushButton::clicked, this, &ProgramManyDialog::continueRun);
    connect(m_browseReport, &QPushButton::clicked, this, [this] {
        if (!m_setup.prompter)
            return;
        // A cancelled file dialog gives no value, and the path already in the field stays. The
        // other two browse buttons work the same way.
        if (const auto file = m_setup.prompter->saveFileName(QString::fromLatin1(kReportFilter),
                                                             QStringLiteral("report.csv")))
            m_reportFile->setText(*file);
    });
    // Close goes through reject, as Esc does, so both meet the same check for a run still going.
    connect(m_close, &QPushButton::clicked, this, &ProgramManyDialog::reject);
    connect(m_browseSettings, &QPushButton::clicked, this, [this] {
        if (!m_setup.prompter)
            return;
        if (const auto file =
                m_setup.prompter->openFileName(QString::fromLatin1(SettingsFileFilter))) {
            m_settingsFile->setText(*file);
            // setText does not emit textEdited, so the connection on the line edit below does not
            // fire for a browsed file and the radio button has to be ticked here.
            m_fileValues->setChecked(true);
        }
    });
    connect(m_browseValues, &QPushButton::clicked, this, [this] {
        if (!m_setup.prompter)
            return;
        if (const auto file = m_setup.prompter->openFileName(QString::fromLatin1(kCsvFilter)))
            m_valuesFile->setText(*file);
    });
    // textEdited comes from the user's typing only. Typing a path picks the file as the source,
    // while text set by the program leaves the choice alone.
    connect(m_settingsFile, &QLineEdit::textEdited, this,
            [this] { m_fileValues->setChecked(true); });
}

// The size asked for is at least 560 by 420 and is then cut, each side on its own, to the screen's
// room: 700 by 900 in a room of 1000 by 720 becomes 700 by 720.
void ProgramManyDialog::fitAndPlace(int settingsWidth, QWidget* parent)
{
    // Small enough for a 1024 x 768 screen at 1.5 times, title bar and all; at larger scales as
    // large as the screen's free area allows (less a title bar and borders), scrolling the rest.
    const QSize wanted(std::max(560, settingsWidth), std::max(420, sizeHint().height()));
    // Without a parent the primary screen is measured; with no screen at all the wanted size
    // stands uncut.
    const QScreen* shownOn = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = shownOn ? windowRoom(*shownOn) : wanted;
    resize(wanted.boundedTo(room));
    if (parent) {
        // It stays open while the user works in the window, whose values it may send: a window
        // of its own beside the main window, not a dialog kept above it, so that the main
        // window comes to the front when the user goes to it.
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        centreOverOwner(this, parent->window(), Placement::Beside);
    }
}

void ProgramManyDialog::showEvent(QShowEvent* event)
{
    // The native window may not exist before the dialog is shown, so windowHandle() is asked here
    // and not in the constructor, and the null check stays.
    QDialog::showEvent(event);
    // Qt makes every window with a parent transient for it, which keeps it above the parent.
    if (QWindow* window = windowHandle())
        window->setTransientParent(nullptr);
}

ProgramManyDialog::~ProgramManyDialog()
{
    // The run stops its workers and waits for them; then the journal's end is recorded.
    m_run.reset();
    // This also runs when no run was ever started and when poll has already ended the journal, so
    // endJournal has to put up with being called again.
    endJournal();
}

bool ProgramManyDialog::running() const
{
    // False before the first run and again once all keypads have finished, although m_run still
    // exists then. Code that needs the run itself must test m_run, not this.
    return m_run && !m_run->allFinished();
}

// Ticks are carried over by port name. With ttyUSB0 and ttyUSB1 ticked, a new list of ttyUSB1 and
// ttyUSB2 comes up with only ttyUSB1 ticked; the tick of a port that has gone is forgotten.
void ProgramManyDialog::refreshPorts()
{
    QStringList ticked;
    for (int i = 0; i < m_ports->count(); ++i)
        if (m_ports->item(i)->checkState() == Qt::Checked)
            ticked << m_ports->item(i)->data(Qt::UserRole).toString();
    m_ports->clear();
    const QList<PortRecord> ports = m_setup.listPorts ? m_setup.listPorts() : QList<PortRecord>();
    for (const PortRecord& port : ports) {
        auto* item = new QListWidgetItem(visibleText(portLabel(port)), m_ports);
        // The row's text is a label made for reading, so the port's real name is kept beside it.
        // Ticks, search results and jobs go by this name and never by the text.
        item->setData(Qt::UserRole, port.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(port.name) ? Qt::Checked : Qt::Unchecked);
    }
}

// Asks the ports in this thread, with no view to report to, so the dialog does not respond until
// the last one is done; the wait cursor tells the user so.
void ProgramManyDialog::findKeypads()
{
    if (running())
        return;
    refreshPorts();
    const QList<PortRecord> ports = m_setup.listPorts ? m_setup.listPorts() : QList<PortRecord>();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ProbeReport report =
        probePorts(portsToAsk(ports, m_setup.askBuiltIn), ProbeUntil::AllPorts, nullptr);
    QGuiApplication::restoreOverrideCursor();
    QStringList found;
    for (const ProbeAnswer& keypad : report.keypads())
        found << keypad.port.name;
    // The result replaces the ticks instead of adding to them: a port ticked by hand that did not
    // answer as a keypad is unticked, and if none answered no tick is left.
    for (int i = 0; i < m_ports->count(); ++i)
        m_ports->item(i)->setCheckState(
            found.contains(m_ports->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                            : Qt::Unchecked);
    if (found.isEmpty() && m_setup.prompter)
        m_setup.prompter->showMessage(QStringLiteral("Program Many"), noKeypadText(report),
                                      Prompter::Icon::Warning);
}

// Names come in the order of the list, not in the order they were ticked.
QStringList ProgramManyDialog::tickedPorts() const
{
    QStringList ports;
    for (int i = 0; i < m_ports->count(); ++i)
        if (m_ports->item(i)->checkState() == Qt::Checked)
            ports << m_ports->item(i)->data(Qt::UserRole).toString();
    return ports;
}

// Fills `image` and returns true, or returns false with `image` untouched, which the caller takes
// as the end of the attempt. A bad file is reported here; when the window gives no image, nothing
// is said here.
bool ProgramManyDialog::settingsImage(Image& image)
{
    if (m_windowValues->isChecked()) {
        // As the window stands now, not as it stood when the dialog opened.
        const std::optional<Image> shown =
            m_setup.windowImage ? m_setup.windowImage() : std::optional<Image>(DefaultImage);
        if (shown)
            image = *shown;
        return shown.has_value();
    }
    // The file is loaded into a model of its own, so reading it does not change what the main
    // window shows.
    HeadlessSettings settings(m_setup.undocumented);
    QString why;
    const QString path = m_settingsFile->text();
    const SettingsFitness fitness = settingsFitness(loadSettingsFile(path, settings.model, &why));
    if (fitness != SettingsFitness::Fit) {
        if (m_setup.prompter)
            m_setup.prompter->showMessage(
                QStringLiteral("Program Many"),
                fitness == SettingsFitness::Unreadable
                    ? QStringLiteral("Error opening file '%1' for reading: %2")
                          .arg(visibleText(path), why)
                    : QStringLiteral("%1 is not a QZ keypad settings file.").arg(visibleText(path)),
                Prompter::Icon::Error);
        return false;
    }
    image = settings.model.MemoryImage();
    return true;
}

// Each step may end the attempt, and launch is the last one. Checks that need nothing from the
// user come before the operator's name is asked, and the journal is begun only when all else is
// settled.
void ProgramManyDialog::start()
{
    if (running())
        return;
    Image base{};
    if (!settingsImage(base))
        return;
    const QStringList ports = tickedPorts();
    if (ports.isEmpty())
        return refuse(QStringLiteral("Tick the ports to program, or find them with Find."));
    // Every cell is checked, and every port has its row, before any port is opened.
    std::optional<ValuesTable> table;
    QString why;
    if (!m_valuesFile->text().isEmpty())
        table = readValuesFile(m_valuesFile->text(), m_setup.undocumented, &why);
    const QList<PortRecord> records = m_setup.listPorts ? m_setup.listPorts() : QList<PortRecord>();
    std::optional<QList<KeypadJob>> jobs;
    // Jobs are made when the CSV was read or none was named. If a named CSV could not be read,
    // `jobs` stays empty and `why` still holds the reader's reason, so one refusal below serves
    // both failures.
    if (table || m_valuesFile->text().isEmpty())
        jobs =
            makeJobs(ports, records, base, table ? &*table : nullptr, m_setup.undocumented, &why);
    if (!jobs)
        return refuse(QStringLiteral("%1: %2. Nothing was written.")
                          .arg(visibleText(m_valuesFile->text()), visibleText(why)));
    const auto who = operatorName();
    if (!who)
        return;
    // The settings path is left empty in the identity when the window's values are sent, even if
    // the field still holds a path that is not in use.
    const RunIdentity identity = newRunIdentity(
        *who, QStringLiteral(KTXQZ_VERSION),
        m_windowValues->isChecked() ? QString() : m_settingsFile->text(), m_valuesFile->text());
    if (!beginJournal(identity))
        return;
    // A line left from a continued run would otherwise be appended to the text showSending makes
    // for this new one.
    m_resumeText.clear();
    launch(identity, base, *jobs, table.has_value());
}

void ProgramManyDialog::showSending(const Image& image, bool withValues)
{
    // Every location some keypad has: the count does not depend on the keypads' revisions.
    int changed = 0;
    // A location counts if some revision has it, it is not an undocumented one while those are
    // switched off, and it differs from the default. If three bytes differ, but one has 0 in
    // RevisionTable and one lies at kUndocumentedFrom with undocumented off, the text says "1
    // location differs". Values from the CSV rows are not in the count, as only the base image is
    // looked at.
    for (int i = 0; i < kMemorySize; ++i)
        changed += RevisionTable[std::size_t(i)] != 0 &&
                           (i < kUndocumentedFrom || m_setup.undocumented) &&
                           image[std::size_t(i)] != DefaultImage[std::size_t(i)]
                       ? 1
                       : 0;
    const QString what = m_windowValues->isChecked()
                             ? QStringLiteral("the window's values at %1")
                                   .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
                             : visibleText(QFileInfo(m_settingsFile->text()).fileName());
    QString text =
        QStringLiteral("Sending %1: %2 from the keypad's defaults")
            .arg(what, changed == 1 ? QStringLiteral("1 location differs")
                                    : QStringLiteral("%1 locations differ").arg(changed));
    if (withValues)
        text += QStringLiteral(", with each keypad's row of %1 over them")
                    .arg(visibleText(QFileInfo(m_valuesFile->text()).fileName()));
    text += u'.';
    if (!m_resumeText.isEmpty())
        text += u'\n' + m_resumeText;
    setInformation(m_sending, text);
    m_sending->setToolTip(m_windowValues->isChecked() ? QString()
                                                      : visibleText(m_settingsFile->text()));
    m_sending->show();
}

void ProgramManyDialog::setInformation(QLabel* label, const QString& text)
{
    // Polling passes the same text again and again; returning early keeps a screen reader from
    // being told of a change that did not happen.
    if (label->text() == text)
        return;
    label->setText(text);
    // setAccessibleName() tells assistive tools of the change (a name-changed event).
    label->setAccessibleName(text);
}

void ProgramManyDialog::copyRows()
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    // With nothing selected, the row the keyboard stands on is copied instead.
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows << m_table->currentRow();
    // The selection need not come in table order. Picking row 2 and then row 0 still copies row 0
    // first.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int row : rows) {
        QStringList cells;
        // The progress column holds a widget and no text, so it is left out. Cells are parted by
        // tabs and each row ends in a newline, which spreadsheets paste as cells.
        for (int column : {int(PortColumn), int(LabelColumn), int(StateColumn)})
            if (const QTableWidgetItem* item = m_table->item(row, column))
                cells << item->text();
        lines << cells.join(u'\t');
    }
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

void ProgramManyDialog::stop()
{
    // This only asks and does not wait, so the window stays responsive; poll notices later that
    // the workers have ended.
    if (m_run)
        m_run->requestStop();
    updateButtons();
}

void ProgramManyDialog::poll()
{
    // Asked before the table is filled: once every worker has ended, the statuses read next
    // are their last, so the final state is always shown. Asked after, a worker ending
    // between the two would leave its row one step short for good.
    const bool ended = !running();
    showStatuses();
    // This comes before endJournal, so keypads that finished since the last poll are dealt with
    // while the journal is still open.
    journalFinished();
    if (ended) {
        m_timer->stop();
        endJournal();
        showSiteJournalErrors();
        updateButtons();
    }
}

void ProgramManyDialog::showStatuses()
{
    if (!m_run)
        return;
    const QList<KeypadStatus> statuses = m_run->statuses();
    int passed = 0;
    int failed = 0;
    m_table->setRowCount(int(statuses.size()));
    // A row not seen before counts as Waiting, which gives the beep below a state to compare its
    // first result with.
    while (m_shown.size() < statuses.size())
        m_shown << KeypadState::Waiting;
    for (int row = 0; row < statuses.size(); ++row) {
        const KeypadStatus& status = statuses.at(row);
        passed += status.state == KeypadState::Passed ? 1 : 0;
        failed += status.state == KeypadState::Failed ? 1 : 0;
        // Items are created on the first pass and reused afterwards, so filling the table again
        // keeps the user's selection and current row. The table owns them once set.
        auto cell = [this, row](int column, const QString& text) {
            QTableWidgetItem* item = m_table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(row, column, item);
            }
            item->setText(text);
            return item;
        };
        cell(PortColumn, visibleText(status.job.port))->setToolTip(visibleText(status.job.port));
        cell(LabelColumn, visibleText(status.job.label));
        QTableWidgetItem* state = cell(StateColumn, stateText(status));
        state->setToolTip(state->text());
        state->setForeground(stateColour(status.state, palette()));
        auto* bar = qobject_cast<QProgressBar*>(m_table->cellWidget(row, ProgressColumn));
        if (!bar) {
            bar = new QProgressBar;
            bar->setAccessibleName(QStringLiteral("Progress of %1").arg(status.job.port));
            m_table->setCellWidget(row, ProgressColumn, bar);
        }
        // The three steps as one bar: backup, send and read-back each a third.
        const int step = status.step == WriteStep::Backup  ? 0
                         : status.step == WriteStep::Write ? 1
                                                           : 2;
        // A step with nothing due counts as 0, which also avoids dividing by zero. In the Write
        // step, 50 of 200 done gives a part of 25, on top of the 100 for the finished backup.
        const int part = status.due > 0 ? 100 * status.done / status.due : 0;
        bar->setValue(status.state == KeypadState::Passed    ? 300
                      : status.state == KeypadState::Waiting ? 0
                                                             : step * 100 + part);
        bar->setMaximum(300);
        bar->setTextVisible(false);
        // m_shown holds the state from the poll before, so each keypad beeps once, on the poll
        // that first sees it finished, and not on the polls after it.
        if (status.finished() && !(m_shown.at(row) == status.state))
            QApplication::beep(); // the operator need not watch the screen
        m_shown[row] = status.state;
    }
    setInformation(m_counts, QStringLiteral("Passed: %1    Failed: %2").arg(passed).arg(failed));
}

void ProgramManyDialog::updateButtons()
{
    const bool busy = running();
    m_start->setEnabled(!busy);
    // `busy` is true only if m_run exists, so the pointer is not followed when null. After a stop
    // has been requested the button goes grey, though the run may take a while to end.
    m_stop->setEnabled(busy && !m_run->stopRequested());
    m_find->setEnabled(!busy);
    m_continue->setEnabled(!busy);
    m_save->setEnabled(!busy && m_run && m_run->count() > 0);
    // The table and Close are not in this list: rows can be copied during a run, and Close is then
    // the way to stop it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_windowValues, m_fileValues, m_settingsFile, m_browseSettings, m_valuesFile,
             m_browseValues, m_ports, m_reportFile, m_browseReport})
        w->setEnabled(!busy);
}

void ProgramManyDialog::saveReport()
{
    if (!m_run || !m_setup.prompter)
        return;
    const auto path = m_setup.prompter->saveFileName(QString::fromLatin1(kReportFilter),
                                                     QStringLiteral("report.csv"));
    if (!path)
        return;
    ReportWriter writer;
    QString why;
    bool written = writer.open(*path, &why);
    // Only finished keypads get a row. After the first failure `written` stays false and nothing
    // more is written, so `why` still holds the reason for that failure when it is shown.
    for (const KeypadStatus& status : m_run->statuses())
        written = written && (!status.finished() || writer.write(status, &why));
    if (!written)
        m_setup.prompter->showMessage(QStringLiteral("Save Report"),
                                      QStringLiteral("The report could not be written to %1: %2")
                                          .arg(visibleText(*path), why),
                                      Prompter::Icon::Error);
}

// The title bar's close button ends up here too, through QDialog's close event. During a run this
// call only requests the stop and leaves the dialog open; closing it takes another Esc or Close
// after running() has turned false.
void ProgramManyDialog::reject()
{
    // Esc and Close stop a run first; the dialog closes once every keypad has finished.
    if (running()) {
        stop();
        return;
    }
    QDialog::reject();
}

} // namespace ktxqz
