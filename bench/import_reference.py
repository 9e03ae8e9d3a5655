"""The import's merge in plain Python, for bench_import: the book table held as a list of
dicts with dict indexes on ISBN and title, the new-release file merged by the same rules,
the rows renumbered and written back. Width conversions are left out; the fields are only
split and trimmed. Prints the seconds of the whole (load, merge, write), the counts, then the
seconds of each of the three steps."""
import datetime
import sys
import time

LOW_WORDS = ("tomo-riva", "bookdata.example")
PROVIDER_HOST = "www.bookdata.example"
FIELDS = ("RowID", "ISBN", "SyoName", "Choname", "SriName", "Syuname", "Price", "ReleaseDate",
          "Memo", "filename", "maintdate", "ISBNC", "Flag", "Bunrui2", "NDC")


def to_int(text):
    try:
        return int(text)
    except ValueError:
        return 0


def to_date(text):
    if len(text) != 8 or not text.isdigit():
        return 0
    y, m, d = int(text[:4]), int(text[4:6]), int(text[6:])
    try:
        return (datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days
    except ValueError:
        return 0


def low(url):
    return any(w in url for w in LOW_WORDS)


def main(books_file, new_file, out_file, run_date, shift):
    start = time.perf_counter()
    with open(books_file, encoding="cp932", newline="") as f:
        books = [dict(zip(FIELDS, line.rstrip("\r\n").split("\t"))) for line in f]
    for b in books:
        for k in ("Price", "ReleaseDate", "ISBNC", "Flag"):
            b[k] = to_int(b[k])
    loaded = time.perf_counter()
    by_isbn, by_title = {}, {}
    for b in books:
        by_isbn.setdefault(b["ISBN"], b)
        by_title.setdefault(b["SyoName"], b)
    added = changed = lines = 0
    with open(new_file, encoding="cp932", newline="") as f:
        for raw in f:
            lines += 1
            v = [x.strip().strip('"') for x in raw.rstrip("\r\n").split(",")]
            if len(v) != 16:
                continue
            key, title, author, series, publisher = v[0], v[1], v[3], v[5], v[6]
            price, category, genre, ndc, date = to_int(v[7]), to_int(v[8]), v[9], v[10], to_date(v[11])
            memo, url = v[14], v[15]
            if ("%05d" % category)[0] not in "012":  # every medium ticked; never games
                continue
            book = by_isbn.get(key) if key.startswith("4") else (by_title.get(title) if title else None)
            if book is None:
                book = {"RowID": 0, "ISBN": key if key.startswith("4") else "", "SyoName": title,
                        "Choname": author, "SriName": series, "Syuname": publisher, "Price": price,
                        "ReleaseDate": date + shift if date > 0 else 0, "Memo": memo, "filename": url,
                        "maintdate": run_date, "ISBNC": category, "Flag": 0, "Bunrui2": genre, "NDC": ndc}
                if book["ReleaseDate"] and book["ReleaseDate"] % 7 == 1:
                    book["ReleaseDate"] += 1
                books.append(book)
                by_isbn.setdefault(book["ISBN"], book)
                by_title.setdefault(title, book)
                added += 1
                changed += 1
                continue
            stored_url = book["filename"]
            overwrite = not low(url) or low(stored_url)
            if key.startswith("4") and not book["ISBN"]:
                book["ISBN"] = key
            for name, value in (("SyoName", title), ("Choname", author), ("SriName", series),
                                ("Syuname", publisher), ("filename", url)):
                if value and (not book[name] or overwrite) and value != book[name]:
                    if name == "SyoName":
                        by_title.setdefault(value, book)
                    book[name] = value
            if price and price != book["Price"]:
                book["Price"] = price
            if book["ISBNC"] == 0 and category != 0:
                book["ISBNC"] = category
            s = book["ReleaseDate"]
            if date and not (s and PROVIDER_HOST in url and PROVIDER_HOST not in stored_url) and s != date:
                book["ReleaseDate"] = date + shift
                if abs(s - date) > 27:
                    book["maintdate"] = run_date
                    book["Flag"] &= ~4
                    changed += 1
            if not book["Memo"] or (len(book["Memo"].encode("cp932")) < len(memo.encode("cp932"))
                                    and not memo.endswith("発売")):
                book["Memo"] = memo
            for name, value in (("Bunrui2", genre), ("NDC", ndc)):
                if value and value != book[name]:
                    book[name] = value
    for number, b in enumerate(books, 1):
        b["RowID"] = number
    merged = time.perf_counter()
    with open(out_file, "w", encoding="cp932", newline="") as f:
        for b in books:
            f.write("\t".join(str(b[k]) for k in FIELDS) + "\r\n")
    written = time.perf_counter()
    print("%.6f %d %d %d %d %.6f %.6f %.6f" % (written - start, lines, added, changed, len(books),
                                             loaded - start, merged - loaded, written - merged))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
