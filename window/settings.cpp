// SPDX-License-Identifier: MIT
#include "window/settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QStringView>

#include <utility>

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

// Sets what the file's lines name; the file's content is wiped, as it may hold the demonstration password.
void ReadFile(const QString& path, Settings& settings) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    bytes.fill('\0');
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
    text.fill(QChar(u'\0'));
}

} // namespace

Settings ReadSettings() {
    Settings settings;
    const QStringList files = SettingsFiles();
    // From the least to the most important, so that each file overrides those read before it.
    for (auto file = files.crbegin(); file != files.crend(); ++file)
        ReadFile(*file, settings);
    return settings;
}
