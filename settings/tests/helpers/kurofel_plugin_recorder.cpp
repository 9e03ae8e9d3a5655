// A stand-in plug-in for the launcher tests: writes its arguments, one a line, and then
// "cwd=" with its current folder to the file that KUROFEL_TEST_RECORD names. The file is
// written under another name and renamed, so a test waiting for it never reads half of it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("KUROFEL_TEST_RECORD");
    if (record == nullptr) {
        return 2;
    }
    std::string text;
    for (int i = 0; i < argc; ++i) {
        text += argv[i];
        text += '\n';
    }
    char folder[4096];
    text += "cwd=";
    text += getcwd(folder, sizeof folder) != nullptr ? folder : "";
    text += '\n';
    const std::string part = std::string(record) + ".part";
    std::ofstream(part, std::ios::binary) << text;
    return std::rename(part.c_str(), record) == 0 ? 0 : 1;
}
