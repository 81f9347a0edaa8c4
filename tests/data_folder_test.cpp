// Where the show finds datas/: the current folder, beside the program, then the installed
// share folder, in that order.
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct DataTree : ::testing::Test {
    void SetUp() override {
        root = fs::temp_directory_path() / ("zavudoze_data_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(here);
        fs::create_directories(bin);
    }
    void TearDown() override { fs::remove_all(root); }
    void addDatas(const fs::path& folder) { fs::create_directories(folder / "datas"); }
    fs::path root;
    fs::path here =
        fs::temp_directory_path() / ("zavudoze_data_" + std::to_string(::getpid())) / "work";
    fs::path bin =
        fs::temp_directory_path() / ("zavudoze_data_" + std::to_string(::getpid())) / "bin";
    fs::path share = fs::temp_directory_path() / ("zavudoze_data_" + std::to_string(::getpid())) /
                     "share" / "zavudoze";
};

} // namespace

TEST_F(DataTree, NoneFoundIsEmpty) {
    EXPECT_TRUE(findDataRoot(here, bin).empty());
    // A file called datas is not the folder.
    std::ofstream(here / "datas") << "x";
    EXPECT_TRUE(findDataRoot(here, bin).empty());
    EXPECT_TRUE(findDataRoot(here, fs::path()).empty());
}

TEST_F(DataTree, TheInstalledShareFolderComesLast) {
    addDatas(share);
    EXPECT_EQ(findDataRoot(here, bin), share);
    addDatas(bin);
    EXPECT_EQ(findDataRoot(here, bin), bin);
    addDatas(here);
    EXPECT_EQ(findDataRoot(here, bin), here);
}

TEST(DataPath, OnlyTheShowsOwnNamesAreLookedUp) {
    // The tests run in the build folder, where datas/ is: names stay as they are.
    EXPECT_EQ(dataPath("datas/pool.3ds"), "datas/pool.3ds");
    EXPECT_EQ(dataPath("frames/datas/x"), "frames/datas/x");
    EXPECT_EQ(dataPath("/abs/datas/x"), "/abs/datas/x");
}
