// SPDX-License-Identifier: MIT
#include "platform/web/web_page.h"

#include "platform/web/web_keys.h"
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qx {

namespace {

// The platform lives as long as the page, so the test hook still reads it after the end.
WebPlatform* page = nullptr;
bool ended = false;
std::vector<uint8_t> frameRgba(size_t(textPixelsWide) * textPixelsHigh * 4);
// Room for a third of a second of sound per call; the page calls far more often.
constexpr size_t audioCapacity = 16384;
std::vector<int16_t> audioBuffer(audioCapacity * 2);
std::string debugText;
int exitCode = -1;

// The page's script learns of the show's start and end through these.
EM_JS(void, notifyShowStarts, (), {
    if (Module.qxShowStarts) Module.qxShowStarts();
});
EM_JS(void, notifyShowEnded, (int code), {
    if (Module.qxShowEnded) Module.qxShowEnded(code);
});

int64_t hostNowNs() { return int64_t(emscripten_get_now() * 1e6); }

std::string ms(int64_t ns) {
    char text[32];
    // Exact: whole nanoseconds as milliseconds with six decimals.
    const char* sign = ns < 0 ? "-" : "";
    const int64_t a = ns < 0 ? -ns : ns;
    std::snprintf(text, sizeof text, "%s%lld.%06lld", sign, static_cast<long long>(a / 1'000'000),
                  static_cast<long long>(a % 1'000'000));
    return text;
}

} // namespace

int runWebPage(ShowBody body) {
    static std::unique_ptr<WebPlatform> platform;
    platform = std::make_unique<WebPlatform>(
        hostNowNs, [](int delayMs) { emscripten_sleep(unsigned(delayMs)); });
    platform->onShowEnded = [](int code) {
        exitCode = code;
        ended = true;
        notifyShowEnded(code);
    };
    page = platform.get();
    notifyShowStarts();
    return runWebShow(body, *platform);
}

} // namespace qx

// The page's script calls these; they run while the show is paused in one of its waits.
extern "C" {

// Where the page writes KeyboardEvent.key (the first 64 bytes) and KeyboardEvent.code (the
// next 64) for qx_web_key (a call straight into the module: ccall would take the show's
// sleep for an asynchronous call of its own).
EMSCRIPTEN_KEEPALIVE char* qx_web_key_buffer() {
    static char buffer[128];
    return buffer;
}

// A keydown: KeyboardEvent.key and KeyboardEvent.code in UTF-8 and the modifiers (1 Ctrl,
// 2 Alt, 4 Shift, 8 Meta).  Returns 1 when the page keeps the event from the browser, plus
// 2 for fullscreen.
EMSCRIPTEN_KEEPALIVE int qx_web_key(const char* key, const char* code, int mods) {
    using qx::BrowserKeyAction;
    const BrowserKeyAction a = qx::translateBrowserKey(
        key, code,
        qx::BrowserModifiers{(mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0});
    if (qx::page != nullptr) {
        if (a.kind == BrowserKeyAction::Kind::key) qx::page->pushKey(a.key);
        if (a.kind == BrowserKeyAction::Kind::breakKey) qx::page->pushBreak();
    }
    return (a.preventDefault ? 1 : 0) |
           (a.kind == BrowserKeyAction::Kind::toggleFullscreen ? 2 : 0);
}

// The picture (720x400 RGBA) when it changed since the last call, else null.
EMSCRIPTEN_KEEPALIVE uint8_t* qx_web_frame() {
    if (qx::page == nullptr || !qx::page->drawFrame(qx::frameRgba.data())) return nullptr;
    return qx::frameRgba.data();
}

// Renders the sound that is due; returns the number of stereo frames now in
// qx_web_audio_buffer().  `keep` 0: the page has no sound, the samples are dropped.
EMSCRIPTEN_KEEPALIVE int qx_web_audio(int keep) {
    if (qx::page == nullptr) return 0;
    return int(
        qx::page->renderAudio(keep != 0 ? qx::audioBuffer.data() : nullptr, qx::audioCapacity));
}
EMSCRIPTEN_KEEPALIVE int16_t* qx_web_audio_buffer() { return qx::audioBuffer.data(); }

// The test hook: the show's state as JSON.
EMSCRIPTEN_KEEPALIVE const char* qx_web_debug() {
    std::string& s = qx::debugText;
    s = "{\"exitCode\":" + std::to_string(qx::exitCode);
    if (qx::page != nullptr) {
        const qx::WebPlatform& p = *qx::page;
        s += std::string(",\"running\":") + (qx::ended ? "false" : "true") +
             ",\"clockMs\":" + qx::ms(p.clockNs()) +
             ",\"snapshotAtMs\":" + qx::ms(p.snapshotAtNs()) +
             ",\"drawnAtMs\":" + qx::ms(p.drawnAtNs()) +
             ",\"drawnSnapshotAtMs\":" + qx::ms(p.drawnSnapshotAtNs()) +
             ",\"mode\":" + std::to_string(p.mode()) +
             ",\"waiting\":" + (p.waitingForKey() ? "true" : "false") +
             ",\"audioFrames\":" + std::to_string(p.audioFrames()) +
             ",\"showWorkMs\":" + qx::ms(p.showWorkNs()) + ",\"keys\":[";
        bool first = true;
        for (const auto& k : p.keyLog()) {
            if (!first) s += ",";
            first = false;
            s += "{\"code\":" + std::to_string(k.key.code) +
                 ",\"scan\":" + std::to_string(k.key.scan) +
                 ",\"break\":" + (k.isBreak ? "true" : "false") +
                 ",\"ms\":" + qx::ms(k.showTimeNs) + "}";
        }
        s += "]";
    } else {
        s += ",\"running\":false";
    }
    s += "}";
    return s.c_str();
}

} // extern "C"
