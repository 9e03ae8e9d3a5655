/*
 * Tests of the command-line parser: the defaults when nothing is given, each option read back, and
 * each refused argument, whose message must contain the expected text.
 */
#include "samplestore/SampleStoreOptions.h"

#include "common/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kurofel::samplestore {
namespace {

TEST(SampleStoreOptions, ReadsPortCatalogueAndGeneration) {
    const auto defaults = ParseSampleStoreArguments({});
    EXPECT_EQ(defaults.port, 18080);
    EXPECT_TRUE(defaults.catalogue.empty());
    EXPECT_EQ(defaults.generation, 1);
    EXPECT_FALSE(defaults.showHelp);

    // Port 0 is accepted; main passes it to Bind, which then lets the system choose.
    const auto given = ParseSampleStoreArguments({"--catalogue", "/x/books.tsv", "--port", "0"});
    EXPECT_EQ(given.port, 0);
    EXPECT_EQ(given.catalogue, "/x/books.tsv");
    EXPECT_EQ(ParseSampleStoreArguments({"--generation", "7"}).generation, 7);
    EXPECT_TRUE(ParseSampleStoreArguments({"--help"}).showHelp);
    // --cut may repeat, and the targets are kept in the order given.
    EXPECT_EQ(ParseSampleStoreArguments({"--cut", "/a.asp", "--cut", "/b?isbn=4"}).cutTargets,
              (std::vector<std::string>{"/a.asp", "/b?isbn=4"}));
}

TEST(SampleStoreOptions, RejectsWrongArguments) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--port"}, "--port needs a value"},
        {{"--port", "65536"}, "not a port number"},
        {{"--port", "-1"}, "not a port number"},
        {{"--port", "80x"}, "not a port number"},
        {{"--port", ""}, "not a port number"},
        {{"--catalogue", ""}, "needs a file name"},
        {{"--generation"}, "--generation needs a value"},
        {{"--generation", "0"}, "not an edition number"},
        {{"--generation", "1000000"}, "not an edition number"},
        {{"--cut"}, "--cut needs a value"},
        {{"--cut", "a.asp"}, "not a path beginning with /"},
        {{"--verbose"}, "unknown argument \"--verbose\""},
    };
    // A parse that throws nothing is recorded by ADD_FAILURE with the message it should have
    // given.
    for (const auto& [args, message] : cases) {
        try {
            ParseSampleStoreArguments(args);
            ADD_FAILURE() << message;
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(message));
        }
    }
}

} // namespace
} // namespace kurofel::samplestore
