// The bundled sample store as a real server for the tests: started on a loopback port of
// its own choosing (no other process can take the port between a pick and the start), and a
// program folder whose two plug-ins read their pages from it.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kurofel::test {

// The store started with `program` (kurofel-samplestore), answering once the constructor
// has returned and stopped when the object goes. It sells every `step`-th book of the
// catalogue beside the program: a test that needs some update, not every book, runs its
// plug-ins and its import on a part of the catalogue. `options` are further options of its
// command line (--generation, --cut).
class SampleStoreProcess {
public:
    explicit SampleStoreProcess(const std::string& program, std::size_t step = 1,
                                const std::vector<std::string>& options = {});
    ~SampleStoreProcess();
    SampleStoreProcess(const SampleStoreProcess&) = delete;
    SampleStoreProcess& operator=(const SampleStoreProcess&) = delete;

    int Port() const { return port_; }
    // The number of books the store sells.
    std::size_t Books() const { return books_; }

    // The sections of Kurofel.ini that point both plug-ins at this store without pauses.
    std::string PlugInSections() const;

    // Kurofel.ini pointing both plug-ins at this store, with every list chosen and no
    // deletion of old books (the catalogue holds some), and the two plug-in programs of
    // `plugInDir` copied into the folder's plug-in/.
    void PrepareProgramFolder(const TempProgramFolder& home,
                              const std::filesystem::path& plugInDir) const;

private:
    std::unique_ptr<ChildProcess> store_;
    int port_ = 0;
    std::size_t books_ = 0;
};

} // namespace kurofel::test
