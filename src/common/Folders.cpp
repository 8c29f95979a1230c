/*
 * Copies and deletes folder trees while reporting progress in bytes. Both main functions first
 * list the tree with listTree, add up the sizes of its regular files into a total, then work
 * through the list in order; copyFileWhole copies one file piece by piece and reports each piece.
 * Failures inside are thrown as Failed with a message already worded for the user, then become a
 * false return and the error text.
 */
#include "common/Folders.h"

#include "common/SaveFile.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kalvendo {

namespace {

// One read of copyFileWhole is 1,048,576 bytes, so memory use stays bounded on large files.
constexpr qint64 kPiece = 1 << 20;

fs::path toPath(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

QString fromPath(const fs::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

QString reasonOf(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message());
}

// The failure of one step, already worded for the user.
struct Failed {
    QString message;
};

// The argument what carries %1 for the path; the message is what with the path filled in, then ":
// " and the system's wording of ec.
[[noreturn]] void failOn(const QString& what, const fs::path& p, const std::error_code& ec) {
    throw Failed{what.arg(fromPath(p)) + QStringLiteral(": ") + reasonOf(ec)};
}

// A directory at `dir` (permissions taken from `like`) unless one is there.
void ensureDirectory(const fs::path& dir, const fs::path& like) {
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return;
    // The three-argument form copies the attributes of like onto the new directory, so a copied
    // folder gets its source folder's permissions.
    fs::create_directory(dir, like, ec);
    if (ec)
        failOn(QStringLiteral("Der Ordner %1 kann nicht angelegt werden / the folder %1 cannot be "
                              "created"),
               dir, ec);
}

struct Item {
    fs::path relative;
    fs::file_type type;
    qint64 size;
};

// Everything below root, parents before their contents. Directory links are
// not followed.
std::vector<Item> listTree(const fs::path& root, const CopyFilter& skip) {
    std::vector<Item> items;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec)
        failOn(QStringLiteral("Der Ordner %1 kann nicht gelesen werden / the folder %1 cannot be "
                              "read"),
               root, ec);
    for (; it != end; it.increment(ec)) {
        if (ec)
            failOn(QStringLiteral("Der Ordner %1 kann nicht gelesen werden / the folder %1 cannot "
                                  "be read"),
                   root, ec);
        const fs::path rel = it->path().lexically_relative(root);
        // symlink_status looks at a link itself: a link to a directory is listed as a symlink, and
        // the iterator does not enter it.
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            failOn(QStringLiteral("%1 kann nicht gelesen werden / %1 cannot be read"), it->path(),
                   ec);
        // The filter sees the relative path with forward slashes, such as "cache/tmp.dat";
        // skipping a directory also stops the descent, so nothing below it is listed.
        if (skip && skip(fromPath(rel.generic_string()))) {
            if (st.type() == fs::file_type::directory)
                it.disable_recursion_pending();
            continue;
        }
        qint64 size = 0;
        if (st.type() == fs::file_type::regular) {
            size = qint64(it->file_size(ec));
            if (ec)
                failOn(QStringLiteral("%1 kann nicht gelesen werden / %1 cannot be read"),
                       it->path(), ec);
        }
        items.push_back({rel, st.type(), size});
    }
    return items;
}

} // namespace

void copyFileWhole(const QString& source, const QString& target,
                   const std::function<void(qint64)>& advanced) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                              .arg(source, in.errorString()));
    SaveFile out(target);
    for (;;) {
        const QByteArray piece = in.read(kPiece);
        if (piece.isEmpty()) {
            // An empty read ends the loop only at a clean end of file; a read error, or an empty
            // read before the end, throws instead of leaving a short copy.
            if (in.error() != QFileDevice::NoError || !in.atEnd())
                throw EInOutError(QStringLiteral("Datei %1 kann nicht gelesen werden. %2")
                                      .arg(source, in.errorString()));
            break;
        }
        out.write(piece);
        if (advanced)
            advanced(piece.size());
    }
    out.commit();

    // The copy keeps the source's time and permissions, as a desktop copy does;
    // a file system that cannot hold them still has a complete copy.
    std::error_code ec;
    const fs::path from = toPath(source), to = toPath(target);
    // One ec serves each step here; a failure only skips the step that depends on it and is not
    // reported.
    const auto time = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, time, ec);
    const auto perms = fs::status(from, ec).permissions();
    if (!ec)
        fs::permissions(to, perms, ec);
}

