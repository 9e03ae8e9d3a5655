/*
 * Reads and writes a table as CSV text: optional definition blocks between @@ marker lines, an
 * optional header line of display names, then one CR LF-ended line per record. WriteCsvStream
 * builds the whole text in memory, and WriteCsvTable writes it to a file. Reading goes through
 * CsvLines, which hands out lines from bytes at hand or from a file read block by block.
 * ReadDefinitionBlocks may replace the table's fields and indexes, MapColumns ties each column to
 * a field, and ReadRecordLines appends and posts one record per line. Text values are %-escaped,
 * binary values are six-bit encoded, and other types use the field's text form under fixed format
 * settings.
 */
#include "memtable/files/CsvLayout.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/Field.h"
#include "memtable/dataset/FormatSettings.h"
#include "memtable/files/FileSource.h"
#include "memtable/files/PersistentAccess.h"
#include "memtable/files/PersistentFile.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/records/VaskMemTable.h"

#include <optional>

namespace kurofel {

namespace {

// Every line the writer emits ends in CR LF; the reader takes any run of CR, LF and 0 bytes as one
// line end.
constexpr std::string_view kCrLf = "\r\n";
// The block size handed to ReadDataFile when a file is read piece by piece.
constexpr std::size_t kReadBlock = 8192;

// The fixed number and date settings of the CSV layout (the long time format stays).
TFormatSettings CsvFormatSettings() {
    TFormatSettings fs = DefaultFormatSettings();
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ThousandSeparator = ',';
    fs.DecimalSeparator = '.';
    fs.ShortDateFormat = "dd/mm/yyyy";
    // With the currency string cleared, currency text carries no symbol.
    fs.CurrencyString.clear();
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 1;
    return fs;
}

// These types go through EscapeCsvText, so their CR, LF, 0 and % bytes cannot break a line.
bool IsEscapedType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftMemo || type == ftFmtMemo;
}

// These types go through EncodeSixBit, so any byte value goes into a line as a printable
// character.
bool IsSixBitType(TFieldType type) {
    switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return true;
    default:
        return false;
    }
}

// Encloses the value in quote, doubling every quote byte inside. The reader goes byte by
// byte, so this must too: a quote after a lead byte (no CP932 character ends in one, but
// stored data can hold such a pair) that went undoubled would close the value early.
std::string QuoteValue(std::string_view value, char quote) {
    // A CSVQuote of 0 means no quoting: the value goes out as it is, and a delimiter inside it
    // splits it on reading.
    if (quote == 0) {
        return std::string(value);
    }
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back(quote);
    // With quote '"', the value a"b becomes "a""b".
    for (const char c : value) {
        if (c == quote) {
            out.push_back(quote);
        }
        out.push_back(c);
    }
    out.push_back(quote);
    return out;
}

// Encloses in double-quote characters whatever CSVQuote is.
std::string DoubleQuoted(std::string_view value) {
    return QuoteValue(value, '"');
}

// Builds Name=Type,Size,"Display","Mask",Width[,REQ][,RO],Kind,"Default"; ParseFieldDef reads it
// back with SplitCommaList, which only knows the double-quote character.
std::string FieldDefinitionText(const TField& field, TVaskMemTableSaveFlags flags) {
    std::string text = field.FieldName() + "=" + std::string(FieldTypeName(field.DataType())) +
                       "," + std::to_string(field.Size()) + "," +
                       DoubleQuoted(field.DisplayName()) + "," + DoubleQuoted(field.EditMask()) +
                       "," + std::to_string(field.DisplayWidth());
    if (field.Required()) {
        text += ",REQ";
    }
    if (field.ReadOnly()) {
        text += ",RO";
    }
    text += ",";
    // Without mtfSaveFieldKind every field is written as a data field.
    text += FieldKindName(HasSaveFlag(flags, mtfSaveFieldKind) ? field.FieldKind() : fkData);
    text += ",";
    text += DoubleQuoted(field.DefaultExpression());
    return text;
}

