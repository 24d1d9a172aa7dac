// SPDX-License-Identifier: MIT
#pragma once

#include "masking/named.h"

#include <QString>

namespace keyblot::masking {

// The step of handling a file that failed, as every message names it: the header scope's pass
// and batch, and the text scope's pass.
enum class Step {
    Open,
    Lock, // text scope: another run is masking the file; nothing read or written
    Read,
    Verify,             // text scope: the masked text would not read back as the same keywords;
                        // nothing written
    Write,              // the file may be partly masked
    ReadBack,           // text scope: written, but the file does not hold what was written
    FinishWriting,      // written, but flushing or closing the file failed
    FinishWritingFiles, // a batch's files written, but the system could not confirm they reached
                        // the disk
};

inline constexpr Named<Step> StepNames[] = {
    {Step::Open, "open"},
    {Step::Lock, "lock"},
    {Step::Read, "read"},
    {Step::Verify, "verify"},
    {Step::Write, "write"},
    {Step::ReadBack, "read back"},
    {Step::FinishWriting, "finish writing"},
    {Step::FinishWritingFiles, "finish writing the files in"},
};

// The words for a step: "Cannot <words> ...".
inline QString stepName(Step step)
{
    return nameOf(StepNames, step);
}

// A failed step and the system's own words for it.
struct StepFailure
{
    Step step = Step::Open;
    QString reason;
    QString context; // what the file may be left as, when that needs saying
};

} // namespace keyblot::masking
