/*
 * Walks a tokenized list page once, front to back, tracking the publisher and series headings in
 * force from its texts and, after the loop comment, turning each accepted link into an OnItem call
 * under those headings. PelboItemUrl decides which links are followed and builds their absolute
 * address. AnalyzeList asks KeepGoing before every item, so a stop ends the walk at once, and
 * calls ProcessMessages after each item it handles.
 */
#include "plugins/pelbo/PelboList.h"

#include "common/Cp932Find.h"
#include "common/zNString.h"

namespace kurofel {
namespace {

// A comment tag is the loop marker when one of its parameters has exactly this key; once it is
// seen, links and the closing "/B" count for the rest of the page, since no later comment turns
// the flag off.
constexpr std::string_view kLoopComment = "ここからLOOP処理";

std::string WithoutAll(std::string_view text, std::string_view part) {
    return ReplaceCp932(text, part, "");
}

bool HoldsChar(std::string_view text, std::string_view character) {
    return FindCp932(text, character) != std::string_view::npos;
}

bool IsLoopComment(const THTMLTag& tag) {
    for (const auto& param : tag.Params) {
        if (param.Key == kLoopComment) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string PelboItemUrl(std::string_view baseUrl, std::string_view href) {
    if (href.empty() || href.find("index.asp") != std::string_view::npos ||
        href.find('#') != std::string_view::npos ||
        href.find("http://") != std::string_view::npos) {
        return {};
    }
    // Anything but a path of the store's own host ("//host/x", "@host/x", "x:...") could
    // change the host that the address names.
    if (href.front() != '/' || href.starts_with("//") ||
        href.find('\\') != std::string_view::npos) {
        return {};
    }
    // Bytes are read unsigned so that CP932 bytes of 128 and up pass, while blanks and control
    // codes are refused.
    for (char c : href) {
        if (static_cast<unsigned char>(c) < 33) {
            return {};
        }
    }
    return std::string(baseUrl) + std::string(href);
}

void AnalyzeList(const std::vector<THTMLItem>& items, const PelboListWalk& walk) {
    PelboHeadings headings;
    bool loop = false;
    bool inPublisher = false;
    bool inSeries = false;
    std::string lastLink;

    for (const auto& item : items) {
        if (walk.KeepGoing && !walk.KeepGoing()) {
            break;
        }
        if (const auto* tag = std::get_if<THTMLTag>(&item)) {
            if (tag->Name == "!--" && !tag->Params.empty()) {
                loop = loop || IsLoopComment(*tag);
            } else if (loop && tag->Name == "/B") {
                // Closing the bold element ends a series heading, so the title texts after it do
                // not join the series name.
                inSeries = false;
            } else if (loop && tag->Name == "A" && !tag->Params.empty()) {
                for (const auto& param : tag->Params) {
                    if (param.Key != "HREF") {
                        continue;
                    }
                    // Only a link taken becomes the last one: a title linked twice with
                    // other links in between is read once.
                    const std::string url = PelboItemUrl(walk.BaseURL, param.Value);
                    if (!url.empty() && param.Value != lastLink) {
                        lastLink = param.Value;
                        if (walk.OnItem) {
                            walk.OnItem(url, headings);
                        }
                    }
                    break;
                }
            }
        } else if (const auto* text = std::get_if<THTMLText>(&item)) {
            // Heading texts are read whether or not the loop comment has come. The checks go in
            // this order, so a text holding both brackets starts a publisher, clearing both
            // headings, rather than ending one.
            const std::string t = TrimZen(text->Text);
            if (!t.empty()) {
                if (HoldsChar(t, "【")) {
                    inPublisher = true;
                    inSeries = false;
                    headings = {};
                } else if (HoldsChar(t, "】")) {
                    inPublisher = false;
                    inSeries = false;
                } else if (HoldsChar(t, "★")) {
                    inPublisher = false;
                    inSeries = true;
                    headings.Series.clear();
                }
                if (inPublisher) {
                    // Example: "【講文社】" adds "講文社" and, as it also holds "】", ends the publisher
                    // heading in that same text.
                    headings.Publisher += TrimZen(WithoutAll(TrimZen(WithoutAll(t, "【")), "】"));
                    // A heading closed in the same text ends there; otherwise the titles
                    // of a publisher without a series heading would join its name.
                    if (HoldsChar(t, "】")) {
                        inPublisher = false;
                    }
                } else if (inSeries) {
                    headings.Series += TrimZen(WithoutAll(t, "★"));
                }
            }
        }
        if (walk.ProcessMessages) {
            walk.ProcessMessages();
        }
    }
}

} // namespace kurofel