// Chooses the text of a non-null value by type; LoadFieldText reverses it and must test the types
// in the same order.
std::string ValueText(const TField& field, const TVaskPersistentSettings& p,
                      const TFormatSettings& fs) {
    const TFieldType type = field.DataType();
    if (IsEscapedType(type)) {
        return EscapeCsvText(field.AsString());
    }
    if (IsSixBitType(type)) {
        return EncodeSixBit(field.AsString());
    }
    if (type == ftBoolean) {
        // Booleans go out as the table's CSVTrueString or CSVFalseString; reading compares against
        // CSVTrueString only.
        return field.AsBoolean() ? p.CSVTrueString : p.CSVFalseString;
    }
    // Every other type uses the field's text form under fs.
    return field.GetText(false, fs);
}

// ---------------------------------------------------------------- reading

// The reader's lines, from bytes at hand or from a file read block by block. A line is valid
// until the next call.
class CsvLines {
public:
    // Over bytes at hand there is no source, so More never reads and the whole input is one block.
    explicit CsvLines(std::string_view data) : data_(data), size_(data.size()) {}
    explicit CsvLines(TFileSource& source) : size_(source.Size()), source_(&source) {}
    std::uint64_t Size() const { return size_; }
    // The stream's first byte; only for a stream that is not empty, before the first line.
    char First() {
        if (data_.empty()) {
            More();
        }
        return data_.empty() ? '\0' : data_[0];
    }
    // The next line; empty at the end (line ends run together, so no other line is empty).
    std::string_view Next() {
        // Line ends left from the previous line are skipped only now; then the scan runs to the
        // next CR, LF or 0 byte.
        SkipEnds();
        std::size_t end = pos_;
        for (;;) {
            while (end < data_.size() && !IsEnd(data_[end])) {
                ++end;
            }
            if (end < data_.size()) {
                break;
            }
            // The block ran out mid-line: More moves the partial line to the front of a refilled
            // view, and the scan resumes after it (pos_ is 0 again). With nothing left, the line
            // runs to the last byte.
            const std::size_t length = end - pos_;
            if (!More()) {
                break;
            }
            end = pos_ + length;
        }
        // The view stays valid because nothing moves data_ until the next call; endsPending_
        // defers the skipping that could refill it.
        const std::string_view line = data_.substr(pos_, end - pos_);
        pos_ = end;
        endsPending_ = true;
        return line;
    }
    bool AtEnd() {
        SkipEnds();
        // May read ahead in the file; at its one call no line view is held.
        return pos_ >= data_.size() && !More();
    }

private:
    // A 0 byte counts as a line end, which is why text escapes it and ReadCsvLines refuses a file
    // starting with one.
    static bool IsEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
    // The line ends after a line are skipped when the next is asked for, so that reading on
    // in the file does not move the line that was handed out.
    void SkipEnds() {
        if (!endsPending_) {
            return;
        }
        endsPending_ = false;
        // The block is refilled while the ends reach its end, so a run of ends split across blocks
        // is skipped as one.
        do {
            while (pos_ < data_.size() && IsEnd(data_[pos_])) {
                ++pos_;
            }
        } while (pos_ >= data_.size() && More());
    }
    // Reads on in the file, keeping the bytes from pos_; false when nothing was left.
    bool More() {
        if (source_ == nullptr) {
            return false;
        }
        // kept is the unread tail from pos_. The refilled view starts with it, so pos_ goes back
        // to 0, and the refill counts as progress only when the view grew past those kept bytes.
        const std::size_t kept = data_.size() - pos_;
        data_ = source_->Fill(pos_, kept + 1);
        pos_ = 0;
        return data_.size() > kept;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
    std::uint64_t size_;
    TFileSource* source_ = nullptr;
    bool endsPending_ = false;
};

// Splits a line into fields using the table's CSVQuote and delimiters; a nonzero record delimiter
// also ends a field, since the writer puts it after each line's last field.
struct CsvSplitter {
    char quote;
    char fieldDelimiter;
    char recordDelimiter;

    bool IsDelimiter(char c) const {
        return c == fieldDelimiter || (recordDelimiter != 0 && c == recordDelimiter);
    }

