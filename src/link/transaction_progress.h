// What a keypad transaction tells whoever runs it while it runs, and asks of them: how far it
// has come, whether to stop before its next exchange, and the moments a caller adds its own
// work to (the port opened, the keypad said its series and revision, the port closed). The
// transactions know nothing of what is shown: the main window puts up its wait cursor, stores
// the value being typed and fills its series box at these moments; the command-line tool draws
// a bar; a production run keeps the count in a keypad's status.
//
// Every member has a default that does nothing, so a caller with nothing to show passes a plain
// TransactionProgress.
#pragma once

namespace ktxqz {

struct GetrevReply;

class TransactionProgress {
public:
    TransactionProgress() = default;
    virtual ~TransactionProgress() = default;
    TransactionProgress(const TransactionProgress&) = delete;
    TransactionProgress& operator=(const TransactionProgress&) = delete;

    // The number of steps the transaction will take; 0 until it knows.
    virtual void setMaximum(int maximum) { static_cast<void>(maximum); }
    // The step the transaction has come to. The transaction runs on the caller's thread, so a
    // window shows it at once rather than waiting for its event loop.
    virtual void setPosition(int position) { static_cast<void>(position); }

    // Asked before each exchange a get, send or reset is about to begin: true ends the
    // transaction there with LinkError::Interrupted, the exchange before it complete and the port
    // closed. The window never stops a transaction this way; the command-line tool does when
    // it is interrupted (Ctrl-C), a production run when it is told to stop.
    virtual bool stopRequested() { return false; }

    // The port has opened and nothing has been exchanged: false gives the transaction up there,
    // not started (in the window, a value being typed did not read and has been reported).
    virtual bool portOpened() { return true; }
    // A get or a write has had its getrev exchange (code LinkError::Interrupted when it
    // stopped before asking).
    virtual void keypadAnswered(const GetrevReply& reply) { static_cast<void>(reply); }
    // The port has closed again: called on every path out once portOpened() has been, before
    // the transaction returns.
    virtual void portClosed() {}
};

} // namespace ktxqz
