/*
 * Builds the fixed books the notification tests compare against; CalendarBook differs from
 * SampleBook only in its short title.
 */
#include "notify/tests/SampleBook.h"

namespace kurofel::test {

BookInfo SampleBook() {
    BookInfo book;
    book.ISBN = "4-06-123456-7";
    book.Syoname = "星の本";
    book.Choname = "山田太郎";
    book.Sriname = "文庫";
    book.Syuname = "北出版";
    book.Price = 1200;
    book.ReleaseDate = EncodeDate(2005, 3, 8);
    book.Memo = "初版";
    book.URL = "http://books.example.jp/1";
    book.Bunrui = "1079";
    return book;
}

BookInfo CalendarBook() {
    BookInfo book = SampleBook();
    book.Syoname = "本A";
    return book;
}

} // namespace kurofel::test