    // One field of the line from p; isNull tells an unquoted empty field.
    std::string Read(std::string_view line, std::size_t& p, bool& isNull) const {
        std::string text;
        isNull = true;
        // With quoting on, bytes before an opening quote are skipped, so an unquoted value reads
        // as a null field. An empty quoted "" reads as empty text, not null, which is how written
        // empty strings differ from nulls, which write nothing.
        if (quote != 0) {
            while (p < line.size() && line[p] != quote && !IsDelimiter(line[p])) {
                ++p;
            }
            if (p >= line.size()) {
                return text;
            }
            // A delimiter came before any quote: the field is empty and null, and the delimiter is
            // consumed.
            if (line[p] != quote) {
                ++p;
                return text;
            }
            isNull = false;
            ++p;
            // kept records the text length just after the last doubled quote.
            std::size_t kept = 0;
            bool closed = false;
            while (p < line.size()) {
                if (line[p] == quote) {
                    if (p + 1 < line.size() && line[p + 1] == quote) {
                        text.push_back(quote);
                        p += 2;
                        kept = text.size();
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                text.push_back(line[p++]);
            }
            // A line that ends inside the quotes keeps only the text up to the last doubled quote:
            // for "ab""cd with no closing quote, the text is ab".
            if (!closed) {
                text.resize(kept);
            } else if (p < line.size()) {
                ++p;
            }
            return text;
        }
        // Without quoting, the field runs to the next delimiter, and an empty field is null.
        const std::size_t start = p;
        while (p < line.size() && !IsDelimiter(line[p])) {
            ++p;
        }
        text.assign(line.substr(start, p - start));
        isNull = text.empty();
        if (p < line.size()) {
            ++p;
        }
        return text;
    }
};

// A comma list whose items may be enclosed in double-quote characters.
std::vector<std::string> SplitCommaList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t p = 0;
    // p may reach the size so that a trailing comma yields a final empty item: a, gives the items
    // a and empty; empty text gives one empty item.
    while (p <= text.size()) {
        std::string item;
        if (p < text.size() && text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
            // Bytes between a closing quote and the next comma are dropped.
            while (p < text.size() && text[p] != ',') {
                ++p;
            }
        } else {
            while (p < text.size() && text[p] != ',') {
                item.push_back(text[p++]);
            }
        }
        items.push_back(std::move(item));
        if (p >= text.size()) {
            break;
        }
        ++p;
    }
    return items;
}

// Reads an optional minus and the leading digits, stopping at the first other byte; empty or
// non-numeric text gives 0.
int ParseInt(const std::string& text) {
    int value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops once the value passes 100000000, so int never overflows: 12345678901 reads as
        // 123456789.
        if (value > 100000000) {
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

TFileFieldDef ParseFieldDef(const std::string& text) {
    TFileFieldDef def;
    // The name is everything before the first =, so a name cannot contain one.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        MemTableError(FormatMessage(msg::SInvalidDefinition, text.c_str()));
    }
    def.name = text.substr(0, eq);
    const std::vector<std::string> items = SplitCommaList(std::string_view(text).substr(eq + 1));
    const std::string typeName = items.empty() ? std::string() : items[0];
    // The type name must match a FieldTypeName exactly; Unknown is skipped by the loop, so it is
    // refused like any other unmatched name.
    for (int t = ftUnknown + 1; t < kFieldTypeCount; ++t) {
        if (FieldTypeName(static_cast<TFieldType>(t)) == typeName) {
            def.type = static_cast<TFieldType>(t);
        }
    }
    if (def.type == ftUnknown) {
        MemTableError(FormatMessage(msg::SUnknownCsvFieldType, typeName.c_str(), text.c_str()));
    }
    // Missing items read as empty, so a short definition gets size and width 0.
    auto item = [&](std::size_t i) { return i < items.size() ? items[i] : std::string(); };
    def.size = ParseInt(item(1));
    def.displayName = item(2);
    def.editMask = item(3);
    def.displayWidth = ParseInt(item(4));
    // These flags are looked for anywhere in the definition text, not only as separate items.
    def.required = text.find(",REQ") != std::string::npos;
    def.readOnly = text.find(",RO") != std::string::npos;
    def.visible = text.find(",INV") == std::string::npos;
    // From item 5 on come optional REQ, RO or INV, then the kind, then the default. For
    // Integer,0,A,,10,REQ,Data,"" next stops at 6 (Data), and the default is item 7.
    std::size_t next = 5;
    while (next < items.size() &&
           (items[next] == "REQ" || items[next] == "RO" || items[next] == "INV")) {
        ++next;
    }
    def.defaultExpression = item(next + 1);
    return def;
}

TIndexDef ParseIndexDef(const std::string& text) {
    TIndexDef def;
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        MemTableError(FormatMessage(msg::SInvalidDefinition, text.c_str()));
    }
    const std::vector<std::string> items = SplitCommaList(std::string_view(text).substr(eq + 1));
    def.Fields = items.empty() ? std::string() : items[0];
    // The second item, which the writer fills with the name, becomes the index name; the text
    // before = is used only when that item is missing.
    def.Name = items.size() > 1 ? items[1] : text.substr(0, eq);
    // Options are found by searching the whole definition text for their marks.
    if (text.find(",DESC") != std::string::npos) {
        def.Options |= ixDescending;
    }
    if (text.find(",CASE") != std::string::npos) {
        def.Options |= ixCaseInsensitive;
    }
    if (text.find(",NONMT") != std::string::npos) {
        def.Options |= ixNonMaintained;
    }
    if (text.find(",UNIQ") != std::string::npos) {
        def.Options |= ixUnique;
    }
    return def;
}

// Only a-z are folded, so header names with other bytes, CP932 included, must match exactly.
std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Read-only fields take the file's values while a load runs.
class ReadOnlyLift {
public:
    explicit ReadOnlyLift(TVaskMemTable& table) : table_(table) {}
    // Lift first puts back any earlier lift, so calling it again after the fields changed covers
    // only the current read-only fields.
    void Lift() {
        Restore();
        for (int i = 0; i < table_.FieldCount(); ++i) {
            if (table_.Field(i).ReadOnly()) {
                table_.Field(i).SetReadOnly(false);
                lifted_.push_back(&table_.Field(i));
            }
        }
    }
    void Restore() {
        for (TField* field : lifted_) {
            field->SetReadOnly(true);
        }
        lifted_.clear();
    }
    // Fields about to be destroyed are not put back.
    void Forget() { lifted_.clear(); }
    // The destructor puts the read-only flags back on every exit, including when a read error is
    // raised.
    ~ReadOnlyLift() { Restore(); }

private:
    TVaskMemTable& table_;
    std::vector<TField*> lifted_;
};

} // namespace

// Replaces 0, LF, CR and % with %0, %n, %c and %%, so escaped text has no line-end bytes and %
// stays unambiguous: a CR LF b becomes a%c%nb.
std::string EscapeCsvText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\0':
            out += "%0";
            break;
        case '\n':
            out += "%n";
            break;
        case '\r':
            out += "%c";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeCsvText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % followed by no recognised letter, or at the very end, is kept as it is.
        if (text[i] == '%' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '%' || next == '0' || next == 'c' || next == 'n') {
                out.push_back(next == '%' ? '%' : next == '0' ? '\0' : next == 'c' ? '\r' : '\n');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Packs the bytes' bits, low bit first, into six-bit groups, each written as the character 32 plus
// the group (space to underscore). For A (65), the low six bits give 1 (!) and the two left over
// give 1 again, so A becomes !!. n bytes give ceil(8n/6) characters.
std::string EncodeSixBit(std::string_view bytes) {
    std::string out;
    out.reserve((4 * bytes.size() + 2) / 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : bytes) {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << count;
        count += 8;
        while (count >= 6) {
            out.push_back(static_cast<char>((bits & 0x3F) + 32));
            bits >>= 6;
            count -= 6;
        }
    }
    // The last partial group carries the leftover bits, with zeros above them.
    if (count > 0) {
        out.push_back(static_cast<char>((bits & 0x3F) + 32));
    }
    return out;
}

std::string DecodeSixBit(std::string_view text) {
    std::string out;
    out.reserve(3 * text.size() / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Each character gives 6 bits; characters below 32 wrap around and are masked to six bits.
        bits |= (static_cast<std::uint32_t>(static_cast<unsigned char>(c) - 32) & 0x3F) << count;
        count += 6;
        // A byte is emitted once 8 bits have built up; the padding bits at the end are dropped, so
        // !! decodes back to A.
        if (count >= 8) {
            out.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    return out;
}

void WriteCsvStream(TVaskMemTable& table, std::string& target, TVaskMemTableSaveFlags flags) {
    // The table must be open and not editing; a CSV line has no place for older record versions,
    // so mtfSaveDeltas is refused.
    table.CheckActive();
    table.CheckBrowseMode();
    if (HasSaveFlag(flags, mtfSaveDeltas)) {
        MemTableError(msg::SCsvDeltas);
    }
    // mtfSaveInLocalFormat writes with the default settings, while ReadRecordLines always reads
    // with CsvFormatSettings.
    const TFormatSettings fs =
        HasSaveFlag(flags, mtfSaveInLocalFormat) ? DefaultFormatSettings() : CsvFormatSettings();
    const TVaskPersistentSettings& p = table.Persistence();
    const char q = p.CSVQuote;
    const char fd = p.CSVFieldDelimiter;
    const char rd = p.CSVRecordDelimiter;
    // With mtfSkipRest, unsaved fields get no column; without it, they keep an empty column, which
    // reads back as null.
    const bool skipRest = HasSaveFlag(flags, mtfSkipRest);
    TVaskSaveScope scope(table, flags);
    TVaskSaveOutput output(table, target);
    std::string& out = output.Buffer();
    const std::vector<bool> saved = SavedFields(table, flags, false);
    auto isSaved = [&](int i) { return saved[static_cast<std::size_t>(i)]; };

    // The definition block holds a version line, field definitions, optional index definitions and
    // an end marker, each a quoted cell on its own line; ReadDefinitionBlocks recognises the
    // markers by their first field.
    if (HasSaveFlag(flags, mtfSaveDef)) {
        out += QuoteValue("@@FILE VERSION@@", q);
        out.push_back(fd);
        out += QuoteValue("251", q);
        out += kCrLf;
        out += QuoteValue("@@TABLEDEF START@@", q);
        out += kCrLf;
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (skipRest && !isSaved(i)) {
                continue;
            }
            out += QuoteValue(FieldDefinitionText(table.Field(i), flags), q);
            out += kCrLf;
        }
        if (HasSaveFlag(flags, mtfSaveIndexDef)) {
            out += QuoteValue("@@INDEXDEF START@@", q);
            out += kCrLf;
            TIndexDefs& defs = table.IndexDefs();
            for (int i = 0; i < defs.Count(); ++i) {
                // Written as Name=Fields,Name plus option marks; ParseIndexDef takes the second
                // item as the index name.
                std::string text = defs[i].Name + "=" + QuoteValue(defs[i].Fields, q) + "," +
                                   QuoteValue(defs[i].Name, q);
                const TIndexOptions o = defs[i].Options;
                text += (o & ixDescending) ? ",DESC" : "";
                text += (o & ixCaseInsensitive) ? ",CASE" : "";
                text += (o & ixNonMaintained) ? ",NONMT" : "";
                text += (o & ixUnique) ? ",UNIQ" : "";
                out += QuoteValue(text, q);
                out += kCrLf;
            }
            out += QuoteValue("@@INDEXDEF END@@", q);
            out += kCrLf;
        }
        out += QuoteValue("@@TABLEDEF END@@", q);
        out += kCrLf;
    }

    // The header names columns by display name; MapColumns matches them case-insensitively.
    if (!HasSaveFlag(flags, mtfSaveNoHeader)) {
        bool firstColumn = true;
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (skipRest && !isSaved(i)) {
                continue;
            }
            if (!firstColumn) {
                out.push_back(fd);
            }
            firstColumn = false;
            out += QuoteValue(table.Field(i).DisplayName(), q);
        }
        if (rd != 0) {
            out.push_back(rd);
        }
        out += kCrLf;
    }

    ForEachSavedRecord(table, mtpcSave, [&](TVaskRecord* record) {
        // While the override is set, the fields read from this record; it is cleared before the
        // next record.
        table.SetRecordOverride(record);
        bool firstColumn = true;
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (skipRest && !isSaved(i)) {
                continue;
            }
            if (!firstColumn) {
                out.push_back(fd);
            }
            firstColumn = false;
            // An unsaved field keeps its column but gets no value.
            if (!isSaved(i)) {
                continue;
            }
            TField& field = table.Field(i);
            // OnSaveField is called for each saved field before its value is taken.
            if (table.OnSaveField) {
                table.OnSaveField(table, i, field);
            }
            // A null writes nothing between delimiters, which reads back as null; when set, the
            // record delimiter goes before CR LF.
            if (!field.IsNull()) {
                out += QuoteValue(ValueText(field, p, fs), q);
            }
        }
        table.SetRecordOverride(nullptr);
        if (rd != 0) {
            out.push_back(rd);
        }
        out += kCrLf;
    });
    output.Finish();
}

namespace {

// What the lines before the records said: the header line, when there is one, and whether
// the file's definitions replaced the table's fields.
struct CsvPreamble {
    std::optional<std::string> header;
    bool fieldsRemoved = false;
};

// Reads the definition and index blocks up to the header line or the first record line.
CsvPreamble ReadDefinitionBlocks(TVaskMemTable& table, CsvLines& lines, const CsvSplitter& split,
                                 ReadOnlyLift& readOnly) {
    const TVaskPersistentSettings& p = table.Persistence();
    CsvPreamble preamble;
    // inBlock covers the lines between the TABLEDEF markers, and inIndex those between the
    // INDEXDEF markers, which the writer nests inside the table block.
    bool inBlock = false;
    bool inIndex = false;
    std::vector<TFileFieldDef> fieldDefs;
    // The table keeps its fields until the definitions that replace them have been checked.
    auto replaceFields = [&] {
        // CheckExpectedFields runs on each call, but the old fields are removed only once. Forget
        // drops the lifted pointers first, because the fields they point to are destroyed.
        CheckExpectedFields(table, fieldDefs);
        if (!preamble.fieldsRemoved) {
            preamble.fieldsRemoved = true;
            readOnly.Forget();
            TVaskFileAccess::RemoveFields(table);
        }
    };
    for (;;) {
        const std::string_view line = lines.Next();
        // An empty line comes only at the end of the input.
        if (line.empty()) {
            break;
        }
        std::size_t pos = 0;
        bool isNull = false;
        const std::string first = split.Read(line, pos, isNull);
        // The version line is skipped; its value is not checked.
        if (first == "@@FILE VERSION@@") {
            continue;
        }
        if (first == "@@TABLEDEF START@@") {
            inBlock = true;
            fieldDefs.clear();
            // A new block resets fieldsRemoved, so its definitions replace the fields again.
            preamble.fieldsRemoved = false;
            continue;
        }
        if (first == "@@TABLEDEF END@@") {
            inBlock = false;
            replaceFields();
            ApplyFileFieldDefs(table, fieldDefs);
            // The new fields are lifted, so read-only ones take the file's values.
            readOnly.Lift();
            continue;
        }
        if (first == "@@INDEXDEF START@@") {
            // Index definitions name the new fields, so the old ones go first.
            replaceFields();
            inIndex = true;
            // The user indexes and their definitions are dropped before the file's are added.
            table.Indexes().DropUserIndexes();
            table.IndexDefs().Clear();
            continue;
        }
        if (first == "@@INDEXDEF END@@") {
            inIndex = false;
            // Indexes are built only on an open table; otherwise only IndexDefs hold them.
            if (table.Active()) {
                for (int i = 0; i < table.IndexDefs().Count(); ++i) {
                    table.Indexes().AddFromIndexDef(table.IndexDefs()[i]);
                }
            }
            continue;
        }
        // The first line outside a block that is not a marker is taken as the header line, and
        // reading the preamble stops there.
        if (!inBlock) {
            preamble.header = std::string(line);
            break;
        }
        // With quoting, the definition is the first cell with its quotes undone; without quoting,
        // it is the whole line, since its own commas and delimiters would split it.
        const std::string text = p.CSVQuote != 0 ? first : std::string(line);
        if (inIndex) {
            const TIndexDef def = ParseIndexDef(text);
            table.IndexDefs().Add(def.Name, def.Fields, def.Options);
        } else {
            // One block takes at most 4096 field definitions.
            if (fieldDefs.size() >= 4096) {
                MemTableError(FormatMessage(msg::SInvalidDefinition, text.c_str()));
            }
            fieldDefs.push_back(ParseFieldDef(text));
        }
    }
    if (inBlock) {
        // The file ends inside its definition block.
        MemTableError(msg::SReadError);
    }
    return preamble;
}

// Where each column of a record line goes.
struct CsvColumns {
    // Column i goes to the field targets[i] (-1: ignored).
    std::vector<int> targets;
    // The fields that a header column names (not by position).
    std::vector<const TField*> namedFields;
};

// Without a header the columns are the fields in order; a header column names its field
// (case-insensitively), and an empty one keeps the field at its position.
CsvColumns MapColumns(const TVaskMemTable& table, const std::optional<std::string>& header,
                      const CsvSplitter& split) {
    // For fields A and B, the header "b",,"x" maps to the targets 1, 1, -1: b names B, the empty
    // column keeps position 1, and x names nothing.
    CsvColumns columns;
    if (!header) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            columns.targets.push_back(i);
        }
        return columns;
    }
    std::vector<std::string> labels;
    for (int i = 0; i < table.FieldCount(); ++i) {
        labels.push_back(UpperAscii(table.Field(i).DisplayName()));
    }
    std::size_t pos = 0;
    // A trailing delimiter adds no empty column, because the loop ends once the header is used up.
    while (pos < header->size()) {
        bool isNull = false;
        const std::string name = split.Read(*header, pos, isNull);
        const int column = static_cast<int>(columns.targets.size());
        int target = -1;
        if (isNull) {
            target = column < table.FieldCount() ? column : -1;
        } else {
            const std::string upper = UpperAscii(name);
            for (int i = 0; i < table.FieldCount(); ++i) {
                if (labels[static_cast<std::size_t>(i)] == upper) {
                    target = i;
                    // Only fields matched by name are collected for CheckExpectedColumns.
                    columns.namedFields.push_back(&table.Field(i));
                    break;
                }
            }
        }
        columns.targets.push_back(target);
    }
    return columns;
}

