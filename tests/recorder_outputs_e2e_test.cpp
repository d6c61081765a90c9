// SPDX-License-Identifier: MIT
// The recorder's files on short runs: the WAV's format and length against show time, the
// video's and the frame pictures' count and content against snapshots of the same moments,
// the DRO file against the log's register writes, and the delay of automatic keys.
#include "capture_runner.h"

#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/snapshot_files.h"

#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace qx::test {
namespace {

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, &s[at], 4);
    return v;
}
uint16_t le16(const std::string& s, size_t at) {
    uint16_t v;
    std::memcpy(&v, &s[at], 2);
    return v;
}

// The number after `"key":` in a log line, or -1.
double numberAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stod(line.substr(at + key.size() + 3));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The state a snapshot directory holds, as the renderer takes it; each file of it the
// size of what it holds.
VideoState snapshotState(const Capture& c, const std::string& dir) {
    VideoState v;
    EXPECT_EQ(c.read(dir + "/text.bin").size(), sizeof v.text);
    EXPECT_EQ(c.read(dir + "/vga.bin").size(), sizeof v.vga);
    EXPECT_EQ(c.read(dir + "/dac.bin").size(), sizeof v.dac);
    EXPECT_TRUE(readSnapshot((c.dir() / dir).string(), v)) << dir;
    return v;
}

// The registers the OPL2 has: test, timers, control, the operator and channel banks.  The
// chip reset writes the gaps between them too; a DRO player has no use for those.
bool isOplRegister(int r) {
    const auto op = [](int low) { return low <= 0x15 && (low & 7) <= 5; };
    if ((r >= 0x01 && r <= 0x04) || r == 0x08 || r == 0xBD) return true;
    if (r >= 0x20 && r < 0xA0) return op(r & 0x1F);
    if (r >= 0xE0 && r <= 0xFF) return op(r - 0xE0);
    return (r & 0x0F) <= 8 && (r >> 4 == 0xA || r >> 4 == 0xB || r >> 4 == 0xC);
}

constexpr size_t y4mFrameBytes = 6 + 720 * 400 * 3 / 2; // "FRAME\n" and the 4:2:0 planes

TEST(RecorderFiles, WavVideoAndFramesCoverTheShowTimeAndShowWhatTheSnapshotsHold) {
    // A second of the warning screen with its blinking cursor and the first noise flash.
    // Frame 35 is at 500 ms exactly; frame 43, at 614.2857 ms, has the cursor blinked off.
    Capture c;
    ASSERT_EQ(c.run("--keys }@100 --until 1000 --wav show.wav --video show.y4m --frames frames"
                    " --snapshot 500:at500 --snapshot 614.2858:at614"),
              0)
        << c.err();

    // WAV: 16-bit stereo PCM at 49,716 Hz, one sample frame per 1/49,716 s of show time.
    const std::string wav = c.read("show.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);          // PCM
    EXPECT_EQ(le16(wav, 22), 2);          // stereo
    EXPECT_EQ(le32(wav, 24), 49716u);     // sample rate
    EXPECT_EQ(le32(wav, 28), 49716u * 4); // byte rate
    EXPECT_EQ(le16(wav, 32), 4);          // block align
    EXPECT_EQ(le16(wav, 34), 16);         // bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 49716u * 4); // one second
    EXPECT_EQ(wav.size(), 44u + 49716 * 4);

    // Video: frames 0..70 of the second, each 720x400 at 70 per second and 20:27.
    const std::string header = "YUV4MPEG2 W720 H400 F70:1 Ip A20:27 C420jpeg XYSCSS=420JPEG\n";
    const std::string video = c.read("show.y4m");
    ASSERT_EQ(video.substr(0, header.size()), header);
    ASSERT_EQ(video.size(), header.size() + 71 * y4mFrameBytes);

    // Frame pictures: the same 71, numbered from 0.
    size_t pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(c.dir() / "frames")) {
        (void)e;
        ++pictures;
    }
    EXPECT_EQ(pictures, 71u);
    EXPECT_TRUE(std::filesystem::exists(c.dir() / "frames/000070.png"));

    for (auto [frame, snapshot] : {std::pair<int, const char*>{35, "at500"}, {43, "at614"}}) {
        SCOPED_TRACE(snapshot);
        // In text mode a frame picture is the window's picture, byte for byte.
        char name[32];
        std::snprintf(name, sizeof name, "frames/%06d.png", frame);
        RgbImage framePicture, screenPicture;
        PixelAspect frameAspect, screenAspect;
        ASSERT_TRUE(readPng((c.dir() / name).string(), framePicture, &frameAspect));
        ASSERT_TRUE(
            readPng((c.dir() / snapshot / "screen.png").string(), screenPicture, &screenAspect));
        EXPECT_EQ(framePicture.rgb, screenPicture.rgb);
        // Both carry the pixel aspect that shows 720x400 at 4:3.
        EXPECT_EQ(frameAspect.x, 20);
        EXPECT_EQ(frameAspect.y, 27);
        EXPECT_EQ(screenAspect.x, 20);
        EXPECT_EQ(screenAspect.y, 27);

        // The frame written by today's writer for the same state: the same pixels.
        const VideoState state = snapshotState(c, snapshot);
        const RgbImage image = renderVideoFrame(state, blinkPhaseAt(vgaFrameNs(frame)));
        EXPECT_EQ(framePicture.rgb, image.rgb);

        // The video frame is the renderer's picture of the snapshot's state at that frame's
        // blink phase, encoded as any other frame.
        const std::filesystem::path one = c.dir() / "one.y4m";
        Y4mWriter w;
        ASSERT_TRUE(w.open(one.string()));
        ASSERT_TRUE(w.writeFrame(image));
        ASSERT_TRUE(w.close());
        const std::string encoded = c.read("one.y4m");
        ASSERT_EQ(encoded.size(), header.size() + y4mFrameBytes);
        EXPECT_TRUE(video.compare(header.size() + size_t(frame) * y4mFrameBytes, y4mFrameBytes,
                                  encoded, header.size(), y4mFrameBytes) == 0)
            << "frame " << frame;
    }
    // The cursor blinks between the two frames, so they differ.
    EXPECT_NE(c.read("at500/screen.png"), c.read("at614/screen.png"));
    // Repeated frames are links to (or copies of) the file of the frame they repeat.
    EXPECT_EQ(c.read("frames/000001.png"), c.read("frames/000000.png"));
}

