/*
 * Starts the sample store as a child process on a catalogue cut down to every step-th book, learns
 * from its output the port it bound, and turns that port into Kurofel.ini sections and a ready
 * program folder. The catalogue copy lives in a temporary folder only while the constructor runs.
 * The child is sent SIGTERM to stop it when store_ goes.
 */
#include "tests/support/SampleStoreProcess.h"

#include "tests/support/CatalogueSample.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace kurofel::test {

SampleStoreProcess::SampleStoreProcess(const std::string& program, std::size_t step,
                                       const std::vector<std::string>& options) {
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
    const std::string catalogue = folder + "/catalogue.tsv";
    // The count that WriteCatalogueSample returns becomes Books(). The full catalogue is read from
    // the folder of the program itself.
    books_ = WriteCatalogueSample(std::filesystem::path(program).parent_path() / "catalogue.tsv",
                                  catalogue, step);

    // Port 0 leaves the choice of port to the store, so the real port is known only from its
    // output below. Its output is piped so that ReadLine can read it, and its errors are
    // discarded.
    std::vector<std::string> argv = {program, "--port", "0", "--catalogue", catalogue};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildOptions streams;
    streams.output = ChildStream::Pipe;
    streams.errors = ChildStream::Discard;
    streams.stopSignal = SIGTERM;
    store_ = std::make_unique<ChildProcess>(argv, streams);
    // It names its port once it listens: "listening on 127.0.0.1:<port> - ...".
    const std::string marker = "listening on 127.0.0.1:";
    std::string line = store_->ReadLine();
    // Lines before the marker are skipped. An empty line is taken to mean the store has ended,
    // since waiting on would never bring the marker.
    while (!line.starts_with(marker)) {
        if (line.empty()) {
            throw std::runtime_error("the sample store ended without listening");
        }
        line = store_->ReadLine();
    }
    // std::stoi reads the leading digits and stops at the first non-digit, so "40123 - ..." after
    // the marker gives 40123.
    port_ = std::stoi(line.substr(marker.size()));
}

SampleStoreProcess::~SampleStoreProcess() = default;

std::string SampleStoreProcess::PlugInSections() const {
    const std::string port = std::to_string(port_);
    return "[Tomoriva]\r\nBaseURL=http://tomo-riva.localhost:" + port +
           "\r\nPageWaitMs=0\r\n[Pelbo]\r\nBaseURL=http://pelbo.localhost:" + port +
           "\r\nItemWaitMs=0\r\n";
}

void SampleStoreProcess::PrepareProgramFolder(const TempProgramFolder& home,
                                              const std::filesystem::path& plugInDir) const {
    home.WriteFile("Kurofel.ini",
                   "[TSetup]\r\nDLLBunko_Checked=True\r\nDLLComic_Checked=True\r\n"
                   "DLLBooks_Checked=True\r\nCheckEdited_Checked=True\r\nTimeOut_Text=30\r\n"
                   "DataDelete_Checked=False\r\n" +
                       PlugInSections());
    const std::filesystem::path target = home / "plug-in";
    std::filesystem::create_directories(target);
    // overwrite_existing lets a folder be prepared again over an earlier copy, instead of
    // copy_file throwing.
    for (const char* name : {"Tomoriva", "Pelbo"}) {
        std::filesystem::copy_file(plugInDir / name, target / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace kurofel::test