void LoadFieldText(TField& field, const std::string& text, bool isNull,
                   const TVaskPersistentSettings& p, const TFormatSettings& fs) {
    const TFieldType type = field.DataType();
    // A null cell clears the field whatever its type.
    if (isNull) {
        field.Clear();
    } else if (IsEscapedType(type)) {
        field.SetAsString(UnescapeCsvText(text));
    } else if (IsSixBitType(type)) {
        field.SetAsString(DecodeSixBit(text));
    } else if (type == ftBoolean) {
        // Any text other than CSVTrueString, CSVFalseString included, sets false.
        field.SetAsBoolean(text == p.CSVTrueString);
    } else {
        field.SetTextWith(text, fs);
    }
}

// Appends one record per remaining line, up to the load limit.
void ReadRecordLines(TVaskMemTable& table, CsvLines& lines, const CsvSplitter& split,
                     const std::vector<int>& targets) {
    TVaskPersistentSettings& p = table.Persistence();
    const TFormatSettings fs = CsvFormatSettings();
    for (;;) {
        // The limit is checked before the next line is read, so reaching it marks the load
        // incomplete even when no line remains. A LoadLimit of 0 or less means no limit.
        if (p.LoadLimit > 0 && p.LoadCount >= p.LoadLimit) {
            p.LoadedCompletely = false;
            break;
        }
        const std::string_view line = lines.Next();
        if (line.empty()) {
            break;
        }
        // Each line becomes one appended record. Columns past the line's end leave fields as
        // Append set them, and columns beyond targets are ignored.
        table.Append();
        std::size_t pos = 0;
        for (std::size_t column = 0; column < targets.size() && pos < line.size(); ++column) {
            bool isNull = false;
            const std::string text = split.Read(line, pos, isNull);
            if (targets[column] < 0) {
                continue;
            }
            TField& field = table.Field(targets[column]);
            LoadFieldText(field, text, isNull, p, fs);
            if (table.OnLoadField) {
                table.OnLoadField(table, targets[column], field);
            }
        }
        bool accept = true;
        // OnLoadRecord may set accept to false to drop the record; only posted records count
        // toward LoadCount.
        if (table.OnLoadRecord) {
            table.OnLoadRecord(table, accept);
        }
        if (accept) {
            table.Post();
            ++p.LoadCount;
        } else {
            table.Cancel();
        }
    }
}

