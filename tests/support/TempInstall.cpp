#include "tests/support/TempInstall.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kurofel::test {

TempInstall::TempInstall(const std::filesystem::path& program) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kurofel-install-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for the program");
    }
    path_ = pattern;
    program_ = path_ / program.filename();
    // A hard link is the program itself under a second name, which /proc/self/exe reports;
    // across file systems only a copy will do. A copy that fails (a full disk) takes the
    // folder with it: no destructor will.
    std::error_code ec;
    std::filesystem::create_hard_link(program, program_, ec);
    if (ec && !std::filesystem::copy_file(program, program_, ec)) {
        std::filesystem::remove_all(path_, ec);
        throw std::runtime_error("cannot install the program in a temporary folder");
    }
}

TempInstall::~TempInstall() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace kurofel::test