TEST(RecorderFiles, DroHoldsTheLogsWritesToTheChipsRegistersAtTheirTimes) {
    // Into the music: the chip is detected, the song starts and plays for two seconds.
    Capture c;
    ASSERT_EQ(c.run("--auto-keys --until 57300 --log log.jsonl --dro show.dro --wav show.wav"), 0)
        << c.err();
    struct Write {
        int ms;
        int reg, val;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> logged;
    double musicStart = -1;
    for (const std::string& l : lines(c.read("log.jsonl"))) {
        if (l.find("\"name\":\"musicStart\"") != std::string::npos)
            musicStart = numberAfter(l, "t");
        if (l.find("\"ev\":\"opl\"") == std::string::npos) continue;
        if (!isOplRegister(int(numberAfter(l, "reg")))) continue;
        logged.push_back(
            {int(numberAfter(l, "t")), int(numberAfter(l, "reg")), int(numberAfter(l, "val"))});
    }
    ASSERT_GT(musicStart, 0);
    ASSERT_GT(logged.size(), 500u);

    // DOSBox Raw OPL 2.0: signature, version, pairs, milliseconds, OPL2, interleaved,
    // uncompressed, the two delay codes and the register code map.
    const std::string dro = c.read("show.dro");
    ASSERT_GE(dro.size(), 26u);
    EXPECT_EQ(dro.substr(0, 8), "DBRAWOPL");
    EXPECT_EQ(le16(dro, 8), 2);
    EXPECT_EQ(le16(dro, 10), 0);
    const uint32_t pairs = le32(dro, 12);
    EXPECT_EQ(le32(dro, 16), 57300u);
    EXPECT_EQ(dro[20], 0); // OPL2
    EXPECT_EQ(dro[21], 0);
    EXPECT_EQ(dro[22], 0);
    const uint8_t shortDelay = uint8_t(dro[23]), longDelay = uint8_t(dro[24]);
    const size_t mapSize = uint8_t(dro[25]);
    ASSERT_EQ(dro.size(), 26 + mapSize + pairs * 2);
    EXPECT_NE(shortDelay, longDelay);

    std::vector<Write> stored;
    int ms = 0;
    for (size_t i = 26 + mapSize; i < dro.size(); i += 2) {
        const uint8_t code = uint8_t(dro[i]), value = uint8_t(dro[i + 1]);
        if (code == shortDelay) {
            ms += value + 1;
        } else if (code == longDelay) {
            ms += (value + 1) * 256;
        } else {
            ASSERT_LT(code, mapSize) << "a register code outside the map, or the second chip";
            stored.push_back({ms, uint8_t(dro[26 + code]), value});
        }
    }
    EXPECT_EQ(ms, 57300); // the delays add up to the run's length
    ASSERT_EQ(stored.size(), logged.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        ASSERT_EQ(stored[i], logged[i]) << "write " << i << " at " << logged[i].ms << " ms";
    }

    // The sound of the same run: silent but for the clicks before the music, FM after it.
    const std::string wav = c.read("show.wav");
    // 57,300 ms hold 2,848,726.8 sample frames: the file ends at the nearest whole one.
    ASSERT_EQ(wav.size(), 44u + (57300u * 49716 + 500) / 1000 * 4);
    size_t loud = 0;
    for (size_t i = size_t(musicStart * 49.716) + 1; 44 + i * 4 + 4 <= wav.size(); ++i) {
        loud += le32(wav, 44 + i * 4) != 0;
    }
    EXPECT_GT(loud, 49716u); // more than a second's worth of the song
}

TEST(RecorderFiles, AutoDelayPressesEachAutomaticKeyThatLongAfterItsWaitBegan) {
    double pictureWaitWithoutDelay = -1;
    for (int delay : {0, 250, 1500}) {
        SCOPED_TRACE(testing::Message() << "--auto-delay " << delay);
        Capture c;
        ASSERT_EQ(c.run("--auto-keys --auto-delay " + std::to_string(delay) +
                        " --until 90000 --log log.jsonl"),
                  0)
            << c.err();
        std::vector<double> waits, keys;
        for (const std::string& l : lines(c.read("log.jsonl"))) {
            if (l.find("\"ev\":\"keywait\"") != std::string::npos)
                waits.push_back(numberAfter(l, "t"));
            if (l.find("\"ev\":\"key\"") != std::string::npos) keys.push_back(numberAfter(l, "t"));
        }
        // The gate, the end of the picture and the story page.
        ASSERT_EQ(waits.size(), 3u);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(waits[0], 0.0);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(keys[i] - waits[i], delay, 0.0005) << "wait " << i;
        // Each delay moves everything after it: the picture's wait comes at its place in a
        // run without delay, plus the gate's delay.
        if (delay == 0) pictureWaitWithoutDelay = waits[1];
        EXPECT_NEAR(waits[1], pictureWaitWithoutDelay + delay, 0.0005);
        // The story's page waits after its pause of 300 units.
        EXPECT_NEAR(waits[2] - keys[1], 300 * 54.9254 / 55, 0.0005);
    }
}

} // namespace
} // namespace qx::test
