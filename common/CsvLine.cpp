#include "common/CsvLine.h"

#include "common/TrimBlanks.h"

namespace kurofel {
namespace {

constexpr auto npos = std::string_view::npos;

// The first place at or after `from` where a pattern starts. The rest of the
// line only ever loses a prefix, so a hit at or after the new start is still
// the first one and the line is searched about once per pattern, not once per
// field.
class Finder {
public:
    Finder(std::string_view line, std::string_view pattern) : line_(line), pattern_(pattern) {}

    std::size_t From(std::size_t from) {
        if (!searched_ || (hit_ != npos && hit_ < from)) {
            hit_ = line_.find(pattern_, from);
            searched_ = true;
        }
        return hit_;
    }

private:
    std::string_view line_;
    std::string_view pattern_;
    std::size_t hit_ = npos;
    bool searched_ = false;
};

// Assigns into the strings already in the list so that a caller reading many
// lines into one list keeps their buffers.
class FieldSink {
public:
    explicit FieldSink(std::vector<std::string>& fields) : fields_(fields) {}
    ~FieldSink() { fields_.resize(count_); }

    std::string& Next() {
        if (count_ == fields_.size()) {
            fields_.emplace_back();
        }
        return fields_[count_++];
    }

private:
    std::vector<std::string>& fields_;
    std::size_t count_ = 0;
};

void AddTrimmed(FieldSink& sink, std::string_view field) {
    sink.Next().assign(TrimBlanks(field));
}

// A finished quoted field: every pair of double quotes becomes one.
void AddQuoted(FieldSink& sink, std::string_view field) {
    field = TrimBlanks(field);
    std::string& out = sink.Next();
    std::size_t pair = field.find("\"\"");
    if (pair == npos) {
        out.assign(field);
        return;
    }
    out.clear();
    while (pair != npos) {
        out.append(field.substr(0, pair + 1));
        field.remove_prefix(pair + 2);
        pair = field.find("\"\"");
    }
    out.append(field);
}

} // namespace

// The quote rules are those of the file's original reader, kept as they are
// because the plug-ins write quotes inside values without doubling them. A
// double quote or a comma is never a trail byte of CP932, so bytes are searched.
void SplitCSVLine(std::string_view line, std::vector<std::string>& fields) {
    FieldSink sink(fields);
    Finder comma(line, ",");
    Finder threeQuotes(line, "\"\"\",");
    Finder oneQuote(line, "\",");

    std::size_t r = 0; // the rest of the line starts here
    const std::size_t end = line.size();
    while (comma.From(r) != npos) {
        if (line[r] != '"') {
            const std::size_t c = comma.From(r);
            AddTrimmed(sink, line.substr(r, c - r));
            r = c + 1;
            continue;
        }
        ++r;
        // The field's pieces follow one another in the line, so the field is
        // the span from here to the end of the last piece.
        const std::size_t start = r;
        std::size_t fieldEnd = r;
        bool closed = false;
        // With C the first `",` of the rest: a C not preceded by a quote ends the
        // field; without C the field takes the rest; otherwise (C ends the first
        // `"",`) a `""",` anywhere further on ends the field after its doubled
        // quote, and failing that the `"",` is part of the field, which goes on.
        while (r < end && !closed) {
            const std::size_t c = oneQuote.From(r);
            if (c == npos) {
                // The field runs to the end of the line and is the last one: its
                // closing quote, when there is one, is not part of it.
                fieldEnd = end;
                if (fieldEnd > start && line[fieldEnd - 1] == '"') {
                    --fieldEnd;
                }
                AddQuoted(sink, line.substr(start, fieldEnd - start));
                return;
            } else if (c == r || line[c - 1] != '"') {
                fieldEnd = c;
                r = c + 2;
                closed = true;
            } else if (const std::size_t a = threeQuotes.From(r); a != npos) {
                fieldEnd = a + 2;
                r = a + 4;
                closed = true;
            } else {
                fieldEnd = c + 2;
                r = c + 2;
            }
        }
        AddQuoted(sink, line.substr(start, fieldEnd - start));
    }

    std::string_view last = line.substr(r);
    if (!last.empty() && last.front() == '"') {
        last.remove_prefix(1);
    }
    if (!last.empty() && last.back() == '"') {
        last.remove_suffix(1);
    }
    AddTrimmed(sink, last);
}

} // namespace kurofel
