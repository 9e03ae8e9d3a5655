// What a killed earlier run leaves beside the files the program writes, for the tests that
// show each writer clears its folder of its own leftovers and of nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kurofel::test {

// Sets a file's times an hour before this process started.
void MakeOlderThanProcess(const std::filesystem::path& file);

struct PlantedLeftovers {
    // A temporary file of ours beside the target, as a write killed before its rename leaves it.
    std::filesystem::path ours;
    // A user's file beside the target whose name looks like one: ".<target>.backup".
    std::filesystem::path users;

    // Whether our leftover is gone and the user's file is still there.
    bool OnlyOursGone() const;
};

// Plants both beside `folder`/`target`, each last written before this process started.
PlantedLeftovers PlantLeftovers(const std::filesystem::path& folder, std::string_view target);

} // namespace kurofel::test
