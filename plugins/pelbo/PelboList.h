// The walk over a list page of the second store: the publisher (in black lenticular brackets) and
// series (after a black star) headings after the loop comment, and the links to the single titles'
// item documents.
#pragma once

#include "plugins/core/HTMLPars.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// The headings a title stands under; its item document may replace them.
struct PelboHeadings {
    std::string Publisher;
    std::string Series;
};

struct PelboListWalk {
    // The store's address without a trailing "/"; item links are relative to it.
    std::string BaseURL;
    // False ends the walk (Stop or Skip); asked before every item.
    std::function<bool()> KeepGoing;
    // Lets the window's events run, after every item.
    std::function<void()> ProcessMessages;
    // One title to read: its item document's URL and the headings in force.
    std::function<void(const std::string& itemUrl, const PelboHeadings& headings)> OnItem;
};

// The item document's URL of a link, or empty when the link is not followed: only a path
// on the store's own host ("/..." but not "//...") that holds none of "index.asp", "#"
// and "http://".
std::string PelboItemUrl(std::string_view baseUrl, std::string_view href);

// Walks the items of a tokenized list page.
void AnalyzeList(const std::vector<THTMLItem>& items, const PelboListWalk& walk);

} // namespace kurofel
