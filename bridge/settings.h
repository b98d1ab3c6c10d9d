// SPDX-License-Identifier: MIT
#pragma once
// The program's settings file, Hushfold/Hushfold.conf in the user's configuration folder ($XDG_CONFIG_HOME,
// else ~/.config) and in the system-wide ones (each folder of $XDG_CONFIG_DIRS, else /etc/xdg). It is only
// ever read. A relative path in either variable is ignored, as the XDG Base Directory rule says: a relative
// $XDG_CONFIG_HOME counts as unset, and where $XDG_CONFIG_DIRS names no absolute folder, /etc/xdg is read.
//
// Each line "Name=value" gives a setting; the names are DemoPassword and CodePage, written just so (case
// counts), and any other name is ignored. The value is everything after the first "=" up to the line end, as
// written: commas, semicolons, hashes, backslashes, quotes and further "=" are part of it. Only the spaces and
// tabs around the name and the value are dropped; a value wrapped in double quotes loses those two quotes and
// keeps everything between them, outer spaces included. Blank lines, lines whose first character other than
// a space or tab is "#" or ";" (comments) or "[" (section headers such as [General]), and lines without "="
// are skipped. The file is UTF-8; lines end with LF or CR LF. Where a name is given twice,
// the later line counts; a user's file counts over the system-wide ones, and those in the order listed.
//
// Only a regular file of up to kSettingsMaxBytes is read. Any other name (a FIFO, a device, a folder), a
// larger file, one that cannot be read and one whose reading runs out of memory count as absent; the others
// still count.

#include "secret/secret_text.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The largest settings file read: far more than settings need, and room for a password as long as the box
// takes, yet little to read at start.
inline constexpr qsizetype kSettingsMaxBytes = 128 * 1024;

struct Settings {
    std::optional<SecretText> demoPassword; // DemoPassword
    std::optional<QString> codePage;        // CodePage
};

// The settings as the files give them; a setting no file names stays empty.
Settings ReadSettings();

// The user's own settings file, read last so that it counts most: Hushfold/Hushfold.conf in $XDG_CONFIG_HOME
// where that is an absolute path, else in ~/.config.
QString UserSettingsFile();
