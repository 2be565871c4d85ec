#include "startup/window_options.h"

#include "startup/native_settings.h"

namespace ktxqz {

namespace {

constexpr char kBackupValue[] = "BackupBeforeWriting";
constexpr char kVerifyValue[] = "VerifyAfterSending";
constexpr char kSiteFolderValue[] = "SiteFolder";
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