// The reading steps after the load has begun (LoadScope held).
void ReadCsvLines(TVaskMemTable& table, CsvLines& lines) {
    // Made before any field is lifted, so its destructor restores the flags on every exit.
    ReadOnlyLift readOnly(table);
    TVaskPersistentSettings& p = table.Persistence();
    const CsvSplitter split{p.CSVQuote, p.CSVFieldDelimiter, p.CSVRecordDelimiter};
    p.LoadCount = 0;
    p.LoadedCompletely = true;
    // An empty input gives no records and no error.
    if (lines.Size() == 0) {
        return;
    }
    // The writer escapes the byte 0, so no file of this layout starts with one; a file that
    // does is zeros where its content was, not a file of line ends.
    if (lines.First() == '\0') {
        MemTableError(msg::SInvalidImage);
    }
    const CsvPreamble preamble = ReadDefinitionBlocks(table, lines, split, readOnly);
    // The definitions are read first, so the table has to be open only by the time the records are
    // read.
    table.CheckActive();
    // Lifting again covers the fields as they now are, whether or not the file replaced them.
    readOnly.Lift();

    const CsvColumns columns = MapColumns(table, preamble.header, split);
    // A file with neither definitions nor a header names no field; one with nothing left to
    // read has no record to put in the wrong place.
    if (!preamble.fieldsRemoved && (preamble.header || !lines.AtEnd())) {
        CheckExpectedColumns(table, columns.namedFields);
    }
    ReadRecordLines(table, lines, split, columns.targets);
}

} // namespace

void ReadCsvStream(TVaskMemTable& table, std::string_view source) {
    // The load scope spans the whole read. decompressed goes to LoadedBytes and outlives lines,
    // whose views may point into it.
    TVaskLoadScope scope(table);
    std::string decompressed;
    CsvLines lines(LoadedBytes(table, source, decompressed));
    ReadCsvLines(table, lines);
}

void WriteCsvTable(TVaskMemTable& table, const std::string& path, TVaskMemTableSaveFlags flags,
                   FileOps* ops) {
    // The whole text is built in memory and then written at once; with mtfSaveAppend it is
    // appended to an existing file.
    std::string bytes;
    WriteCsvStream(table, bytes, flags);
    WriteWholeFile(path, bytes, HasSaveFlag(flags, mtfSaveAppend), ops);
}

void ReadCsvTable(TVaskMemTable& table, const std::string& path, FileOps* ops) {
    // The file is read through a TFileSource in kReadBlock pieces, and CsvLines refills its block
    // as lines cross block boundaries.
    ReadDataFile(table, path, ops, kReadBlock, ReadCsvStream, [&](TFileSource& file) {
        CsvLines lines(file);
        ReadCsvLines(table, lines);
    });
}

} // namespace kurofel
