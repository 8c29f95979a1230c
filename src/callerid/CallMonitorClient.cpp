/*
 * Keeps a TCP connection to a router's call monitor and turns its semicolon-separated text lines
 * into events. connectNow opens a fresh socket guarded by a connect timer, and onConnected and
 * onGone move the state between Connecting, Connected and Waiting. Each loss schedules the next
 * attempt on the retry timer, with a delay that doubles up to the longest. onReadyRead joins bytes
 * into lines bounded by kMaxLineLength, and handleLine parses each one with parseCallMonitorLine
 * and hands incoming rings to OnIncomingCall. Because slots and the handler may stop, restart or
 * destroy the client, each step rechecks a QPointer to itself and the current socket before it
 * goes on.
 */
#include "callerid/CallMonitorClient.h"

#include "callerid/NumberText.h"
#include "common/IniFile.h"
#include "settings/Preferences.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstring>
#include <exception>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace kalvendo {

namespace {

constexpr qsizetype kMaxNumber = 64;

// Allowing at most 9 digits keeps the largest value, 999999999, below the int limit of 2147483647.
// Signs, blanks and the empty string are refused, and *value is written only on success.
bool isCount(const QString& s, int* value) {
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    *value = s.toInt();
    return true;
}

bool takeNumber(const QString& field, QString* out) {
    const QString n = sanitizeNumberText(field);
    // The 64-character limit applies to the sanitized text, and *out is left untouched on failure.
    if (n.size() > kMaxNumber)
        return false;
    *out = n;
    return true;
}

// A router gone without a word (power cut) leaves the socket open; keep-alive
// probes after a minute of silence notice it within about 90 s.
void tuneKeepAlive(QTcpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_LINUX)
    const int fd = int(socket.socketDescriptor());
    if (fd < 0)
        return;
    // Probes start after 60 s of silence and repeat every 10 s; three unanswered probes end the
    // connection, 60 + 3 × 10 = 90 s after the last traffic.
    const int idle = 60, interval = 10, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

} // namespace

std::optional<CallMonitorEvent> parseCallMonitorLine(QByteArrayView line) {
    // Only one trailing CR is removed, and the length limit applies to what remains.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > CallMonitorClient::kMaxLineLength)
        return std::nullopt;
    for (const char b : line) {
        const auto u = static_cast<unsigned char>(b);
        // Any remaining control byte, such as a tab or a second CR, rejects the whole line.
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
    }
    // Stateless, so no partial sequence carries over from an earlier line; invalid UTF-8 rejects
    // the line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return std::nullopt;
    // Fields run date;kind;id;… and a trailing ';' adds one empty field, so "d;RING;7;a;b;" splits
    // into six.
    const QStringList f = text.split(u';');
    if (f.size() < 4)
        return std::nullopt;

    CallMonitorEvent ev;
    int minFields = 0;
    if (f[1] == u"RING") {
        ev.kind = CallMonitorEvent::Kind::Ring;
        minFields = 5;
    } else if (f[1] == u"CALL") {
        ev.kind = CallMonitorEvent::Kind::Call;
        minFields = 6;
    } else if (f[1] == u"CONNECT") {
        ev.kind = CallMonitorEvent::Kind::Connect;
        minFields = 5;
    } else if (f[1] == u"DISCONNECT") {
        ev.kind = CallMonitorEvent::Kind::Disconnect;
        minFields = 4;
    } else {
        return std::nullopt;
    }
    ev.date = f[0].trimmed();
    // The kind is known by now, so its field count, a non-empty date and a numeric connection id
    // are checked together; CALL needs six fields because caller and called sit in fields 4 and 5.
    if (f.size() < minFields || ev.date.isEmpty() || !isCount(f[2].trimmed(), &ev.id))
        return std::nullopt;
    bool ok = true;
    int seconds = 0;
    switch (ev.kind) {
    case CallMonitorEvent::Kind::Ring:
        // RING carries caller and called in fields 3 and 4, whereas CALL and CONNECT skip field 3.
        ok = takeNumber(f[3], &ev.caller) && takeNumber(f[4], &ev.called);
        break;
    case CallMonitorEvent::Kind::Call:
        ok = takeNumber(f[4], &ev.caller) && takeNumber(f[5], &ev.called);
        break;
    case CallMonitorEvent::Kind::Connect:
        ok = takeNumber(f[4], &ev.caller);
        break;
    case CallMonitorEvent::Kind::Disconnect:
        // DISCONNECT's duration must be a count, but it is not kept in the event.
        ok = isCount(f[3].trimmed(), &seconds);
        break;
    }
    if (!ok)
        return std::nullopt;
    return ev;
}

