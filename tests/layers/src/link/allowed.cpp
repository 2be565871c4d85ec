// Only what the link layer may include, the version header's folder included nowhere.
#include "link/framing.h"
#include "model/tables.h"
// #include "app/tmain.h" in a comment is no include.
#include <QByteArray>
#include <sys/stat.h>