bool copyFolder(const QString& source, const QString& target, QString* error,
                const FolderProgress& progress, const CopyFilter& skip) {
    const fs::path from = toPath(source), to = toPath(target);
    try {
        std::error_code ec;
        if (!fs::is_directory(from, ec))
            throw Failed{QStringLiteral("Der Ordner %1 existiert nicht / the folder %1 does not "
                                        "exist")
                             .arg(source)};
        // The whole tree is listed before anything is written, so the total is known up front and
        // a listing failure leaves the target untouched.
        const std::vector<Item> items = listTree(from, skip);
        qint64 total = 0;
        for (const Item& i : items)
            total += i.size;
        qint64 done = 0;
        if (progress)
            progress(done, total);

        ensureDirectory(to, from);
        for (const Item& i : items) {
            const fs::path src = from / i.relative, dst = to / i.relative;
            switch (i.type) {
            case fs::file_type::directory:
                ensureDirectory(dst, src);
                break;
            case fs::file_type::regular:
                try {
                    // The clamp keeps the report within total if a file grew after it was listed.
                    copyFileWhole(fromPath(src), fromPath(dst), [&](qint64 bytes) {
                        done += bytes;
                        if (progress)
                            progress(std::min(done, total), total);
                    });
                } catch (const Exception& e) {
                    // Errors from copyFileWhole arrive as its own exceptions and are rethrown as
                    // Failed, so the outer catch reports them like every other step.
                    throw Failed{e.message()};
                }
                break;
            case fs::file_type::symlink: {
                // A file or link already at the destination is removed first, since copy_symlink
                // does not replace an existing entry.
                if (fs::exists(fs::symlink_status(dst, ec)))
                    fs::remove(dst, ec);
                fs::copy_symlink(src, dst, ec);
                if (ec)
                    failOn(QStringLiteral("Die Verknüpfung %1 kann nicht kopiert werden / the "
                                          "link %1 cannot be copied"),
                           src, ec);
                break;
            }
            default:
                // A pipe or socket has no contents to keep; reading one could block forever.
                break;
            }
        }
        if (progress)
            progress(total, total);
        return true;
    } catch (const Failed& f) {
        if (error)
            *error = f.message;
        return false;
    }
}

bool deleteFolder(const QString& path, QString* error, const FolderProgress& progress) {
    const fs::path root = toPath(path);
    try {
        std::error_code ec;
        // symlink_status is used, so a link at path counts as existing even when it is broken, and
        // remove_all then removes the link rather than its target.
        const fs::file_status st = fs::symlink_status(root, ec);
        if (!fs::exists(st))
            throw Failed{QStringLiteral("%1 existiert nicht / %1 does not exist").arg(path)};
        qint64 total = 0;
        // Without progress, remove_all does all the work; with it, regular files are removed
        // first, one by one, so that each removal advances the byte count.
        if (progress) {
            // Files first, so that the removal can be followed by bytes.
            qint64 done = 0;
            std::vector<Item> items;
            if (st.type() == fs::file_type::directory)
                items = listTree(root, {});
            else if (st.type() == fs::file_type::regular)
                total = qint64(fs::file_size(root, ec));
            for (const Item& i : items)
                total += i.size;
            progress(0, total);
            for (const Item& i : items) {
                if (i.type == fs::file_type::regular) {
                    fs::remove(root / i.relative, ec);
                    if (ec)
                        failOn(QStringLiteral("%1 kann nicht gelöscht werden / %1 cannot be "
                                              "removed"),
                               root / i.relative, ec);
                    done += i.size;
                    progress(done, total);
                }
            }
        }
        // Removes whatever is left: the now empty directories, links and other entries, or the
        // whole tree when no progress was asked for.
        fs::remove_all(root, ec);
        if (ec)
            failOn(QStringLiteral("%1 kann nicht gelöscht werden / %1 cannot be removed"), root,
                   ec);
        if (progress)
            progress(total, total);
        return true;
    } catch (const Failed& f) {
        if (error)
            *error = f.message;
        return false;
    }
}

} // namespace kalvendo
