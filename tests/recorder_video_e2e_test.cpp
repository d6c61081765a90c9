// SPDX-License-Identifier: MIT
// Encoded video on short runs: what ffprobe finds in each container, the first pictures
// decoded against the renderer's, the lossless file's sound against the WAV; the recorder's
// failures to write; the progress line in a terminal and not in a file.
#include "capture_runner.h"

#include "platform/record/video_recorder.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"
#include "platform/render/snapshot_files.h"
#include "tools/qx-capture/capture.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace qx::test {
namespace {

bool haveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// ffprobe's value of `entry` for the first stream of `kind` (v or a), or of the format.
std::string probe(const Capture& c, const std::string& file, const std::string& what) {
    const std::string format =
        what.find("-of ") == std::string::npos ? " -of default=noprint_wrappers=1:nokey=1 '" : " '";
    const std::string cmd = "cd '" + c.dir().string() + "' && ffprobe -v error " + what + format +
                            file + "' > probe.txt";
    if (std::system(cmd.c_str()) != 0) return "?";
    std::string s = c.read("probe.txt");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Decodes the first `frames` pictures as rgb24 or yuv420p.
std::string decodeFrames(const Capture& c, const std::string& file, int frames,
                         const char* pixels) {
    const std::string cmd = "cd '" + c.dir().string() + "' && ffmpeg -v error -y -i '" + file +
                            "' -frames:v " + std::to_string(frames) + " -f rawvideo -pix_fmt " +
                            pixels + " decoded.raw";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return c.read("decoded.raw");
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

VideoState snapshotState(const Capture& c, const std::string& dir) {
    VideoState v;
    EXPECT_TRUE(readSnapshot((c.dir() / dir).string(), v)) << dir;
    return v;
}

class EncodedVideo : public testing::Test {
protected:
    void SetUp() override {
        if (!containerAvailable(VideoContainer::mp4)) GTEST_SKIP() << "built without FFmpeg";
        if (!haveTool("ffprobe") || !haveTool("ffmpeg")) GTEST_SKIP() << "no ffprobe/ffmpeg";
    }
};

TEST_F(EncodedVideo, EachContainerHoldsOneVideoAndOneAudioStreamAsLongAsTheShowTime) {
    struct Case {
        const char* file;
        const char* options;
        const char* video;
        const char* audio;
        int width, height, fps;
        const char* aspect;
        double minPsnr; // 99: exact
    };
    // The lossy codecs' first pictures: the text screen's sharp edges cost them most.
    const Case cases[] = {
        {"a.mp4", "", "h264", "aac", 720, 400, 70, "20:27", 30},
        {"a.mkv", "", "ffv1", "flac", 720, 400, 70, "20:27", 99},
        {"a.webm", "", "vp9", "opus", 720, 400, 70, "533:720", 30},
        {"b.mkv", "--fps 30", "ffv1", "flac", 720, 400, 30, "20:27", 99},
        {"b.webm", "--fps 60 --quality 2M", "vp9", "opus", 720, 400, 60, "533:720", 25},
        {"c.mp4", "--size 960x720 --fps 30 --quality crf:23", "h264", "aac", 960, 720, 30, "1:1",
         30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.options);
        Capture c;
        ASSERT_EQ(
            c.run(std::string("--auto-keys --until 1000 --snapshot 0:s0 --wav show.wav --video ") +
                  k.file + " " + k.options),
            0)
            << c.err();
        EXPECT_EQ(probe(c, k.file, "-show_entries stream=codec_type"), "video\naudio");
        EXPECT_EQ(probe(c, k.file, "-select_streams v -show_entries stream=codec_name"), k.video);
        EXPECT_EQ(probe(c, k.file, "-select_streams a -show_entries stream=codec_name"), k.audio);
        EXPECT_EQ(probe(c, k.file, "-select_streams v -show_entries stream=width,height"),
                  std::to_string(k.width) + "\n" + std::to_string(k.height));
        EXPECT_EQ(probe(c, k.file, "-select_streams v -show_entries stream=sample_aspect_ratio"),
                  k.aspect);
        // A constant rate, or timestamps on the show's 70 Hz frames (mp4 keeps the 1/70
        // time base; Matroska and WebM count milliseconds).
        const std::string rate =
            probe(c, k.file, "-select_streams v -show_entries stream=r_frame_rate");
        if (k.fps != 70 || std::string(k.file).ends_with(".mp4")) {
            EXPECT_EQ(rate, std::to_string(k.fps) + "/1");
        }
        // The video and the sound each last the show's second, within one frame: the video
        // until its last frame's end, the sound until its last packet's.
        for (const char* stream : {"v", "a"}) {
            const std::string packets =
                probe(c, k.file,
                      std::string("-select_streams ") + stream +
                          " -show_entries packet=pts_time,duration_time -of csv=p=0");
            // WebM moves every stream by the Opus encoder's start delay: the video's length
            // counts from its first frame.
            double end = 0, first = 1e9;
            std::istringstream in(packets);
            for (std::string line; std::getline(in, line);) {
                const size_t comma = line.find(',');
                if (comma == std::string::npos || comma == 0) continue; // side data lines
                const double pts = std::stod(line);
                first = std::min(first, pts);
                const std::string duration = line.substr(comma + 1);
                end = std::max(end, *stream == 'v' || duration.rfind("N/A", 0) == 0
                                        ? pts + 1.0 / k.fps
                                        : pts + std::stod(duration));
            }
            if (*stream == 'v') end -= first;
            EXPECT_NEAR(end, 1.0, 1.0 / k.fps + 0.001) << stream;
        }
        // The first picture as the renderer draws the snapshot's state: the lossless file
        // holds its RGB exactly; the lossy ones hold its 4:2:0 YUV (as the YUV4MPEG2 stream
        // has it) within the stated PSNR.
        const bool exact = k.minPsnr >= 99;
        const std::string decoded = decodeFrames(c, k.file, 1, exact ? "rgb24" : "yuv420p");
        RgbImage native = renderScreen(snapshotState(c, "s0"), blinkPhaseAt(0));
        RgbImage want;
        if (k.width == 720) {
            want = native;
        } else {
            // The sharp scaling of the window, to square pixels.
            want.width = k.width;
            want.height = k.height;
            want.rgb.resize(size_t(k.width) * k.height * 3);
            SharpScaler s;
            s.setup(native.width, native.height, k.width, k.height);
            s.scaleRows(native.rgb.data(), 0, k.height,
                        [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
                            uint8_t* p = &want.rgb[(size_t(y) * size_t(k.width) + size_t(x)) * 3];
                            p[0] = r;
                            p[1] = g;
                            p[2] = b;
                        });
        }
        if (exact) {
            ASSERT_EQ(decoded.size(), want.rgb.size());
            EXPECT_TRUE(std::memcmp(decoded.data(), want.rgb.data(), want.rgb.size()) == 0);
        } else {
            Yuv420Converter yuv;
            const std::vector<uint8_t>& planes = yuv.convert(want);
            ASSERT_EQ(decoded.size(), planes.size());
            EXPECT_GE(psnr(reinterpret_cast<const uint8_t*>(decoded.data()), planes.data(),
                           planes.size()),
                      k.minPsnr);
        }
    }
}

TEST_F(EncodedVideo, LosslessFilesSoundIsTheWavsSamplesAndFramesFollowThePicture) {
    // Into the music, where the sound is loud and the screen changes often.
    Capture c;
    ASSERT_EQ(c.run("--auto-keys --until 58000 --wav show.wav --video show.mkv"), 0) << c.err();
    ASSERT_EQ(std::system(("cd '" + c.dir().string() +
                           "' && ffmpeg -v error -i show.mkv -map 0:a -f s16le sound.pcm")
                              .c_str()),
              0);
    const std::string wav = c.read("show.wav"), pcm = c.read("sound.pcm");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(pcm.size(), wav.size() - 44);
    EXPECT_TRUE(pcm == wav.substr(44)) << "the decoded sound differs from the WAV";
    // Repeated frames are not stored: far fewer frames than 70 a second.
    const std::string count = probe(
        c, "show.mkv", "-select_streams v -count_packets -show_entries stream=nb_read_packets");
    EXPECT_LT(std::stoi(count), 58 * 70 / 2);
    EXPECT_GT(std::stoi(count), 10);
}

TEST(RecorderFrames, SizeAndRateApplyToTheYuvStreamAndTheSizeToThePngFrames) {
    Capture c;
    ASSERT_EQ(c.run("--auto-keys --until 1000 --fps 30 --size 960x720 --video a.y4m --frames fr"),
              0)
        << c.err();
    const std::string header = "YUV4MPEG2 W960 H720 F30:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n";
    const std::string video = c.read("a.y4m");
    ASSERT_EQ(video.substr(0, header.size()), header);
    // 0 to 1 s at 30 a second, both ends included.
    EXPECT_EQ(video.size(), header.size() + 31 * (6 + 960 * 720 * 3 / 2));
    // The PNG frames stay at the show's 70 a second, at the asked size, square pixels.
    RgbImage last;
    PixelAspect aspect;
    ASSERT_TRUE(readPng((c.dir() / "fr/000070.png").string(), last, &aspect));
    EXPECT_FALSE(std::filesystem::exists(c.dir() / "fr/000071.png"));
    EXPECT_EQ(last.width, 960);
    EXPECT_EQ(last.height, 720);
    EXPECT_EQ(aspect.x, 1);
    EXPECT_EQ(aspect.y, 1);
}

TEST(RecorderErrors, AnOutputThatCannotBeWrittenNamesTheFileAndExits74) {
    struct Case {
        const char* option;
        const char* path;
        const char* shown; // what the message must name
    };
    const Case cases[] = {
        {"--log", "/dev/full", "/dev/full"},
        {"--wav", "/dev/full", "/dev/full"},
        {"--dro", "/dev/full", "/dev/full"},
        {"--video", "full.y4m", "full.y4m"},
        {"--video", "full.mkv", "full.mkv"},
        {"--frames", "/dev/full", "/dev/full"},
        {"--snapshot", "500:/dev/full", "/dev/full"},
        {"--log", "no/such/folder/x.jsonl", "no/such/folder/x.jsonl"},
        {"--wav", "no/such/folder/x.wav", "no/such/folder/x.wav"},
        {"--dro", "no/such/folder/x.dro", "no/such/folder/x.dro"},
        {"--video", "no/such/folder/x.mp4", "no/such/folder/x.mp4"},
        {"--frames", "a-file", "a-file"},
        {"--snapshot", "500:a-file", "a-file"},
        {"--log", "folder", "folder"},
        {"--wav", "folder", "folder"},
        {"--dro", "folder", "folder"},
        {"--video", "folder.y4m", "folder.y4m"},
        {"--video", "show.avi", "show.avi"}, // a container the recorder does not know
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.option) + " " + k.path);
        if (std::string(k.path) == "full.mkv" && !containerAvailable(VideoContainer::mkv)) continue;
        Capture c;
        std::filesystem::create_directories(c.dir() / "folder");
        std::filesystem::create_directories(c.dir() / "folder.y4m");
        std::filesystem::create_symlink("/dev/full", c.dir() / "full.y4m");
        std::filesystem::create_symlink("/dev/full", c.dir() / "full.mkv");
        { std::ofstream(c.dir() / "a-file") << "x"; }
        const int code = c.run(std::string("--auto-keys --until 1000 ") + k.option + " " + k.path);
        EXPECT_NE(code, 0);
        if (std::string(k.path) != "show.avi") {
            EXPECT_EQ(code, exitIoError);
        }
        const std::string err = c.err();
        EXPECT_NE(err.find(k.shown), std::string::npos) << err;
        size_t lines = 0; // the recorder's own lines (the run's stop reason aside)
        for (size_t at = err.find("qx-capture: "); at != std::string::npos;
             at = err.find("qx-capture: ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << err;
    }
    // No failure removed a device.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(RecorderProgress, ShowsInATerminalAndNeverInAFile) {
    if (!haveTool("tmux")) GTEST_SKIP() << "no tmux";
    // The whole show's frames: a few seconds of wall time (far more under a sanitizer).
    Capture c;
    const std::string session = "qx-progress-" + std::to_string(::getpid());
    const std::string run = "cd '" + c.dir().string() + "' && '" + QX_BIN_DIR +
                            "/qx-capture' --data-dir '" + QX_BIN_DIR +
                            "' --auto-keys --frames frames > /dev/null;"
                            " echo done > finished; sleep 600";
    ASSERT_EQ(std::system(
                  ("tmux new-session -d -x 120 -y 10 -s " + session + " \"" + run + "\"").c_str()),
              0);
    // The same run with standard error to a file, at the same time.
    int toFile = -1;
    std::thread other([&] { toFile = c.run("--auto-keys --frames frames2"); });
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
    const std::string capture =
        "tmux capture-pane -p -t " + session + " > '" + c.dir().string() + "/pane.txt' 2>/dev/null";
    while (!std::filesystem::exists(c.dir() / "finished") &&
           std::chrono::steady_clock::now() < deadline) {
        std::system(capture.c_str());
        const std::string pane = c.read("pane.txt");
        if (pane.find("real time") != std::string::npos && pane.find("left") != std::string::npos)
            seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::system(capture.c_str());
    std::system(("tmux kill-session -t " + session).c_str());
    other.join();
    EXPECT_TRUE(seen) << "no progress line while it ran";
    EXPECT_EQ(c.read("pane.txt").find("real time"), std::string::npos) << "the line stayed";
    EXPECT_EQ(toFile, 0);
    EXPECT_EQ(c.err(), "");
}

TEST(RecorderProgress, TheExpectedLengthOfTheShowIsTheLengthOfARun) {
    Capture c;
    ASSERT_EQ(c.run("--auto-keys --auto-delay 100 --log log.jsonl"), 0);
    const std::string log = c.read("log.jsonl");
    const size_t exit = log.rfind("{\"t\":");
    ASSERT_NE(exit, std::string::npos);
    VirtualOptions o;
    o.autoKeys = true;
    o.autoDelayNs = 100'000'000;
    EXPECT_NEAR(std::stod(log.substr(exit + 5)), double(expectedShowNs(o)) / 1e6, 1.0);
    o.untilNs = 5'000'000'000;
    EXPECT_EQ(expectedShowNs(o), 5'000'000'000);
}

} // namespace
} // namespace qx::test
