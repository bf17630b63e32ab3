// Local path helpers of the file panes (see local_paths.h).
#include "app/panes/local_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace zorviftp::app {

// Works on path text and reads folder names and item facts from the local disk. The path editing
// functions look only at the string, so they accept paths that do not exist and do not follow
// links. Both standardizers share one component resolver, and only the local one expands a leading
// tilde. The disk readers report failure through their result: ok is set only once the reading
// succeeded, and a folder listing also carries the system's error text.
QString homeFolder() {
    return QDir::homePath();
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

QString systemErrorText(int error) {
    char buffer[256] = {};
    // The GNU variant may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

bool isPathTrimCharacter(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Each ".." removes the part kept before it without asking the disk, so after a link it leads to
// the link's textual parent, not the target's. "/a//b/../c/" becomes "/a/c" and "a/../../b"
// becomes "../b".
QString resolveComponents(const QString& expanded) {
    const bool absolute = expanded.startsWith(u'/');
    QStringList kept;
    for (const QString& component : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".") {
            continue;
        }
        if (component == u"..") {
            // A kept ".." must not be cancelled by the next one, or "../.." would shrink to ".".
            // In an absolute path with nothing left to remove, ".." is dropped, so "/../a" gives
            // "/a".
            if (!kept.isEmpty() && kept.last() != u"..") {
                kept.removeLast();
            } else if (!absolute) {
                kept.append(component); // a relative path may climb above its start
            }
            continue;
        }
        kept.append(component);
    }
    const QString joined = kept.join(u'/');
    if (absolute) {
        return u'/' + joined;
    }
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

} // namespace

QString standardizeLocalPath(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    // The tilde counts only alone or before a slash; "~other/x" stays a relative path.
    if (path.startsWith(u'~') && (path.size() == 1 || path.at(1) == u'/')) {
        return resolveComponents(homeFolder() + path.mid(1));
    }
    return resolveComponents(path);
}

QString standardizeRemotePath(const QString& path) {
    return path.isEmpty() ? path : resolveComponents(path);
}

// "/a/b/" is trimmed to "/a/b" and gives "/a". The root, an empty path and a name without a slash
// all give "/".
QString parentFolderPath(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    QString parent = slash < 0 ? QString() : trimmed.left(slash);
    // Doubled slashes leave a tail after the cut: "/a//b" yields "/a/", which becomes "/a".
    while (parent.size() > 1 && parent.endsWith(u'/')) {
        parent.chop(1);
    }
    if (parent.isEmpty()) {
        return QStringLiteral("/");
    }
    return parent;
}

QString joinLocalPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

QString trimPathText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPathTrimCharacter(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isPathTrimCharacter(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isExistingFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

FolderNames readFolderNames(const QString& folder) {
    FolderNames result;
    errno = 0;
    DirHandle dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        result.error = systemErrorText(errno);
        return result;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be cleared before each call to tell them apart.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0) {
                result.error = systemErrorText(errno);
                // A partial listing is discarded, so a failed read cannot pass for a shorter
                // folder.
                result.names.clear();
                return result;
            }
            break;
        }
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        result.names.append(QFile::decodeName(name));
    }
    result.ok = true;
    return result;
}

QString permissionText(unsigned mode) {
    QString text(10, u'-');
    switch (mode & S_IFMT) {
    case S_IFDIR:
        text[0] = u'd';
        break;
    case S_IFLNK:
        text[0] = u'l';
        break;
    case S_IFCHR:
        text[0] = u'c';
        break;
    case S_IFBLK:
        text[0] = u'b';
        break;
    case S_IFIFO:
        text[0] = u'p';
        break;
    case S_IFSOCK:
        text[0] = u's';
        break;
    default:
        break;
    }
    const unsigned bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                              S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        if ((mode & bits[i]) != 0) {
            text[i + 1] = QLatin1Char(letters[i]);
        }
    }
    // A special bit shows in the execute place: lower case over an execute bit, upper case without.
    const auto special = [&text](int place, bool set, char withExecute, char withoutExecute) {
        if (set) {
            // This runs after the nine permission letters are set, since it reads the execute
            // place to pick the case: mode 04755 gives "rws" for the owner, 04644 gives "rwS".
            text[place] = QLatin1Char(text[place] == u'-' ? withoutExecute : withExecute);
        }
    };
    special(3, (mode & S_ISUID) != 0, 's', 'S');
    special(6, (mode & S_ISGID) != 0, 's', 'S');
    special(9, (mode & S_ISVTX) != 0, 't', 'T');
    return text;
}

LocalItemFacts readLocalItemFacts(const QString& path) {
    LocalItemFacts facts;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat own {};
    if (::lstat(encoded.constData(), &own) != 0) {
        return facts;
    }
    struct stat target = own;
    // Type and permissions come from the link itself, while size and time come from what it points
    // to.
    if (S_ISLNK(own.st_mode) && ::stat(encoded.constData(), &target) != 0) {
        target = own; // a link that leads nowhere shows itself
    }
    facts.ok = true;
    facts.permissions = permissionText(own.st_mode);
    facts.size = quint64(target.st_size);
    facts.modifiedTime = qint64(target.st_mtim.tv_sec);
    return facts;
}

} // namespace zorviftp::app
