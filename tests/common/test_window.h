// A main window for tests: a test prompter, an in-memory port memory and a fixed port list.
#pragma once

#include "app/tmain.h"
#include "history/audit_log.h"
#include "temporary_home.h"
#include "test_prompter.h"
#include "version/application_identity.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

class MemoryPortMemory final : public ktxqz::PortMemory {
public:
    QString stored;
    bool present = false;
    QStringList writes;

    QString load() override { return present ? stored : QString(); }
    void save(const QString& port) override
    {
        stored = port;
        present = true;
        writes << port;
    }
};

class MemoryOptionMemory final : public ktxqz::OptionMemory {
public:
    ktxqz::WindowOptions stored;
    QString siteFolder;
    int saves = 0;

    QMap<QString, QString> doors;
    QString operatorName;

    QString loadSiteFolder() override { return siteFolder; }
    void saveSiteFolder(const QString& folder) override { siteFolder = folder; }
    QMap<QString, QString> loadDoors() override { return doors; }
    void saveDoors(const QMap<QString, QString>& byPort) override { doors = byPort; }
    QString loadOperator() override { return operatorName; }
    void saveOperator(const QString& name) override { operatorName = name; }
    ktxqz::WindowOptions load() override { return stored; }
    void save(const ktxqz::WindowOptions& options) override
    {
        stored = options;
        ++saves;
    }
};

// The audit log's newest entry, as the window's keypad work left it; empty without one.
inline QJsonObject lastAuditEntry()
{
    QFile log(ktxqz::auditLogPath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// One temporary home for every window of the test run: what the window keeps (history, audit
// log) lands there, under the names the real program gives itself.
inline const TemporaryHome& windowTestHome()
{
    static const TemporaryHome home;
    ktxqz::applyApplicationIdentity();
    return home;
}

struct TestWindow {
    TestPrompter prompter;
    MemoryPortMemory portMemory;
    // The ports the window lists: records when given, otherwise bare names.
    QStringList ports{QStringLiteral("COM1"), QStringLiteral("COM3")};
    ktxqz::OptionMemory* optionMemory = nullptr; // none: the options start off, not remembered
    QList<ktxqz::PortRecord> records;
    int portPollMilliseconds = 0; // the window reads the list only at start and on drop-down
    std::function<std::unique_ptr<ktxqz::ProbeView>(QWidget*)> makeProbeView;
    QString deviceFolder;     // a folder of the test's own, or none
    QString simulatorProgram; // Keypad > Use Simulated Keypad's simulator, or none
    std::unique_ptr<ktxqz::TMain> window;

    QList<ktxqz::PortRecord> listedPorts() const
    {
        if (!records.isEmpty())
            return records;
        QList<ktxqz::PortRecord> named;
        for (const QString& name : ports) {
            ktxqz::PortRecord record;
            record.name = name;
            named << record;
        }
        return named;
    }

    // Builds the window with `arguments` as its command line.
    ktxqz::TMain& open(const QStringList& arguments = {})
    {
        windowTestHome();
        ktxqz::TMain::Environment env{
            &prompter,    &portMemory,          [this] { return listedPorts(); },
            optionMemory, portPollMilliseconds, makeProbeView,
            deviceFolder, simulatorProgram};
        window = std::make_unique<ktxqz::TMain>(env, ktxqz::parseCommandLine(arguments, true));
        return *window;
    }

    // Shows the window and makes it the active one, so focus changes send their events.
    void showActive()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename T> T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};
