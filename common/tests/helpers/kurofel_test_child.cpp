// A small program the process tests start. Its arguments are steps done in order:
//   pwd FILE         writes its current folder to FILE
//   write FILE TEXT  writes TEXT to FILE
//   wait-for FILE    waits until FILE exists (gives up with exit code 99 after a minute)
//   tempdir FILE     writes GetTempDir() to FILE, then "kept" or "lost" on a second line:
//                    whether the folder survived a forked child of this process ending
//   exit N           ends with exit code N
//   kill             ends through SIGTERM
// Without an exit step it ends with 0.
#include "common/Folders.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Written under another name and renamed, so that a test waiting for the file never
// reads it half-written.
void WriteText(const char* file, const std::string& text) {
    const std::string part = std::string(file) + ".part";
    std::ofstream(part, std::ios::binary) << text;
    std::rename(part.c_str(), file);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "pwd" && i + 1 < argc) {
            char folder[4096];
            WriteText(argv[++i], getcwd(folder, sizeof folder) != nullptr ? folder : "");
        } else if (step == "write" && i + 2 < argc) {
            WriteText(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (step == "wait-for" && i + 1 < argc) {
            const std::string file = argv[++i];
            for (int round = 0; !Exists(file); ++round) {
                if (round == 6000) {
                    return 99;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else if (step == "tempdir" && i + 1 < argc) {
            const std::string folder = kurofel::GetTempDir();
            const pid_t pid = fork();
            if (pid == 0) {
                std::exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            WriteText(argv[++i], folder + "\n" + (Exists(folder) ? "kept" : "lost"));
        } else if (step == "kill") {
            std::raise(SIGTERM);
        } else if (step == "exit" && i + 1 < argc) {
            return std::atoi(argv[++i]);
        } else {
            return 98;
        }
    }
    return 0;
}
