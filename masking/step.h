#pragma once

#include <QString>

namespace keyblot::masking {

// The step of handling a file that failed, as every message names it.
enum class Step {
    Open,
    Read,
    Write,         // the file may be partly masked
    FinishWriting, // written, but flushing or closing the file failed
    FinishWritingFiles, // a batch's files written, but the system could not confirm they reached
                        // the disk
};

// The words for a step: "Cannot <words> ...".
inline QString stepName(Step step)
{
    static constexpr struct
    {
        Step step;
        const char *name;
    } names[] = {
        {Step::Open, "open"},
        {Step::Read, "read"},
        {Step::Write, "write"},
        {Step::FinishWriting, "finish writing"},
        {Step::FinishWritingFiles, "finish writing the files in"},
    };
    for (const auto &n : names) {
        if (n.step == step)
            return QString::fromLatin1(n.name);
    }
    return {};
}

// A failed step and the system's own words for it.
struct StepFailure
{
    Step step = Step::Open;
    QString reason;
};

} // namespace keyblot::masking
