#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kalvendo::test {

// A tiny tmpfs of its own, so a test can fill a disk without touching the
// machine's. Mounting needs root (CI and the sandbox have it); elsewhere
// available() is false and the test skips with a message.
class FullDisk {
public:
    explicit FullDisk(int kilobytes = 64) {
        if (!m_dir.isValid())
            return;
        m_mounted =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"),
                               m_dir.path()}) == 0;
    }
    ~FullDisk() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    bool available() const { return m_mounted; }
    QString file(const QString& name) const { return m_dir.path() + u'/' + name; }

    // Takes every free block, leaving the disk full.
    void fill() const {
        QFile filler(file(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // tmpfs may still hold a partial page; take it with single bytes.
        while (filler.write("x", 1) == 1) {
        }
    }

    // Gives back what fill() took.
    void release() const { QFile::remove(file(QStringLiteral(".filler"))); }

    // Remounts the disk read-only (or writable again): refused even to root,
    // unlike a folder's permissions. Fails while a file is open for writing.
    bool setReadOnly(bool on) const {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"),
                                  on ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                                  m_dir.path()}) == 0;
    }

    // Moves every file of `folder` onto this disk and leaves a link to it in
    // the folder's place, so code working on that path writes here.
    bool takeOver(const QString& folder) const {
        const QDir from(folder);
        for (const QString& name : from.entryList(QDir::Files | QDir::Hidden)) {
            if (!QFile::copy(from.filePath(name), file(name)))
                return false;
        }
        return QDir(folder).removeRecursively() && QFile::link(m_dir.path(), folder);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace kalvendo::test
