// SPDX-License-Identifier: MIT
#include "bridge/settings.h"

#include "secret/locked_allocator.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <cerrno>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSettingsFile = QStringLiteral("Hushfold/Hushfold.conf");

// The file's bytes, which may hold the demonstration password, in secret memory.
using FileBytes = std::vector<char, secret::LockedAllocator<char>>;

// The folders are taken from the environment here, not from the toolkit, whose answer for a relative path has
// changed between its versions. The XDG rule: a relative path is invalid and ignored, as if it were not set.
QString UserFolder() {
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QDir::homePath() + QStringLiteral("/.config");
}

QStringList SystemFolders() {
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

// The settings files, the one that counts most first.
QStringList SettingsFiles() {
    QStringList files{UserSettingsFile()};
    for (const QString& folder : SystemFolders())
        files << QDir(folder).filePath(kSettingsFile);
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

QStringView Value(QStringView written) {
    QStringView value = Trimmed(written);
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.sliced(1, value.size() - 2);
    return value;
}

// Opening does not wait (a FIFO without a writer would hold the start forever), and only a regular file is
// read: a device or a folder is never the settings, however it is named.
std::optional<FileBytes> ReadBytes(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { close(fd); });
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kSettingsMaxBytes)
        return std::nullopt;
    // One byte more than the size allows shows a file that grew since, or one that states no size (in /proc).
    FileBytes bytes(kSettingsMaxBytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || got + static_cast<size_t>(n) > kSettingsMaxBytes)
            return std::nullopt;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// What the file's lines name. The text is decoded into secret memory, as it may hold the demonstration password.
void ParseFile(const FileBytes& bytes, Settings& settings) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    SecretText text;
    text.Resize(static_cast<size_t>(utf8.requiredSpace(static_cast<qsizetype>(bytes.size()))));
    const QChar* end = utf8.appendToBuffer(reinterpret_cast<QChar*>(text.data()),
                                           QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QStringView rest(text.data(), end - reinterpret_cast<const QChar*>(text.data()));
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
        const QStringView value = Value(line.sliced(equals + 1));
        if (name == u"DemoPassword")
            settings.demoPassword.emplace(std::u16string_view(value.utf16(), static_cast<size_t>(value.size())));
        else if (name == u"CodePage")
            settings.codePage = value.toString();
    }
}

// Sets what the file names over what the files read before it gave. A file that cannot be read whole, or
// whose reading runs out of memory, counts as absent: it changes nothing.
void ReadFile(const QString& path, Settings& settings) {
    Settings file;
    try {
        if (const std::optional<FileBytes> bytes = ReadBytes(path))
            ParseFile(*bytes, file);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (file.demoPassword)
        settings.demoPassword = std::move(file.demoPassword);
    if (file.codePage)
        settings.codePage = std::move(file.codePage);
}

} // namespace

QString UserSettingsFile() { return QDir(UserFolder()).filePath(kSettingsFile); }

Settings ReadSettings() {
    Settings settings;
    const QStringList files = SettingsFiles();
    // From the least to the most important, so that each file overrides those read before it.
    for (auto file = files.crbegin(); file != files.crend(); ++file)
        ReadFile(*file, settings);
    return settings;
}
