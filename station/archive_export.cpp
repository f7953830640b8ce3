/*
 * Writes an archive span into the four per-type CSV files and counts their rows. exportSpanCsv
 * opens all four for replacing, then asks the archive for each type's rows in channel order and
 * appends them through TypeCsvFiles. It commits only once every type has been read and written, so
 * any earlier failure returns with nothing committed. spanCsvRowsText then turns the counts into
 * one line of text.
 */
#include "station/archive_export.h"

#include "decoding/frame_type_table.h"
#include "export/type_csv_files.h"

namespace takahe::station {

SpanCsvExport exportSpanCsv(archive::Archive& archive, const std::filesystem::path& folder,
                            const archive::TimeSpan& span) {
    SpanCsvExport exported;
    exporting::TypeCsvFiles files;
    if (!files.openReplacing(folder)) {
        exported.error = files.error();
        return exported;
    }
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        bool isWritten = true;
        std::size_t& count = exported.rows[decoding::frameTypeSlot(type)];
        const archive::Status read =
            archive.exportRows(type, span, [&](const archive::ExportRow& row) {
                // After a failed append, the && skips further appends, but count still grows for
                // every row the archive hands over.
                isWritten = isWritten && files.appendRow(type, row.rxTimestamp, row.values);
                ++count;
            });
        if (!read) {
            // Files never committed leave nothing behind: their places stay as they were.
            exported.error = read.error().message;
            return exported;
        }
        if (!isWritten) {
            exported.error = files.error();
            return exported;
        }
    }
    if (!files.commit()) exported.error = files.error();
    return exported;
}

std::string spanCsvRowsText(const SpanCsvExport& exported) {
    std::string text;
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        if (!text.empty()) text += ", ";
        text += decoding::frameTypeName(type);
        text += ' ';
        text += std::to_string(exported.rows[decoding::frameTypeSlot(type)]);
    }
    return text;
}

} // namespace takahe::station
