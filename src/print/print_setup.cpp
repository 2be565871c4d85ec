#include "print/print_setup.h"

#include "report/report.h"

#include <QPrinter>

namespace ktxqz {

PrintSetup::PrintSetup() = default;
PrintSetup::~PrintSetup() = default;

QPrinter& PrintSetup::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The job's title, and the name a PDF file is first offered under.
        m_printer->setDocName(reportTitle());
    }
    return *m_printer;
}

} // namespace ktxqz
