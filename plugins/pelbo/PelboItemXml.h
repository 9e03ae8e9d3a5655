// The reader of the second store's item documents: one UTF-8 XML document per title,
// turned into one new-release record under the list's headings.
#pragma once

#include "plugins/core/HTMLPars.h"
#include "plugins/core/KurofelMasRecord.h"
#include "plugins/pelbo/PelboList.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

struct PelboItem {
    // Finished; written only when it has an ISBN or a title.
    KurofelMasRecord Record;
    // The tags the reader does not know, in document order.
    std::vector<std::string> UnknownTags;
};

// A text of the document as CP932: line feeds and blank runs made one blank, references
// resolved on the UTF-8 text (named ones and those up to 255 everywhere, a blank for the
// control codes and the no-break space), then converted; characters CP932 lacks become "?".
std::string PelboXmlText(std::string_view raw);

// The release date of a RELEASEDATE text: year, month and a part of the month (early/middle/late
// as days 8, 18 and 28), else a date text with "/" or "." between its parts ("2004-03" reads
// as 2004-01-01, as in this store's reader of old); 0 when the text gives no valid date.
TDateTime PelboReleaseDate(std::string_view text);

// Whether an item document, as its lines and their items, ends with the closing tag of its
// root element. A document cut off by a closed connection may look like a whole transfer;
// its last texts would then be cut as well, so it writes no record.
bool PelboItemDocumentWhole(const std::vector<std::string>& lines,
                            const std::vector<THTMLItem>& items);

// Reads the items of one item document. Every record starts from `headings`, which the
// document's own series and publisher replace.
PelboItem AnalyzeItemXml(const std::vector<THTMLItem>& items, const PelboHeadings& headings,
                         int categoryCode, const std::string& itemUrl);

} // namespace kurofel
