/*
 * Reads only the first command-line argument, to decide between an automatic run and an option
 * answered on the terminal. AnswerOption tells an option by its leading "-" and writes the usage
 * text or the version to stdout through Answer. An unknown option goes to stderr with its control
 * bytes escaped, so the terminal shows them instead of acting on them. StartsAutomaticRun returns
 * true for any non-empty argument, options included, so an option has to be answered before that
 * test decides anything.
 */
#include "mainwindow/CommandLineOptions.h"

#include "common/ControlBytes.h"
#include "common/ProgramVersion.h"
#include "mainwindow/InstanceStart.h"
#include "platform/ErrorOutput.h"
#include "platform/cp932.h"

#include <cstring>
#include <string>
#include <string_view>

namespace kurofel {

// The exit statuses this text gives for options (0, 1 and 2) are the values AnswerOption returns.
const char* const kUsageText =
    "使い方: Kurofel [/auto]\n"
    "        Kurofel --help | -h | --version\n"
    "\n"
    "書店のプラグインで近刊の本の発売情報を集めて手元のデータベースに入れ、検索や購入予定の\n"
    "印付けをし、お気に入りに合う新刊をメールや予定表で知らせます。\n"
    "\n"
    "  (引数なし)   メインウィンドウを開きます。すでに動いていれば、そのウィンドウを出します。\n"
    "               自動実行 (/auto) の最中なら、それが終わってから開きます。\n"
    "  /auto        何も尋ねずに本の発売情報を更新して通知し、終わります (毎日の自動実行)。\n"
    "               すでに動いていれば、そちらで更新し、それが終わるまで待ちます。\n"
    "               そのウィンドウが質問への回答を待っているときは、10 分でやめます。\n"
    "               そちらが応答しなければ (一時停止など)、30 秒でやめます。\n"
    "               画面 (DISPLAY, WAYLAND_DISPLAY) がなければ画面なしで動きます。\n"
    "  -h, --help   この説明を表示します。\n"
    "  --version    バージョンを表示します。\n"
    "\n"
    "/auto の終了ステータス:\n"
    "  0  更新とすべての通知ができました。\n"
    "  1  更新が完了しませんでした (わけを標準エラー出力と Kurofel.log に書きます)。\n"
    "  3  更新は完了しましたが、通知できなかった本があります (次の更新でもう一度通知します)。\n"
    "  128+n  シグナル n で終わりました (SIGHUP 129, SIGINT 130, SIGKILL 137, SIGTERM 143)。\n"
    "         動かしていたプラグインと sendmail も終わらせます。ただし SIGKILL のときは、\n"
    "         set-uid か set-gid の sendmail は終わらずに送信を続けることがあります。\n"
    "オプションの終了ステータス:\n"
    "  0  表示しました。\n"
    "  1  表示できませんでした (わけを標準エラー出力に書きます)。\n"
    "  2  知らないオプションです。\n"
    "\n"
    "ファイルの場所:\n"
    "  プログラムのファイル (plug-in/ のプラグイン、help/ のヘルプ) は実行ファイルのフォルダー\n"
    "  にあります。設定 (Kurofel.ini)、データ、ログ (Kurofel.log)、バックアップ (backup/)、\n"
    "  カレンダーファイルは、環境変数 KUROFEL_HOME のフォルダー (なければ実行ファイルの\n"
    "  フォルダー) にあります。KUROFEL_HOME の plug-in/ のプラグインも使い、同じ名前のものは\n"
    "  そちらを使います。ウィンドウの位置などは\n"
    "  $XDG_CONFIG_HOME/Dorncrest/Kurofel/registry.ini にあります。\n"
    "  ロックは ~/.local/state/kurofel/run (使えなければ /tmp/kurofel-<uid>) にあります。\n"
    "  どちらも使えなければ、起動しません (終了ステータス 1)。\n";
// The usage text names the limit of a held update in minutes.
static_assert(kHeldUpdateWaitSeconds == 10 * 60);
const char* const kUnknownOptionText = "Kurofel: 知らないオプションです: ";
const char* const kUsageHintText = " (使い方は Kurofel --help で表示します)";
const char* const kNoVersionText = "Kurofel: バージョン情報がありません";
const char* const kOutputFailedText = "Kurofel: 標準出力に書き出せませんでした: ";

namespace {

// An argc of 1 or less, or a null argv[1], gives an empty view, which both public functions read
// as no argument; later arguments are never looked at.
std::string_view FirstArgument(int argc, const char* const* argv) {
    return argc > 1 && argv[1] != nullptr ? std::string_view(argv[1]) : std::string_view();
}

// A terminal takes control characters as commands.
std::string ShownArgument(std::string_view argument) {
    // Each control byte is replaced by its \xHH escape, and every other byte stays as it is.
    return FilterControlBytes(argument, {}, AppendHexEscape);
}

// The answer on stdout; 1 with the reason on stderr when it cannot be written.
int Answer(std::string_view text) {
    // WriteOutputText gives 0 on success and otherwise an errno value, which strerror turns into
    // the reason shown after kOutputFailedText.
    if (const int error = WriteOutputText(text); error != 0) {
        std::string line = kOutputFailedText;
        line += cp932::FromUtf8(std::strerror(error));
        WriteErrorLine(line);
        return 1;
    }
    return 0;
}

} // namespace

bool StartsAutomaticRun(int argc, const char* const* argv) {
    return !FirstArgument(argc, argv).empty();
}

std::optional<int> AnswerOption(int argc, const char* const* argv) {
    const std::string_view argument = FirstArgument(argc, argv);
    // An empty argument does not start with '-', so no argument and "/auto" both give nullopt; a
    // lone "-" is an unknown option and gives 2.
    if (!argument.starts_with('-')) {
        return std::nullopt;
    }
    if (argument == "--help" || argument == "-h") {
        return Answer(kUsageText);
    }
    if (argument == "--version") {
        const std::string version = RunningProgramVersion();
        // An empty string means the running program has no version information: status 1, and
        // nothing goes to stdout.
        if (version.empty()) {
            WriteErrorLine(kNoVersionText);
            return 1;
        }
        return Answer("Kurofel " + version + "\n");
    }
    WriteErrorLine(kUnknownOptionText + cp932::FromUtf8(ShownArgument(argument)) + kUsageHintText);
    return 2;
}

} // namespace kurofel
