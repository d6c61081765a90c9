// SPDX-License-Identifier: MIT
// Loading and starting a module: every status of playModuleFile and startModule, and that
// memory and files are given back on every path.
#include "music_builder.h"
#include "music_rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::MusicRig;
using test::note;

// Runs playModuleFile and startModule against an emulated machine and compares the returned
// status, the player's state, the chip writes and the free heap with what each path must leave.
// The fixture gives each test its own data folder and a fresh MusicRig, and module files are
// written there before they are played by name. Heap size is taken just before a load and compared
// again after the stop or the failed start, so a block that stays reserved shows as a difference.
// Tests that expect music call installMusicTimer first, because without it a start is refused.
struct Start : ::testing::Test {
    fs::path dir;
    std::unique_ptr<MusicRig> rig;

    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("qx-music-start-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        setDataDirectory(dir.string());
        rig = std::make_unique<MusicRig>();
    }
    void TearDown() override {
        // The machine goes while its data folder is still set and present; the files are removed
        // last.
        rig.reset();
        setDataDirectory("");
        fs::remove_all(dir);
    }

    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test opens it.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

std::vector<uint8_t> song() {
    ModuleBuilder b;
    b.pattern(0, {{0, {note(0, 1, 4)}}});
    return b.build();
}

TEST_F(Start, TheShowsCallPlaysTheWholeFile) {
    const auto bytes = song();
    writeFile("qx-ends.snd", bytes);
    installMusicTimer();
    // Measured after the timer is installed, so the difference below comes from the load alone.
    const uint32_t free = largestFreeBlock();
    ASSERT_EQ(playModuleFile("qx-ends.snd", 0, 0), MusicStatus::plays);
    EXPECT_TRUE(radPlayer.musicPlaying);
    EXPECT_TRUE(radPlayer.imageOwned);
    // Offset 0 with size 0 means from the start to the end of the file, so the image must have the
    // file's full length.
    EXPECT_EQ(radPlayer.imageSize, bytes.size());
    EXPECT_EQ(radModule.moduleImage, radPlayer.ownedImage);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), radPlayer.ownedImage));
    EXPECT_LT(largestFreeBlock(), free);
    stopMusic();
    EXPECT_EQ(largestFreeBlock(), free) << "stopMusic gives the image back";
}

