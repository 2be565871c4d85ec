// ktx-qz-cli report verify R: a production run's report held against its own chain and against
// the ends of its runs that the audit log recorded apart from it.
#pragma once

#include "cli/cli_context.h"

namespace ktxqz::cli {

class ReportVerifyCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int verify();
};

} // namespace ktxqz::cli