CallMonitorClient::CallMonitorClient(QObject* parent)
    : QObject(parent), m_retryTimer(new QTimer(this)), m_connectTimer(new QTimer(this)) {
    // Both timers are single-shot: the retry timer starts the next attempt, and the connect timer
    // turns an attempt that hangs into a loss through onGone.
    m_retryTimer->setSingleShot(true);
    m_connectTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &CallMonitorClient::connectNow);
    connect(m_connectTimer, &QTimer::timeout, this,
            [this]() { onGone(tr("Connection attempt timed out")); });
}

CallMonitorClient::~CallMonitorClient() {
    // No signals from here on: the owner may be half destroyed.
    blockSignals(true);
    m_retryTimer->stop();
    m_connectTimer->stop();
    if (m_socket) {
        // Cutting the socket's connections first keeps abort from calling onGone into this object;
        // the socket is a child and is deleted with it.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void CallMonitorClient::setRetryDelays(int firstMs, int longestMs) {
    // For example, setRetryDelays(0, 500) gives 1 and 500 ms, and setRetryDelays(2000, 1000) gives
    // 2000 ms for both.
    m_firstDelay = qMax(1, firstMs);
    m_longestDelay = qMax(m_firstDelay, longestMs);
    m_retryDelay = m_firstDelay;
}

void CallMonitorClient::setState(State s) {
    // stateChanged fires only on a real change, so repeated stop calls emit nothing.
    if (s == m_state)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void CallMonitorClient::start(const QString& host, quint16 port) {
    // Stopping first drops any earlier socket and timers, so start also serves as a restart with
    // fresh counters.
    stop();
    m_host = host;
    m_port = port;
    m_lost = false;
    m_retryDelay = m_firstDelay;
    m_skipped = 0;
    connectNow();
}

void CallMonitorClient::stop() {
    m_retryTimer->stop();
    m_connectTimer->stop();
    dropSocket();
    // Cleared so that the first failure after a start or stop reports connectionLost again.
    m_lost = false;
    setState(State::Stopped);
}

void CallMonitorClient::dropSocket() {
    if (!m_socket)
        return;
    QTcpSocket* s = m_socket;
    // Cleared before abort, so any code reached during abort sees no current socket.
    m_socket = nullptr;
    disconnect(s, nullptr, this, nullptr);
    s->abort();
    // We may be inside one of its signals.
    s->deleteLater();
}

void CallMonitorClient::connectNow() {
    dropSocket();
    // A new stream begins, so a half line or discard state left from the old socket must not join
    // the new one's first line.
    m_line.clear();
    m_discarding = false;
    auto* s = new QTcpSocket(this);
    m_socket = s;
    connect(s, &QTcpSocket::connected, this, &CallMonitorClient::onConnected);
    connect(s, &QTcpSocket::readyRead, this, &CallMonitorClient::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this,
            [this]() { onGone(tr("The router closed the connection")); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        // Only the socket that is still current reports its error.
        if (s == m_socket)
            onGone(s->errorString());
    });
    setState(State::Connecting);
    // If neither a connection nor an error arrives within m_connectTimeout ms, this timer treats
    // the attempt as a loss.
    m_connectTimer->start(m_connectTimeout);
    s->connectToHost(m_host, m_port);
}

void CallMonitorClient::onConnected() {
    m_connectTimer->stop();
    if (!m_socket)
        return;
    // Set per connection, because each attempt creates a new socket.
    tuneKeepAlive(*m_socket);
    // A successful connection restarts the backoff at the first delay.
    m_retryDelay = m_firstDelay;
    const bool wasLost = m_lost;
    m_lost = false;
    QPointer<CallMonitorClient> self(this);
    setState(State::Connected);
    // A slot on stateChanged may destroy the client; self is then null and nothing more is
    // emitted.
    if (!self)
        return;
    Q_EMIT connected();
    // connectionRestored follows only an outage that connectionLost has reported.
    if (self && wasLost)
        Q_EMIT connectionRestored();
}

void CallMonitorClient::onGone(const QString& reason) {
    // Returns when Stopped or Waiting, so if both disconnected and errorOccurred fire for one
    // loss, only the first is handled.
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    QPointer<CallMonitorClient> self(this);
    // Lines that arrived before the close are still read.
    if (m_state == State::Connected && m_socket && m_socket->bytesAvailable() > 0) {
        onReadyRead();
        // A line handler may have stopped, restarted or destroyed the client, and then this loss
        // is no longer current.
        if (!self || (m_state != State::Connecting && m_state != State::Connected))
            return;
    }
    m_connectTimer->stop();
    dropSocket();
    const int delay = m_retryDelay;
    // With a first delay of 1000 ms and a longest of 8000 ms, the waits run 1000, 2000, 4000,
    // 8000, 8000 ms.
    m_retryDelay = qMin(m_retryDelay * 2, m_longestDelay);
    m_retryTimer->start(delay);
    setState(State::Waiting);
    // m_lost stays true through later failed attempts, so one outage gives one connectionLost.
    if (self && !m_lost) {
        m_lost = true;
        Q_EMIT connectionLost(reason);
    }
}

void CallMonitorClient::onReadyRead() {
    QPointer<CallMonitorClient> self(this);
    QTcpSocket* const socket = m_socket;
    char buf[16384];
    // Stops as soon as a handler has replaced or dropped the socket.
    while (socket && socket == m_socket && socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(buf, sizeof buf);
        if (n <= 0)
            break;
        qsizetype pos = 0;
        while (pos < n) {
            const void* nl = std::memchr(buf + pos, '\n', size_t(n - pos));
            // end is the newline's offset, or the chunk's end when the line goes on in the next
            // read.
            const qsizetype end = nl ? static_cast<const char*>(nl) - buf : qsizetype(n);
            const QByteArrayView piece(buf + pos, end - pos);
            if (!m_discarding) {
                // One more byte than the limit for a CR before the LF.
                if (m_line.size() + piece.size() > kMaxLineLength + 1) {
                    // Once over the limit, bytes are dropped up to the next newline, and the line
                    // counts as one skip.
                    m_discarding = true;
                    m_line.clear();
                    m_line.squeeze();
                    ++m_skipped;
                } else {
                    m_line.append(piece);
                }
            }
            // Steps past the newline; without one, the partial line stays in m_line for the next
            // read.
            pos = end + 1;
            if (!nl)
                break;
            if (m_discarding) {
                m_discarding = false;
                continue;
            }
            QByteArray line;
            // swap leaves m_line empty for the next line without copying.
            line.swap(m_line);
            // false means the socket changed under the handler, so its remaining bytes are not
            // read.
            if (!handleLine(line) || !self)
                return;
        }
    }
}

bool CallMonitorClient::handleLine(const QByteArray& line) {
    const auto ev = parseCallMonitorLine(line);
    if (!ev) {
        // Blank lines are ignored without being counted.
        if (!line.trimmed().isEmpty())
            ++m_skipped;
        return true;
    }
    // Only RING events reach the handler, and only when one is set.
    if (ev->kind != CallMonitorEvent::Kind::Ring || !OnIncomingCall)
        return true;
    QPointer<CallMonitorClient> self(this);
    QTcpSocket* const socket = m_socket;
    try {
        OnIncomingCall(ev->caller, ev->called, kTelephonyCip, QString());
    } catch (const std::exception& e) {
        // As with the CAPI monitor, a failing handler never stops the source;
        // the steps before the failure have taken effect.
        qWarning("call monitor: the incoming call handler failed: %s", e.what());
    }
    // Returns false when the handler destroyed the client or the socket was replaced, which tells
    // onReadyRead to stop.
    return self && m_socket == socket;
}

bool callMonitorReachable(const QString& host, quint16 port, int timeoutMs, QString* error) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    // Blocks the calling thread for up to timeoutMs.
    const bool ok = socket.waitForConnected(timeoutMs);
    if (!ok && error)
        *error = socket.errorString();
    socket.abort();
    return ok;
}

void printCallMonitorDiagnostics(QTextStream& out, const QString& abIniPath, int timeoutMs) {
    const IniFile ab(abIniPath);
    // Prints nothing at all when the call monitor is disabled.
    if (!readPref(ab, prefs::callerId::callmonitorEnabled))
        return;
    const QString host = readPref(ab, prefs::callerId::callmonitorHost).trimmed();
    const int port = readPref(ab, prefs::callerId::callmonitorPort);
    out << QStringLiteral("Call monitor %1:%2: ").arg(host).arg(port);
    QString error;
    // The range is checked before the cast, so port 70000, for example, is refused instead of
    // wrapping to 4464.
    if (host.isEmpty() || port <= 0 || port > 65535)
        out << QStringLiteral("not reachable (no valid host and port set)");
    else if (callMonitorReachable(host, quint16(port), timeoutMs, &error))
        out << QStringLiteral("reachable");
    else
        out << QStringLiteral("not reachable (%1)").arg(error);
    out << QLatin1Char('\n');
    out.flush();
}

} // namespace kalvendo
