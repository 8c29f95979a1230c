/*
 * Keeps one process per application folder through a local socket named after a hash of the folder
 * path. claim() takes a lock file and sends any listener on that name "activate" (optionally with
 * a file) or "probe". If nobody answers, it removes the leftover socket file and starts an
 * InstanceListener in the guard's own thread, which answers every later start with "window" or
 * "batch". A window listener turns an activate request into openRequested and then
 * activationRequested, queued to the thread the guard lives in. holderOf() only probes and never
 * claims.
 */
#include "app/InstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <unistd.h>

namespace kalvendo {

// Debug and info messages of this category are off unless logging rules enable them; warnings are
// shown.
Q_LOGGING_CATEGORY(lcInstance, "kalvendo.instance", QtWarningMsg)

namespace {

constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 3000;
// Only as long as another start needs to connect, ask and listen.
constexpr int kLockMs = 2 * (kConnectMs + kReplyMs);

// Each request and each reply is one line ending in '\n'; both sides trim it before comparing.
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kProbe = QByteArrayLiteral("probe");
const QByteArray kWindow = QByteArrayLiteral("window");
const QByteArray kBatch = QByteArrayLiteral("batch");

// Returns None only when no connection is made. A reply missing after kReplyMs, or any word other
// than "window" or "batch", counts as Unresponsive. For example, "batch\n" trims to "batch" and
// gives Holder::Batch.
InstanceGuard::Holder ask(const QString& name, const QByteArray& request) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // Nobody there, or a socket file without a listener (a crashed instance).
    if (!socket.waitForConnected(kConnectMs))
        return InstanceGuard::Holder::None;
    socket.write(request + '\n');
    socket.flush();
    // One deadline covers all reads, so a reply arriving in several chunks still has 3000 ms in
    // total.
    const QDeadlineTimer deadline(kReplyMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return InstanceGuard::Holder::Unresponsive;
    }
    const QByteArray reply = socket.readLine().trimmed();
    if (reply == kWindow)
        return InstanceGuard::Holder::Window;
    if (reply == kBatch)
        return InstanceGuard::Holder::Batch;
    return InstanceGuard::Holder::Unresponsive;
}

} // namespace

// Lives in the guard's thread: answers every later start with this
// instance's role.
class InstanceListener : public QObject {
    Q_OBJECT
public:
    // The role is the whole answer sent to every peer: kWindow or kBatch.
    explicit InstanceListener(QByteArray role) : m_role(std::move(role)) {}

    bool listen(const QString& name) {
        m_server = new QLocalServer(this);
        // Only the current user may connect to the socket.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(name)) {
            m_error = m_server->errorString();
            return false;
        }
        connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::accept);
        return true;
    }
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void activationRequested();
    void openRequested(const QString& file);

private:
    void accept() {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { answer(socket); });
            // A peer that never says anything is dropped.
            QTimer::singleShot(kReplyMs, socket, [socket]() {
                socket->abort();
                socket->deleteLater();
            });
        }
    }

    // Waits until a whole line is in. Every request gets the role as its reply, and the connection
    // is then closed. Only a window listener acts on an activate request.
    void answer(QLocalSocket* socket) {
        if (!socket->canReadLine())
            return;
        const QByteArray request = socket->readLine().trimmed();
        socket->write(m_role + '\n');
        socket->flush();
        socket->disconnectFromServer();
        // "activate", or "activate <file>" with the file percent-encoded.
        if (m_role != kWindow ||
            !(request == kActivate || request.startsWith(QByteArray(kActivate + ' '))))
            return;
        // For plain "activate" (8 bytes), mid(9) is empty, so only activationRequested is emitted.
        // "activate %2Fa.vcf" opens "/a.vcf".
        const QByteArray file = request.mid(kActivate.size() + 1);
        if (!file.isEmpty())
            Q_EMIT openRequested(QString::fromUtf8(QByteArray::fromPercentEncoding(file)));
        Q_EMIT activationRequested();
    }

    QByteArray m_role;
    QLocalServer* m_server = nullptr;
    QString m_error;
};

