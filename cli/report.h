#pragma once

#include "cli/options.h"
#include "cli/progress.h"
#include "masking/file_masking.h"
#include "platform/process.h"

#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QTextStream>

namespace keyblot::cli {

struct FileResult
{
    platform::NativePath path;
    bool ok = true;
    platform::Failure failure; // when not ok
    masking::FileFindings findings;

    // The header was read, so the findings mean something.
    bool scanned() const { return !findings.keywords.isEmpty(); }
};

// What needs a person in one file.
enum class Finding { Unmasked, NoValue, NameHoldsValue };

struct Note
{
    QByteArray keyword;
    Finding finding;
    const masking::KeywordFinding *where;
};

// A file name that holds the value, ignoring letter case, read as text or, for names written
// by older systems, one byte per character. Values shorter than 3 characters (spaces trimmed)
// and values of "X" only are passed over: they would match by chance.
bool nameHoldsValue(const platform::NativePath &fileName, const QByteArray &value);
QList<Note> notesFor(Command command, const FileResult &result);

// Writes each file's lines as it is handled (JSON: the whole document at the end), errors on
// standard error, and says how the run ended.
class Report
{
public:
    Report(const Options &options, Progress &progress);

    void start();
    void file(const FileResult &result);
    void listError(const QString &message);
    // The summary; the exit status of the run.
    int finish(qsizetype fileCount);

private:
    void line(const QString &text);
    void error(const QString &text);
    QString describe(const masking::KeywordFinding &k) const;
    QString describe(const Note &note) const;
    QString valueSuffix(const QByteArray &value) const;
    void textFile(const FileResult &result, const QList<Note> &notes);
    void tsvFile(const FileResult &result, const QList<Note> &notes);
    void jsonFile(const FileResult &result, const QList<Note> &notes);

    const Options &m_options;
    Progress &m_progress;
    QFile m_stdout;
    QTextStream m_out;
    QJsonArray m_jsonFiles;
    QJsonArray m_jsonErrors;
    qsizetype m_failed = 0;
    qsizetype m_attention = 0;
    qsizetype m_masked = 0;
};

} // namespace keyblot::cli
