// The bundled sample store for the main program's tests: the store as a real server on a
// free loopback port, and a program folder whose two plug-ins read their pages from it.
#pragma once

#include "tests/support/CatalogueSample.h"
#include "tests/support/TempProgramFolder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace kurofel::test {

// The store started with `program` (kurofel-samplestore) on a port of its choosing,
// answering once the constructor has returned; stopped when the object goes. It sells every
// `step`-th book of the catalogue beside the program: a test that needs some update, not
// every book, runs its plug-ins and its import on a part of the catalogue.
class SampleStoreProcess {
public:
    explicit SampleStoreProcess(const std::string& program, std::size_t step = 1) {
        std::string folder =
            (std::filesystem::temp_directory_path() / "kurofel-catalogue-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder for the catalogue");
        }
        // The store has read its catalogue before it listens, so the copy can go once the
        // constructor ends, however it ends.
        struct RemoveFolder {
            std::string path;
            ~RemoveFolder() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } removeFolder{folder};
        std::string catalogue = folder + "/catalogue.tsv";
        books_ = WriteCatalogueSample(
            std::filesystem::path(program).parent_path() / "catalogue.tsv", catalogue, step);
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        std::string programCopy = program;
        std::string portOption = "--port";
        std::string anyPort = "0";
        std::string catalogueOption = "--catalogue";
        char* argv[] = {programCopy.data(),     portOption.data(), anyPort.data(),
                        catalogueOption.data(), catalogue.data(),  nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        fromStore_ = output[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
        // It names its port once it listens: "listening on 127.0.0.1:<port> - ...".
        const std::string marker = "listening on 127.0.0.1:";
        std::string text;
        char c;
        while (text.find(marker) == std::string::npos || text.back() != ' ') {
            if (::read(fromStore_, &c, 1) != 1) {
                throw std::runtime_error("the sample store ended without listening");
            }
            text += c;
        }
        port_ = std::stoi(text.substr(text.find(marker) + marker.size()));
    }
    ~SampleStoreProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fromStore_);
    }
    SampleStoreProcess(const SampleStoreProcess&) = delete;
    SampleStoreProcess& operator=(const SampleStoreProcess&) = delete;

    int Port() const { return port_; }
    // The number of books the store sells.
    std::size_t Books() const { return books_; }

    // Kurofel.ini pointing both plug-ins at this store without pauses, with every list
    // chosen and no deletion of old books (the catalogue holds some), and the two plug-in
    // programs of `plugInDir` copied into the folder's plug-in/.
    void PrepareProgramFolder(const TempProgramFolder& home,
                              const std::filesystem::path& plugInDir) const {
        const std::string port = std::to_string(port_);
        home.WriteFile("Kurofel.ini",
                       "[TSetup]\r\nDLLBunko_Checked=True\r\nDLLComic_Checked=True\r\n"
                       "DLLBooks_Checked=True\r\nCheckEdited_Checked=True\r\nTimeOut_Text=30\r\n"
                       "DataDelete_Checked=False\r\n"
                       "[Tomoriva]\r\nBaseURL=http://tomo-riva.localhost:" +
                           port + "\r\nPageWaitMs=0\r\n[Pelbo]\r\nBaseURL=http://pelbo.localhost:" +
                           port + "\r\nItemWaitMs=0\r\n");
        const std::filesystem::path target = home / "plug-in";
        std::filesystem::create_directories(target);
        for (const char* name : {"Tomoriva", "Pelbo"}) {
            std::filesystem::copy_file(plugInDir / name, target / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

private:
    int port_ = 0;
    std::size_t books_ = 0;
    pid_t pid_ = -1;
    int fromStore_ = -1;
};

} // namespace kurofel::test