InstanceGuard::InstanceGuard(QString applicationPath, QObject* parent)
    : QObject(parent), m_applicationPath(std::move(applicationPath)) {}

InstanceGuard::~InstanceGuard() {
    // The listener is deleted in its thread as that thread finishes, which
    // removes the socket file.
    m_thread.quit();
    // Waiting here makes sure the listener is deleted and its socket is removed before the guard's
    // members go.
    m_thread.wait();
}

// Returns None in three cases: the folder was taken, this guard already held it, or listening
// failed. Use isHolding() to tell them apart.
InstanceGuard::Holder InstanceGuard::claim(Role role, const QString& fileToOpen) {
    if (m_listener)
        return Holder::None;
    const QString name = serverName(m_applicationPath);

    // Two starts at the same moment must not both find the folder free.
    QLockFile lock(name + QStringLiteral(".lock"));
    // Only a timeout means another start is busy. Other lock errors go on without the lock. The
    // lock is released when claim() returns, after the listener is up, so a start waiting on it
    // then finds the listener.
    if (!lock.tryLock(kLockMs) && lock.error() == QLockFile::LockFailedError)
        return Holder::Unresponsive;

    QByteArray request = kProbe;
    if (role == Role::Window) {
        request = kActivate;
        if (!fileToOpen.isEmpty())
            request += ' ' + fileToOpen.toUtf8().toPercentEncoding();
    }
    const Holder holder = ask(name, request);
    if (holder != Holder::None)
        return holder;
    // Removes a socket file left by a crashed instance, which would otherwise make listen() fail.
    QLocalServer::removeServer(name);

    auto* listener = new InstanceListener(role == Role::Window ? kWindow : kBatch);
    listener->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, listener, &QObject::deleteLater);
    connect(listener, &InstanceListener::activationRequested, this,
            &InstanceGuard::activationRequested, Qt::QueuedConnection);
    connect(listener, &InstanceListener::openRequested, this, &InstanceGuard::openRequested,
            Qt::QueuedConnection);
    m_thread.start();
    bool listening = false;
    // The server has to be created in the worker thread as the listener's child. The blocking call
    // waits there, so `listening` is set before the next line reads it.
    QMetaObject::invokeMethod(
        listener, [&]() { listening = listener->listen(name); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        // The program still runs, only without keeping a second start off.
        qCWarning(lcInstance, "cannot listen on %s: %s", qUtf8Printable(name),
                  qUtf8Printable(listener->errorString()));
        // Quitting the thread deletes the listener through the finished connection made above.
        m_thread.quit();
        m_thread.wait();
        return Holder::None;
    }
    m_listener = listener;
    return Holder::None;
}

InstanceGuard::Holder InstanceGuard::holderOf(const QString& applicationPath) {
    return ask(serverName(applicationPath), kProbe);
}

QString InstanceGuard::serverName(const QString& applicationPath) {
    const QFileInfo info(applicationPath);
    // canonicalFilePath() is empty for a folder that does not exist; the cleaned absolute path is
    // used instead.
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absoluteFilePath());
    // The first 32 hex digits (128 bits) of the SHA-256 name the folder, giving names like
    // "<runtime dir>/kalvendo-1000-<32 hex digits>".
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // The user's runtime folder where there is one; the uid keeps users apart
    // in the shared temporary folder otherwise.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/kalvendo-") + QString::number(::getuid()) + u'-' +
           QString::fromLatin1(hash);
}

QString InstanceGuard::refusalText(Holder holder, const QString& applicationPath) {
    switch (holder) {
    case Holder::Window:
        return QStringLiteral("the application folder %1 is open in a running Kalvendo window; "
                              "close it first.")
            .arg(applicationPath);
    case Holder::Batch:
        return QStringLiteral("another Kalvendo operation is running on the application "
                              "folder %1.")
            .arg(applicationPath);
    case Holder::Unresponsive:
        return QStringLiteral("a running Kalvendo holds the application folder %1 but does "
                              "not answer.")
            .arg(applicationPath);
    case Holder::None:
        break;
    }
    // Holder::None yields an empty text.
    return {};
}

} // namespace kalvendo

#include "InstanceGuard.moc"
