#include "file_masking.h"

#include "masking/id_masking.h"

#include <cstring>

namespace keyblot::masking {

bool scanFile(HeaderScan &scan, platform::FileSlot &file, const platform::NativePath &path,
              const QList<QByteArray> &keywords, FilePass pass, FileFindings &findings,
              platform::Failure &failure)
{
    findings = {};
    const HeaderScan::Open open =
        pass == FilePass::Mask ? HeaderScan::Open::ForUpdate : HeaderScan::Open::ForReading;
    if (!scan.ReadHeaderWindow(file, path, open, failure))
        return false;
    findings.fcs = scan.HasFcsSignature();

    static const QByteArray maskCell = QByteArrayLiteral("X");
    bool ok = true;
    for (const QByteArray &keyword : keywords) {
        KeywordFinding finding;
        finding.keyword = keyword;
        finding.where = scan.LocateIdValue(keyword);
        finding.pos = {scan.KeyPos, scan.OpenDelimPos, scan.CloseDelimPos, scan.ValueLen};
        if (finding.where == IdLocation::Found) {
            finding.value = scan.IdValueText();
            if (scan.ValueLen > 0 && pass != FilePass::Inspect) {
                if (pass == FilePass::Mask && !overwriteValue(file, scan, maskCell, failure)) {
                    findings.keywords.append(finding);
                    ok = false;
                    break;
                }
                finding.masked = true;
                // The next keyword must see the file as this write left it.
                std::memset(scan.HeaderWindow.data() + scan.OpenDelimPos, maskCell.at(0),
                            std::size_t(scan.ValueLen));
            }
        }
        findings.keywords.append(finding);
    }
    if (pass == FilePass::Mask) {
        if (!file.close() && ok) {
            failure = {QStringLiteral("finish writing"), path.display(), file.errorString(), {}};
            ok = false;
        }
    } else {
        file.close(); // only read: closing cannot lose anything
    }
    return ok;
}

} // namespace keyblot::masking
