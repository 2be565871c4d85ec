/*
 * Hands Qt the two names from which it derives the application's default data paths.
 */
#include "version/application_identity.h"

#include <QCoreApplication>

namespace ktxqz {

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisationName));
}

} // namespace ktxqz
