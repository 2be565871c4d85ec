// Opening what a name holds for writing in place (a device, a FIFO), the platform's own way.
// Internal to the files library: file_access.cpp writes through it.
#pragma once

#include <QByteArray>
#include <cstdio>
#include <functional>

namespace ktxqz::detail {

struct DirectOpen {
    std::FILE* stream = nullptr; // open for writing, or null
    bool interrupted = false;    // the wait for a FIFO's reader was given up; nothing was opened
    int error = 0;               // the system's error code when neither
};

// Opens the node named by the encoded bytes `name` for writing, as a shell's ">" does. A FIFO
// is opened only once a reader has it open: where the system can say so without blocking, the
// open is tried again every 50 ms and `interrupted` (when given) is asked between the tries, so
// the wait can be given up; elsewhere the open blocks until a reader comes.
DirectOpen openForDirectWrite(const QByteArray& name, bool fifo,
                              const std::function<bool()>& interrupted);

} // namespace ktxqz::detail
