// SPDX-License-Identifier: MIT
#pragma once

#include "cli/names.h"
#include "platform/native_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace keyblot::cli {

enum class Command { Inspect, Mask, Audit };
inline constexpr Named<Command> CommandNames[] = {
    {Command::Inspect, "inspect"},
    {Command::Mask, "mask"},
    {Command::Audit, "audit"},
};

enum class Format { Text, Tsv, Json, Jsonl, Html };
inline constexpr Named<Format> FormatNames[] = {
    {Format::Text, "text"},   {Format::Tsv, "tsv"},   {Format::Json, "json"},
    {Format::Jsonl, "jsonl"}, {Format::Html, "html"},
};

// What mask and inspect read: the window's first 2000 bytes with backslash delimiters, or the
// whole text part of every data set under its own delimiter. The audit always reads the whole.
enum class Scope { Header, Text };
inline constexpr Named<Scope> ScopeNames[] = {
    {Scope::Header, "header"},
    {Scope::Text, "text"},
};

// Enough files in flight to keep a network share or a cold disk busy, few enough that a local
// disk is not made to seek between them.
inline constexpr int DefaultJobs = 8;
inline constexpr int MaxJobs = 256;

struct Options
{
    Command command = Command::Inspect;
    QList<QByteArray> keywords;        // each at most once, in the order given
    QList<platform::NativePath> paths; // as the system passed them
    bool recursive = false;
    bool dryRun = false;
    bool showValues = false;
    bool quiet = false;
    Format format = Format::Text;

    // Where the paths come from and how the run goes through them.
    bool hasFilesFrom = false;
    platform::NativePath filesFrom; // empty: standard input
    bool nullSeparated = false;     // the list's paths end with NUL, not a line feed
    int jobs = DefaultJobs;         // files in hand at once
    // What mask may write.
    bool anyFile = false;        // also files that do not start with a valid FCS header
    bool followLinks = false;    // under -r, through a link to the file it leads to
    bool allowHardLinks = false; // under -r, a file that has other names too
    Scope scope = Scope::Header;
    // mask and audit: where the SHA-256 of each file handled goes, written once the run is over
    // (sha256sum -c reads it). Empty: none.
    platform::NativePath manifest;
    // Reads the whole text part: audit, and mask or inspect with --scope text.
    bool wholeText() const { return command == Command::Audit || scope == Scope::Text; }
    // Each file is read once more after it is handled, for its SHA-256: the HTML report shows
    // it, the manifest lists it.
    bool hashes() const { return !manifest.isEmpty() || (format == Format::Html && !quiet); }
};

enum class ParseResult { Run, Help, Version, UsageError };

// arguments: the program's, argv[0] first, as the system passed them. On UsageError, message is
// one line saying what is wrong.
ParseResult parseOptions(const QList<platform::NativePath> &arguments, Options &options,
                         QString &message, QString &helpText);

} // namespace keyblot::cli