TEST_F(Start, StatusesAndTheStateEachLeaves) {
    auto good = song();
    auto notRad = good;
    // One changed byte per copy: byte 3 makes the start fail as notRad, byte 16 as badVersion,
    // while the rest stays a good module.
    notRad[3] = '!';
    auto badVersion = good;
    badVersion[16] = 0x11;
    std::vector<uint8_t> big = good;
    // 70000 bytes is longer than the 65528 that one load takes, so the cap applies. The good
    // module stands unchanged at the front and the padding behind it must not keep it from
    // playing.
    big.resize(70000, 0xEE);
    writeFile("good.snd", good);
    writeFile("notrad.snd", notRad);
    writeFile("version.snd", badVersion);
    writeFile("big.snd", big);

    struct Case {
        const char* name;
        std::string file;
        int32_t offset, size;
        MusicStatus expected;
        bool chip = true;
        uint32_t heapLeft = 0; // 0: the whole heap is free
    };
    // With the offset at goodSize no byte is left to read; with offset 10 and size goodSize the
    // stretch ends 10 bytes past the end. Both must give fileError.
    const int32_t goodSize = int32_t(good.size());
    const Case cases[] = {
        {"missing file", "none.snd", 0, 0, MusicStatus::cannotOpen},
        {"size 0 at the end of the file", "good.snd", goodSize, 0, MusicStatus::fileError},
        {"size past the end", "good.snd", 10, goodSize, MusicStatus::fileError},
        {"not enough memory", "good.snd", 0, 0, MusicStatus::noMemory, true, 64},
        {"no chip", "good.snd", 0, 0, MusicStatus::noChip, false},
        {"not RAD", "notrad.snd", 0, 0, MusicStatus::notRad},
        {"version", "version.snd", 0, 0, MusicStatus::badVersion},
        {"size 0 reads at most 65528 bytes", "big.snd", 0, 0, MusicStatus::plays},
        {"a stretch of a larger file", "big.snd", 0, goodSize, MusicStatus::plays},
    };
    for (const Case& c : cases) {
        rig.reset(); // the old machine goes before the new one comes
        rig = std::make_unique<MusicRig>(c.chip);
        installMusicTimer();
        uint8_t* filler = nullptr;
        uint32_t fillerSize = 0;
        if (c.heapLeft != 0) {
            // Takes all but heapLeft bytes of the largest block, so that the load finds too little
            // room for the module.
            fillerSize = largestFreeBlock() - c.heapLeft;
            filler = allocateBlock(fillerSize);
        }
        // Taken with the filler in place, so the same comparison holds for the rows with and
        // without one.
        const uint32_t free = largestFreeBlock();
        // Drops what the set-up wrote, so that the count below covers only this call and its stop.
        rig->writes.clear();
        EXPECT_EQ(playModuleFile(c.file, c.offset, c.size), c.expected) << c.name;
        EXPECT_EQ(ioStatus(), 0) << c.name;
        if (c.expected == MusicStatus::plays) {
            // Size 0 gives maxModuleSize here only because the one such row that plays uses the
            // file longer than the cap.
            EXPECT_EQ(radPlayer.imageSize, c.size == 0 ? maxModuleSize : uint32_t(c.size))
                << c.name;
            stopMusic();
        } else {
            EXPECT_FALSE(radPlayer.musicPlaying) << c.name;
            EXPECT_FALSE(radPlayer.imageOwned) << c.name;
        }
        EXPECT_EQ(largestFreeBlock(), free) << c.name << ": no memory stays reserved";
        // Every path that passed the timer check stopped the music: the chip was reset.
        ASSERT_GE(rig->writes.size(), c.chip ? 214u : 0u) << c.name;
        // These two rows fail after the chip has been set up, so the three set-up writes come
        // last. Stepping back three from the end is valid because at least 214 writes were
        // asserted above.
        if (c.expected == MusicStatus::notRad || c.expected == MusicStatus::badVersion) {
            const std::vector<test::RegWrite> setup = {{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};
            EXPECT_TRUE(std::equal(setup.begin(), setup.end(), rig->writes.end() - 3)) << c.name;
        }
        freeBlock(filler, fillerSize);
    }
}

TEST_F(Start, BeforeTheTimerIsInstalledNothingHappens) {
    writeFile("good.snd", song());
    const uint32_t free = largestFreeBlock();
    EXPECT_EQ(playModuleFile("good.snd", 0, 0), MusicStatus::timerNotInstalled);
    EXPECT_TRUE(rig->writes.empty()) << "not even a stop";
    EXPECT_EQ(largestFreeBlock(), free);
    // With the chip detected, only the absent timer is left as a reason to refuse, and startModule
    // must report it when called directly too.
    detectOpl();
    const auto image = song();
    EXPECT_EQ(startModule(image.data(), uint32_t(image.size())), MusicStatus::timerNotInstalled);
}

TEST_F(Start, ASecondCallStopsTheFirstModuleAndReleasesItsMemory) {
    writeFile("a.snd", song());
    writeFile("b.snd", song());
    installMusicTimer();
    const uint32_t free = largestFreeBlock();
    ASSERT_EQ(playModuleFile("a.snd", 0, 0), MusicStatus::plays);
    uint8_t* first = radPlayer.ownedImage;
    rig->tick(2);
    ASSERT_EQ(playModuleFile("b.snd", 0, 0), MusicStatus::plays);
    // The same address can come back only if the old image is released before the new one is
    // allocated.
    EXPECT_EQ(radPlayer.ownedImage, first) << "the first block was free again for the second";
    EXPECT_EQ(radPlayer.currentLine, 0);
    // A load that fails at opening has already stopped the running module, so its memory is back
    // and nothing plays.
    ASSERT_EQ(playModuleFile("missing.snd", 0, 0), MusicStatus::cannotOpen);
    EXPECT_EQ(largestFreeBlock(), free);
    EXPECT_FALSE(radPlayer.musicPlaying);
}

} // namespace
} // namespace qx
