// The names a save is given and the names it writes, by the extension rule of settings files.
// Shared by the rule's own test (tst_files) and the window's Save (tst_files_window), which run
// the same rows; each adds rows of its own after these.
#pragma once

#include <QTest>

inline void addSettingsFileNameRows()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::newRow("extension appended") << "plan"
                                        << "plan.ktx_qz";
    QTest::newRow("extension kept") << "plan.ktx_qz"
                                    << "plan.ktx_qz";
    QTest::newRow("extension inside the name") << "plan.ktx_qz.old"
                                               << "plan.ktx_qz.old";
    QTest::newRow("capitals are another extension") << "PLAN.KTX_QZ"
                                                    << "PLAN.KTX_QZ.ktx_qz";
    QTest::newRow("folder name does not count") << "x.ktx_qz/plan"
                                                << "x.ktx_qz/plan.ktx_qz";
}
