#include "plugins/pelbo/PelboDownload.h"

#include "common/PageCopyNames.h"
#include "plugins/core/HTMLPars.h"
#include "plugins/core/PageCopy.h"
#include "plugins/pelbo/PelboItemXml.h"
#include "plugins/pelbo/PelboList.h"
#include "plugins/pelbo/SamePageText.h"

#include <array>
#include <fstream>
#include <string_view>
#include <vector>

namespace kurofel {
namespace {

struct PelboListInfo {
    std::string_view Caption;
    std::string_view Key;
    std::string_view Path;
    std::string_view OldFile;
    int CategoryCode;
};

constexpr std::array<PelboListInfo, 3> kLists{{
    {"コミックダウンロード", "DLLComic_Checked", "/contents/rm/comic.asp", kPelboComicCopy, 79},
    {"文庫ダウンロード", "DLLBunko_Checked", "/contents/rm/bunko.asp", kPelboBunkoCopy, 193},
    {"耽美ダウンロード", "DLLComic_Checked", "/contents/rm/bl.asp", kPelboTanbiCopy, 79},
}};

constexpr int kItemAttempts = 3;
constexpr int kLoadAttempts = 3;
constexpr int kLoadRetryMs = 2000;

// The lines of a file, without their line ends; false when it cannot be read.
bool LoadLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return !in.bad();
}

void RemoveFile(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool Exists(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::exists(file, ignored);
}

class PelboRun {
public:
    explicit PelboRun(TPlugInEngine& engine)
        : engine_(engine), listFile_(engine.TempFile("GetPelbo.html")),
          itemFile_(engine.TempFile("GetPelbo.xml")) {}

    void Run() {
        const std::string base = engine_.Settings().BaseURL();
        for (const auto& list : kLists) {
            engine_.Progress().SetPanelCaption(list.Caption);
            if (!engine_.Settings().SetupChecked(list.Key)) {
                continue;
            }
            // Skip leaves only the list it was pressed in.
            engine_.ClearSkip();
            RunList(list, base + std::string(list.Path));
        }
        if (!engine_.StopRequested()) {
            RemoveFile(listFile_);
        }
    }

private:
    void RunList(const PelboListInfo& list, const std::string& url) {
        RemoveFile(listFile_);
        if (engine_.GetHttpFile(url, listFile_) <= 0) {
            engine_.LogPage(url, PageOutcome::Failed);
            return;
        }
        const auto oldFile = engine_.BaseDir() / kPageCopyFolderName / std::string(list.OldFile);
        if (engine_.Settings().ReadSetupValue("CheckEdited_Checked") != "False" &&
            SamePageText(listFile_, oldFile, [this] { engine_.Sleep(60 * 1000); })) {
            engine_.LogPage(url, PageOutcome::Unchanged);
            return;
        }
        engine_.LogPage(url, PageOutcome::Downloaded);
        // The copy stands for every title of the list read: a page or an item document
        // that came cut keeps the list from becoming one, so that the next run reads it.
        listCut_ = !PageEndsWithHtmlClose(listFile_);
        AnalyzeListFile(list.CategoryCode);
        if (!listCut_ && !engine_.SkipRequested() && !engine_.StopRequested()) {
            engine_.KeepPageCopy(listFile_, oldFile);
        }
    }

    void AnalyzeListFile(int categoryCode) {
        if (!Exists(listFile_)) {
            return;
        }
        THTMLParser parser;
        if (!LoadLines(listFile_, parser.Lines)) {
            return;
        }
        parser.Execute();
        PelboListWalk walk;
        walk.BaseURL = engine_.Settings().BaseURL();
        walk.KeepGoing = [this] { return !engine_.StopRequested() && !engine_.SkipRequested(); };
        walk.ProcessMessages = [this] { engine_.ProcessMessages(); };
        walk.OnItem = [&](const std::string& itemUrl, const PelboHeadings& headings) {
            ReadItem(itemUrl, headings, categoryCode);
        };
        AnalyzeList(parser.Items, walk);
        RemoveFile(itemFile_);
    }

    void ReadItem(const std::string& itemUrl, const PelboHeadings& headings, int categoryCode) {
        for (int attempt = 0; attempt < kItemAttempts; ++attempt) {
            RemoveFile(itemFile_);
            std::int64_t bytes = 0;
            try {
                bytes = engine_.GetHttpFile(itemUrl, itemFile_);
            } catch (const std::exception&) {
                bytes = 0;
            }
            engine_.ProcessMessages();
            // An attempt that Skip aborted is no failure to try again.
            if (bytes > 0 || engine_.SkipRequested()) {
                break;
            }
        }
        if (!Exists(itemFile_)) {
            listCut_ = listCut_ || engine_.LastFetchEndedEarly();
            return;
        }
        try {
            AnalyzeItemFile(itemUrl, headings, categoryCode);
        } catch (const std::exception&) {
            engine_.LogError("Analyze Error " + itemUrl);
        }
        // ItemWaitMs of the plug-in's section, 200 ms unless set.
        engine_.WaitBetweenRequests();
    }

    void AnalyzeItemFile(const std::string& itemUrl, const PelboHeadings& headings,
                         int categoryCode) {
        THTMLParser parser;
        bool loaded = false;
        for (int attempt = 0; attempt < kLoadAttempts && !loaded; ++attempt) {
            if (attempt > 0) {
                engine_.Sleep(kLoadRetryMs);
            }
            loaded = LoadLines(itemFile_, parser.Lines);
        }
        PelboItem item;
        bool parsed = false;
        if (loaded) {
            // A document that cannot be read writes no record and no message.
            try {
                parser.Execute();
                if (PelboItemDocumentWhole(parser.Lines, parser.Items)) {
                    item = AnalyzeItemXml(parser.Items, headings, categoryCode, itemUrl);
                    parsed = true;
                } else {
                    listCut_ = true;
                }
            } catch (const std::exception&) {
            }
        }
        engine_.Progress().AddMemoTitle(item.Record.Title);
        if (parsed) {
            for (const auto& tag : item.UnknownTags) {
                engine_.Log("不明タグ[" + tag + "]");
            }
            // A record file that cannot be written is the item's failure, not a silent one.
            engine_.AppendRecords({item.Record});
        }
    }

    TPlugInEngine& engine_;
    std::filesystem::path listFile_;
    std::filesystem::path itemFile_;
    // The list page or one of its item documents came cut.
    bool listCut_ = false;
};

} // namespace

void pelbo::DownloadAll(TPlugInEngine& engine) {
    PelboRun(engine).Run();
}

} // namespace kurofel
