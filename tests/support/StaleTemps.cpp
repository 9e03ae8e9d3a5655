/*
 * Plants the leftovers that a killed run would leave beside a target file and backdates them. One
 * file is named from TempSiblingPattern, whose ending mkstemp fills in. The other is a user backup
 * whose name only resembles it. Both get times an hour before this process started, so a test can
 * run a writer and ask OnlyOursGone whether just the first was removed.
 */
#include "tests/support/StaleTemps.h"

#include "platform/FileReplace.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel::test {

// Both the access and the modification time become ProcessStartTime minus 3600 s.
// AT_SYMLINK_NOFOLLOW sets a link's own times, not those of what it points to.
void MakeOlderThanProcess(const std::filesystem::path& file) {
    struct timespec times[2] = {ProcessStartTime(), ProcessStartTime()};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    if (::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set the time of " + file.string());
    }
}

bool PlantedLeftovers::OnlyOursGone() const {
    // symlink_status makes a dangling link left at `ours` count as still present.
    return !std::filesystem::exists(std::filesystem::symlink_status(ours)) &&
           std::filesystem::exists(users);
}

PlantedLeftovers PlantLeftovers(const std::filesystem::path& folder, std::string_view target) {
    std::filesystem::create_directories(folder);
    std::string ours = TempSiblingPattern(folder / target);
    const int fd = ::mkstemp(ours.data());
    // mkstemp rewrites the pattern in place, so `ours` then holds the real name. The four bytes
    // make the leftover non-empty.
    if (fd < 0 || ::write(fd, "half", 4) != 4 || ::close(fd) != 0) {
        throw std::runtime_error("cannot plant a leftover in " + folder.string());
    }
    std::string usersName = ".";
    usersName += target;
    usersName += ".backup";
    const std::filesystem::path users = folder / usersName;
    // O_EXCL fails on an existing name, so planting twice in one folder throws.
    const int userFd = ::open(users.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (userFd < 0 || ::close(userFd) != 0) {
        throw std::runtime_error("cannot plant " + users.string());
    }
    // The times are set only after both files are closed, so no later write changes them.
    MakeOlderThanProcess(ours);
    MakeOlderThanProcess(users);
    return {ours, users};
}

} // namespace kurofel::test
