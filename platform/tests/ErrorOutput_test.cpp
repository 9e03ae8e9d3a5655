#include "platform/ErrorOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace kurofel {
namespace {

// What is written to stderr while `write` runs.
template <typename Write> std::string CapturedStderr(Write write) {
    std::FILE* capture = std::tmpfile();
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    write();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

TEST(ErrorOutputTest, WritesTheSystemsTextAsUtf8) {
    // The literal holds CP932, as every text of the system does.
    const std::string text = CapturedStderr([] { WriteErrorLine("ファイル: x"); });
    EXPECT_EQ(text, reinterpret_cast<const char*>(u8"ファイル: x\n"));
}

} // namespace
} // namespace kurofel
