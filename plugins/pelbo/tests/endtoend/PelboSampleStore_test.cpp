// The plug-in's run against the bundled sample store: one record per title the store's
// three lists show, and nothing more from a second run over the same pages.
#include "plugins/pelbo/PelboDownload.h"

#include "common/Clock.h"
#include "samplestore/Catalogue.h"
#include "samplestore/PelboPages.h"
#include "samplestore/SampleStoreServer.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace kurofel {
namespace {

using namespace samplestore;

// Splits on CRLF only; any text after the last CRLF is dropped, so the record file's last line
// counts only when it ends with CRLF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The ISBNs the store's list pages link to, as the store renders them today.
std::set<std::string> ListedIsbns(const Catalogue& catalogue, TDateTime today) {
    std::set<std::string> isbns;
    constexpr std::string_view kLink = "item.asp?isbn=";
    for (auto list : {PelboList::Comic, PelboList::Bunko, PelboList::BoysLove}) {
        const std::string body = RenderPelboList(catalogue, list, today).body;
        for (auto pos = body.find(kLink); pos != std::string::npos;
             pos = body.find(kLink, pos + 1)) {
            // The ten characters after each link are taken as the ISBN; a duplicate link adds
            // nothing to the set.
            isbns.insert(body.substr(pos + kLink.size(), 10));
        }
    }
    return isbns;
}

TEST(PelboSampleStoreTest, OneRecordPerListedTitle) {
    const Catalogue catalogue = LoadCatalogue(KUROFEL_SAMPLESTORE_SOURCE_CATALOGUE);
    SampleStoreServer server(catalogue, SystemClock());
    // Port 0 lets the system pick a free port, and Bind returns it so the ini below can point at
    // it.
    const int port = server.Bind("127.0.0.1", 0);
    std::thread serving([&] { server.Run(); });

    test::TempProgramFolder folder;
    // Enables the comic and bunko lists, points the base URL at the local server and sets the wait
    // between items to zero.
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nDLLComic_Checked=True\r\nDLLBunko_Checked=True\r\n"
                                    "[Pelbo]\r\nBaseURL=http://pelbo.localhost:" +
                                        std::to_string(port) + "\r\nItemWaitMs=0\r\n");
    auto run = [&] {
        TPlugInEngine engine(PelboProfile(), folder.Path());
        engine.Activate();
        engine.ExecDownload(pelbo::DownloadAll);
    };
    run();
    const std::string first = folder.ReadFile("KurofelMas.csv");
    // A second run over the same pages must leave the record file exactly as the first run wrote
    // it.
    run();
    const std::string second = folder.ReadFile("KurofelMas.csv");
    server.Stop();
    serving.join();

    // The expected ISBNs are rendered with the same clock, so the lists match what the server
    // served on this day.
    const auto expected = ListedIsbns(catalogue, SystemClock().Now());
    ASSERT_FALSE(expected.empty());
    std::set<std::string> written;
    for (const auto& line : Lines(first)) {
        // 16 fields; the texts hold no commas in this catalogue.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 15) << line;
        // Each line starts with a quoted ISBN, so characters 1 to 10 are the ISBN itself.
        const std::string isbn = line.substr(1, 10);
        EXPECT_TRUE(written.insert(isbn).second) << isbn;
        const SampleBook* book = catalogue.FindByIsbn(isbn);
        ASSERT_NE(book, nullptr) << line;
        // The price must appear as a bare number straight after a quoted field.
        EXPECT_NE(line.find("\"," + std::to_string(book->price) + ","), std::string::npos) << line;
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(second, first);
}

} // namespace
} // namespace kurofel
