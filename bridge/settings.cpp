// SPDX-License-Identifier: MIT
#include "bridge/settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QStringView>

#include <cerrno>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSettingsFile = QStringLiteral("Hushfold/Hushfold.conf");

// The settings files, the one that counts most first.
QStringList SettingsFiles() {
    QStringList files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (QDir::isAbsolutePath(folder)) // the XDG rule: relative paths are ignored
            files << QDir(folder).filePath(kSettingsFile);
    }
    return files;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView Trimmed(QStringView text) {
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

QString Value(QStringView written) {
    QStringView value = Trimmed(written);
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

// A later value replaces an earlier one, which is wiped first.
void Set(std::optional<QString>& setting, QString value) {
    if (setting)
        setting->fill(QChar(u'\0'));
    setting = std::move(value);
}

// Opening does not wait (a FIFO without a writer would hold the start forever), and only a regular file is
// read: a device or a folder is never the settings, however it is named.
std::optional<QByteArray> FileBytes(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { close(fd); });
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kSettingsMaxBytes)
        return std::nullopt;
    // One byte more than the size allows shows a file that grew since, or one that states no size (in /proc).
    QByteArray bytes(kSettingsMaxBytes + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || got + n > kSettingsMaxBytes) {
            bytes.fill('\0');
            return std::nullopt;
        }
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// What the file's lines name; the decoded text is wiped, as it may hold the demonstration password.
void ParseFile(const QByteArray& bytes, Settings& settings) {
    QString text = QString::fromUtf8(bytes);
    const auto wipe = qScopeGuard([&text] { text.fill(QChar(u'\0')); });
    QStringView rest(text);
    if (rest.startsWith(QChar::ByteOrderMark))
        rest = rest.sliced(1);
    for (QStringView line : rest.tokenize(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView content = Trimmed(line);
        if (content.isEmpty() || content.front() == u'#' || content.front() == u';' || content.front() == u'[')
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView name = Trimmed(line.first(equals));
        if (name == u"DemoPassword")
            Set(settings.demoPassword, Value(line.sliced(equals + 1)));
        else if (name == u"CodePage")
            Set(settings.codePage, Value(line.sliced(equals + 1)));
    }
}

void Wipe(Settings& settings) {
    for (std::optional<QString>* setting : {&settings.demoPassword, &settings.codePage}) {
        if (*setting)
            (*setting)->fill(QChar(u'\0'));
        setting->reset();
    }
}

// Sets what the file names over what the files read before it gave. A file that cannot be read whole, or
// whose reading runs out of memory, counts as absent: it changes nothing.
void ReadFile(const QString& path, Settings& settings) {
    Settings file;
    std::optional<QByteArray> bytes;
    try {
        bytes = FileBytes(path);
        if (bytes)
            ParseFile(*bytes, file);
    } catch (const std::bad_alloc&) {
        Wipe(file);
    }
    if (bytes)
        bytes->fill('\0');
    if (file.demoPassword)
        Set(settings.demoPassword, std::move(*file.demoPassword));
    if (file.codePage)
        Set(settings.codePage, std::move(*file.codePage));
}

} // namespace

QString UserSettingsFile() {
    // The first of the folders, as SettingsFiles() takes them.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::isAbsolutePath(folder) ? QDir(folder).filePath(kSettingsFile) : QString();
}

Settings ReadSettings() {
    Settings settings;
    const QStringList files = SettingsFiles();
    // From the least to the most important, so that each file overrides those read before it.
    for (auto file = files.crbegin(); file != files.crend(); ++file)
        ReadFile(*file, settings);
    return settings;
}
