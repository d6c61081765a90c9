// SPDX-License-Identifier: MIT
// The recorder's video options as the command line gives them, and the pixel aspect the
// pictures carry.
#include "platform/record/video_recorder.h"
#include "platform/render/image_files.h"
#include "tools/qx-capture/capture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qx {
namespace {

// Splits the line at white space only, so a value with a space in it can't be tested here. `error`
// is overwritten on every call, and a refused line comes back as an empty optional.
std::optional<CaptureOptions> parse(const std::string& line, std::string& error) {
    std::vector<std::string> args;
    std::istringstream in(line);
    for (std::string a; in >> a;) args.push_back(a);
    CaptureCommand command = parseCaptureCommand(args);
    error = command.error;
    return command.options;
}

TEST(RecordingOptions, ValuesInRangeAreTakenAndOthersRefusedWithTheOptionNamed) {
    struct Case {
        const char* line;
        bool ok;
    };
    // Pairs sit on either side of a limit: 70 and 71 for the rate, 51 and 52 for crf, 40 and 41
    // for the gain. 721x400 has an odd width; 7682 is even, so its refusal is about size. inf and
    // nan are spellings that the standard number parsers accept, so they need their own refusal.
    const Case cases[] = {
        {"--fps 30", true},         {"--fps 70", true},          {"--fps 0", false},
        {"--fps 71", false},        {"--fps 29.97", false},      {"--size 960x720", true},
        {"--size 1440X1080", true}, {"--size 721x400", false},   {"--size 0x0", false},
        {"--size 960", false},      {"--size 7682x400", false},  {"--quality crf:0", true},
        {"--quality crf:51", true}, {"--quality crf:52", false}, {"--quality 4M", true},
        {"--quality 800k", true},   {"--quality 0k", false},     {"--quality fast", false},
        {"--quality 2G", false},    {"--gain -6.5", true},       {"--gain 40", true},
        {"--gain 41", false},       {"--gain inf", false},       {"--gain nan", false},
        {"--gain 3dB", false},      {"--quiet", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        const auto o = parse(c.line, error);
        EXPECT_EQ(o.has_value(), c.ok) << error;
        if (!c.ok) {
            // The option is the text before the first space: "--fps 71" must give an error that
            // contains "--fps".
            const std::string option = std::string(c.line).substr(0, std::string(c.line).find(' '));
            EXPECT_NE(error.find(option), std::string::npos) << error;
        }
    }
    std::string error;
    const auto o = parse("--fps 60 --size 960x720 --quality crf:23 --gain -3 --quiet", error);
    // Stops the test here on a refusal, since the lines below dereference `o`.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->fps, 60);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(o->size, (std::pair{960, 720}));
    EXPECT_EQ(o->quality, "crf:23");
    EXPECT_EQ(o->gainDb, -3.0);
    EXPECT_TRUE(o->quiet);
    const auto q = parseVideoQuality("4M");
    ASSERT_TRUE(q);
    // M is decimal, a million and not 1024 * 1024.
    EXPECT_EQ(q->bitRate, 4'000'000);
}

TEST(RecordingOptions, ContainersFollowTheNameInAnyCase) {
    EXPECT_EQ(containerForPath("show.MP4"), VideoContainer::mp4);
    // The dot in the folder's name must not be taken for the start of the extension.
    EXPECT_EQ(containerForPath("a/b.c/show.mkv"), VideoContainer::mkv);
    EXPECT_EQ(containerForPath("show.webm"), VideoContainer::webm);
    EXPECT_EQ(containerForPath("show.y4m"), VideoContainer::y4m);
    EXPECT_EQ(containerForPath("show.avi"), std::nullopt);
    EXPECT_EQ(containerForPath(".mp4"), std::nullopt); // a name with no stem
    EXPECT_EQ(containerForPath("mp4"), std::nullopt);
}

TEST(RecordingOptions, EverySizeIsShownAtFourByThree) {
    struct Case {
        int w, h, x, y;
    };
    // The pixel aspect is 4h : 3w in lowest terms: 720x400 gives 1600:2160, which is 20:27.
    for (const Case& c : {Case{720, 400, 20, 27}, Case{320, 200, 5, 6}, Case{960, 720, 1, 1},
                          Case{1440, 1080, 1, 1}, Case{1280, 720, 3, 4}}) {
        const PixelAspect a = fourByThreeAspect(c.w, c.h);
        EXPECT_EQ(a.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(a.y, c.y) << c.w << "x" << c.h;
        // Cross-multiplied to stay in integers: 720 * 20 * 3 and 400 * 27 * 4 are both 43200. An
        // unreduced ratio would pass this too, so x and y are also checked on their own.
        EXPECT_EQ(c.w * a.x * 3, c.h * a.y * 4); // the display aspect, exactly
    }
}

} // namespace
} // namespace qx
