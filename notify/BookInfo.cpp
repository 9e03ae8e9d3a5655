/*
 * Builds a BookInfo from the fields of the row the dataset stands on, looked up by name. It
 * hyphenates the ISBN, takes the URL from the filename field and writes the ISBNC number as
 * decimal text.
 */
#include "notify/BookInfo.h"

#include "common/Isbn.h"
#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/Field.h"

namespace kurofel {

BookInfo BookInfoFromRow(const TDataSet& row) {
    BookInfo book;
    book.ISBN = HyphenateIsbn(row.FieldByName("ISBN").AsString());
    book.Syoname = row.FieldByName("SyoName").AsString();
    book.Choname = row.FieldByName("ChoName").AsString();
    book.Sriname = row.FieldByName("SriName").AsString();
    book.Syuname = row.FieldByName("SyuName").AsString();
    book.Price = row.FieldByName("Price").AsInteger();
    book.ReleaseDate = row.FieldByName("ReleaseDate").AsDateTime();
    book.Memo = row.FieldByName("Memo").AsString();
    book.URL = row.FieldByName("filename").AsString();
    // std::to_string writes no leading zeros, so a code of 3 becomes "3".
    book.Bunrui = std::to_string(row.FieldByName("ISBNC").AsInteger());
    return book;
}

} // namespace kurofel
