// The simulator's line reached over TCP, as a serial device server offers a serial port: one
// client at a time, its bytes passed to the pseudo-terminal and the terminal's back. Raw
// (socket://) or with the telnet side of RFC 2217 (rfc2217://): the bridge answers the
// client's option requests and acknowledges each COM-PORT-OPTION setting with the value asked
// for, as a server whose port takes any setting. Clients are served one after the other: a
// connection that comes while one is open waits until that one ends. POSIX.
#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace ktxqz::sim {

enum class BridgeMode { Raw, Rfc2217 };

class TcpBridge {
public:
    // `terminalPath`: the pseudo-terminal the bridge opens for each client.
    TcpBridge(BridgeMode mode, QString terminalPath);
    ~TcpBridge();
    TcpBridge(const TcpBridge&) = delete;
    TcpBridge& operator=(const TcpBridge&) = delete;

    // Listens on `address`, "[HOST:]PORT" (HOST 127.0.0.1 when left out; PORT 0 takes a free
    // one). False with a reason on failure.
    bool listen(const QString& address, QString* error = nullptr);
    // The TCP port listened on.
    quint16 port() const { return m_port; }
    // The port name a client opens: "rfc2217://127.0.0.1:4001" or "socket://...".
    QString portName() const;

    // Passes bytes on the calling thread until stop().
    void run();
    // run() on a thread of the bridge's own.
    void start();
    // Ends run() from any thread and waits for the bridge's own thread.
    void stop();

    // How many connections were accepted (the busy ones closed at once not counted).
    int connections() const { return m_connections; }

private:
    BridgeMode m_mode;
    QString m_terminalPath;
    QString m_host;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_connections{0};
};

// "[HOST:]PORT" into its parts; false when PORT is not 0 to 65535.
bool parseListenAddress(const QString& text, QString& host, quint16& port);

} // namespace ktxqz::sim
