/*
 * Stores the window's options, site folder, doors and operator as separate values in the user's
 * native settings. Each method opens the settings for itself and lets them go on return, so
 * nothing is cached between calls. Where they do not open, loads give defaults and saves write
 * nothing. The doors are packed into a list of strings on saving and split again on loading.
 */
#include "startup/window_options.h"

#include "startup/native_settings.h"

namespace ktxqz {

namespace {

// Stored values are found by these names alone; after a rename, what users saved under the old
// name is no longer read.
constexpr char kBackupValue[] = "BackupBeforeWriting";
constexpr char kVerifyValue[] = "VerifyAfterSending";
constexpr char kSiteFolderValue[] = "SiteFolder";
constexpr char kDoorsValue[] = "DoorsByPort";
constexpr char kOperatorValue[] = "Operator";

} // namespace

WindowOptions NativeOptionMemory::load()
{
    WindowOptions options;
    if (const auto settings = openNativeSettings()) {
        options.backupBeforeWriting = settings->value(kBackupValue, false).toBool();
        options.verifyAfterSending = settings->value(kVerifyValue, false).toBool();
    }
    return options;
}

void NativeOptionMemory::save(const WindowOptions& options)
{
    if (const auto settings = openNativeSettings()) {
        settings->setValue(kBackupValue, options.backupBeforeWriting);
        settings->setValue(kVerifyValue, options.verifyAfterSending);
    }
}

QString NativeOptionMemory::loadSiteFolder()
{
    const auto settings = openNativeSettings();
    return settings ? settings->value(kSiteFolderValue).toString() : QString();
}

void NativeOptionMemory::saveSiteFolder(const QString& folder)
{
    if (const auto settings = openNativeSettings())
        settings->setValue(kSiteFolderValue, folder);
}

QMap<QString, QString> NativeOptionMemory::loadDoors()
{
    QMap<QString, QString> doors;
    const auto settings = openNativeSettings();
    if (!settings)
        return doors;
    for (const QString& item : settings->value(kDoorsValue).toStringList()) {
        // The last tab: a port's name may hold one, a door's label never does.
        const qsizetype tab = item.lastIndexOf(u'\t');
        // Skips an item with no tab (-1), no port (0) or no door after the tab. "COM3<tab>Front"
        // has its tab at 4 and gives COM3 and Front. If a port is listed twice, the later item
        // wins.
        if (tab > 0 && tab + 1 < item.size())
            doors.insert(item.left(tab), item.mid(tab + 1));
    }
    return doors;
}

void NativeOptionMemory::saveDoors(const QMap<QString, QString>& doors)
{
    QStringList items;
    // The list replaces the stored one whole, so a port missing from the map is forgotten.
    for (auto it = doors.cbegin(); it != doors.cend(); ++it)
        items << it.key() + u'\t' + it.value();
    if (const auto settings = openNativeSettings())
        settings->setValue(kDoorsValue, items);
}

QString NativeOptionMemory::loadOperator()
{
    const auto settings = openNativeSettings();
    return settings ? settings->value(kOperatorValue).toString() : QString();
}

void NativeOptionMemory::saveOperator(const QString& name)
{
    if (const auto settings = openNativeSettings())
        settings->setValue(kOperatorValue, name);
}

} // namespace ktxqz
