// The serial line to the keypad as the transactions see it: open and close around each
// transaction, read with the keypad's timing rules, write, and what is waiting. The real lines
// wrap QSerialPort (SerialPortLine) and a TCP connection to a serial device server
// (NetworkLine); makeSerialLine() (line_factory.h) makes the one a port name asks for.
#pragma once

#include <QSerialPort>
#include <QString>

namespace ktxqz {

// The line's fixed timing, in milliseconds.
inline constexpr int kReadInterval = 50;            // silence that ends a read once a byte has come
inline constexpr int kReadTotalMultiplier = 50;     // per byte asked for
inline constexpr int kReadTotalConstant = 500;      // once per read
inline constexpr int kSendReadTotalConstant = 1000; // once per read while a send runs
inline constexpr int kWriteTotalMultiplier = 100;   // per byte written
inline constexpr int kWriteTotalConstant = 1000;    // once per write

// 9600 bit/s, 8 data bits (the seventh-bit parity is made by the framing), no parity, 1 stop
// bit, no flow control, DTR and RTS off.
inline constexpr int kBaudRate = 9600;

// Why a network line did not open.
enum class NetworkFailure {
    None,
    NameNotFound,    // the host name is not known
    Refused,         // nothing listens at that port
    NoAnswer,        // no connection or no answer within the open's bound
    Closed,          // the server closed the connection while it was opened
    Busy,            // the server said its serial port is taken by another client
    EarlyData,       // the server sent data before the line was set up (too much, or no end)
    SettingsRefused, // the server did not accept the line settings
    Other,           // anything else: the system's own words
};

// What the last open that failed came to, for the reasons the ports layer gives.
struct LineOpenError {
    // A local port: the serial port's error code (NoError after a failure on DTR and RTS).
    QSerialPort::SerialPortError serialError = QSerialPort::NoError;
    // A network port: why, and where it was to go.
    bool network = false;
    NetworkFailure networkFailure = NetworkFailure::None;
    QString host;
    quint16 port = 0;
    // SettingsRefused: the setting and what the server made of it; Closed and Busy: what the
    // server wrote before it closed, when it wrote a line of text.
    QString detail;
};

// What a serial device server answered when the open asked it to switch DTR or RTS off.
enum class ControlAnswer {
    NoServer,    // a local port: the line itself switched them (control_lines.h)
    NotAsked,    // socket://: the server's line is set on the server, not by the tool
    NotAnswered, // asked, and the server said nothing (ser2net on a line without them)
    Off,
    On,
};
struct ServerControl {
    ControlAnswer dtr = ControlAnswer::NoServer;
    ControlAnswer rts = ControlAnswer::NoServer;
};
// "not asked", "not answered", "off", "on"; empty for NoServer.
QString controlAnswerName(ControlAnswer answer);

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Opens the port with the line settings; true when it is open afterwards. Does nothing on
    // an open port. On failure the port stays closed and errorString() says why.
    virtual bool open() = 0;
    // Ends any transfer still pending and closes the port; nothing on a closed port.
    virtual void close() = 0;
    virtual bool connected() const = 0;

    // Reads up to `count` bytes into `buffer` and returns how many came, 0 to count. Returns
    // as soon as `count` bytes are in, once more than kReadInterval ms pass without a byte
    // after the first, or when kReadTotalMultiplier * count + readTotalConstant() ms have
    // passed. A line that fails under it (the far end hangs up, the adapter is unplugged)
    // ends the read at once with what had come.
    virtual int read(char* buffer, int count) = 0;
    // Writes `count` bytes; returns how many were written, giving up after
    // kWriteTotalMultiplier * count + kWriteTotalConstant ms or at once when the line fails.
    virtual int write(const char* buffer, int count) = 0;
    // The number of received bytes waiting to be read; 0 when none or when closed.
    virtual int bytesWaiting() = 0;

    virtual QString portName() const = 0;
    virtual void setPortName(const QString& name) = 0;

    // The constant part of a read's deadline, in ms: kReadTotalConstant unless changed.
    virtual int readTotalConstant() const = 0;
    virtual void setReadTotalConstant(int milliseconds) = 0;

    // Why the last open failed, or what went wrong on the line; for diagnostics only.
    virtual QString errorString() const = 0;
    // Why the last open failed, as a record (a line that fails no other way says nothing).
    virtual LineOpenError openFailure() const { return {}; }
    // Why the line was lost in the last transaction when its far end ended it (a server that
    // closed the connection); empty otherwise. Cleared by open().
    virtual QString dropReason() const { return {}; }
    // Whether bytes from before this open (a late reply to a session that ended) may still
    // come after the drain: a serial device server keeps what the keypad sent while no client
    // was connected. The getrev reply is then looked for behind such bytes.
    virtual bool mayCarryStaleBytes() const { return false; }
    // What the server answered about DTR and RTS when the line last opened.
    virtual ServerControl serverControl() const { return {}; }
};

} // namespace ktxqz
