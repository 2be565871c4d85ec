// What the command-line tool returns to the shell, defined once: its commands return these,
// its --help and man page list them, and a production run's keypads decide which of them the
// run ends with (ProgramRun::exitStatus).
#pragma once

namespace ktxqz {

enum ExitCode {
    ExitSuccess = 0,
    ExitUsage = 1,         // bad usage: message and usage on standard error
    ExitFile = 2,          // a file that cannot be read or written
    ExitLink = 3,          // the keypad could not be reached or did not answer as it should
    ExitMismatch = 4,      // verify (and send, restore): the keypad does not hold what the file
                           // says
    ExitReport = 5,        // program: the report could not be written to its end; the rows it
                           // holds are whole, and the summary says what each keypad holds
    ExitInterrupted = 130, // Ctrl-C or SIGTERM: stopped between two exchanges, as a shell
                           // reports a process ended by SIGINT
};

} // namespace ktxqz
