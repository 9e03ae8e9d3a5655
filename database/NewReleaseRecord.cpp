#include "database/NewReleaseRecord.h"

#include "common/CsvLine.h"
#include "common/DateText.h"
#include "common/Isbn.h"
#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "database/BookTables.h"
#include "platform/cp932.h"

#include <vector>

namespace kurofel {
namespace {

// Full-width, cut on a character boundary (the cut comes after the conversion, which may
// lengthen the text).
std::string FullWidthCut(std::string_view text, int width) {
    return cp932::CutBytes(HanToZen(text), static_cast<std::size_t>(width));
}

} // namespace

std::optional<KurofelMasRecord> ReadKurofelMasRecord(std::string_view line, const Clock& clock) {
    std::vector<std::string> fields;
    SplitCSVLine(line, fields);
    if (fields.size() != static_cast<std::size_t>(kNewReleaseFieldCount)) {
        return std::nullopt;
    }
    KurofelMasRecord r;
    r.key = Isbn13ToIsbn10(RemoveIsbnHyphens(ZenToHan(fields[0])));
    r.title = TrimZen(FullWidthCut(fields[1], kTitleWidth));
    r.author = DeleteSpaces(FullWidthCut(fields[3], kAuthorWidth));
    r.series = TrimZen(FullWidthCut(fields[5], kSeriesWidth));
    r.publisher = TrimZen(FullWidthCut(fields[6], kPublisherWidth));
    r.price = StrToIntDef(fields[7], 0);
    r.category = StrToIntDef(fields[8], 0);
    r.genre = TrimZen(FullWidthCut(fields[9], kGenreWidth));
    // The stores write zeros for "no genre" and "no class".
    if (r.genre == "０" || r.genre == "００００００") {
        r.genre.clear();
    }
    r.ndc = std::string(TrimBlanks(cp932::CutBytes(ZenToHan(fields[10]), kNdcWidth)));
    if (r.ndc == "0") {
        r.ndc.clear();
    }
    // A date that cannot be read is no date; it must not become a real day that the
    // deletion of old books would act on.
    TDateTime date;
    if (TryStrToDateEx(fields[11], date, clock)) {
        r.releaseDate = date;
    }
    r.memo = TrimZen(fields[14]);
    r.url = std::move(fields[15]);
    return r;
}

} // namespace kurofel
