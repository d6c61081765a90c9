// SPDX-License-Identifier: MIT
// Machine services: console, video, palette, timing, speaker, keyboard, random generator,
// heap, files and the exit chain.
#include "machine/machine.h"

#include "machine/file_names.h"
#include "machine/pc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qx {

namespace {

// ---------------------------------------------------------------- state

Platform* currentPlatform = nullptr;

struct Console {
    ConsoleWindow window;
    int cursorX = 1; // screen-absolute, from 1
    int cursorY = 1;
    bool breakPending = false;
};

struct Keyboard {
    std::deque<KeyEvent> queue;
    bool secondHalfPending = false;
    uint8_t secondHalf = 0;
    int falsePolls = 0;          // keyPressed answered false this often since the last read
    bool lastPollFalse = false;  // the previous keyPressed answered false...
    bool waitedSincePoll = true; // ...and no wait came after it
    bool waitAnnounced = false;  // a keywait has been announced since the last key read
};

// A first-fit heap over a fixed arena, so that a request can really fail like a DOS
// program's heap does.
struct Heap {
    std::unique_ptr<uint8_t[]> arena;
    struct Span {
        uint32_t offset, size;
    };
    std::vector<Span> freeSpans; // sorted by offset, never adjacent
};

// The whole state of the machine services.  A fresh machine is a value-initialised one, so
// nothing can be left over from an earlier run.
struct Machine {
    uint8_t textAttribute = 0;
    uint8_t normalAttribute = 0;
    uint32_t randomSeed = 0;
    VideoState video;
    Console console;
    Keyboard keys;
    Heap heap;
    std::vector<ExitHook> exitChain;
    int64_t timeNs = 0;
    int64_t delayRemainder = 0; // delay units x 54,925,400 not yet turned into nanoseconds
    uint16_t ioError = 0;
};

// What the machine is set up with, like a PC's memory size and current directory: a fresh
// machine keeps it.
struct MachineSettings {
    uint32_t heapCapacity = defaultHeapCapacity;
    std::string dataDirectory;
};

Machine machine;
MachineSettings settings;

Machine& m() { return machine; }

// A cleared text page: blanks in light grey on black.
constexpr uint8_t blankAttribute = 0x07;

// The 16 colours of the VGA text modes as the BIOS loads them.
constexpr int textModeColours = 16;
void loadTextPalette(uint8_t* dac) {
    std::memset(dac, 0, dacBytes);
    std::memcpy(dac, DefaultVgaPalette, textModeColours * 3);
}

// One delayMs unit is 54.9254 ms / 55 (1/55 of the timer tick), in nanoseconds times 55.
constexpr int64_t delayUnitNsTimes55 = 54925400;
// One display frame at 70 Hz: 1000/70 ms, to the nanosecond.
constexpr int64_t displayFrameNs = 14285714;

uint8_t* cell(int x, int y) { return m().video.text + (y - 1) * textRowBytes + (x - 1) * 2; }

void syncCursor() {
    m().video.cursorColumn = uint8_t(m().console.cursorX - 1);
    m().video.cursorRow = uint8_t(m().console.cursorY - 1);
}

// ---------------------------------------------------------------- console internals

void scrollWindowUp() {
    const ConsoleWindow& w = m().console.window;
    const int width = (w.x2 - w.x1 + 1) * 2;
    for (int y = w.y1; y < w.y2; ++y) std::memmove(cell(w.x1, y), cell(w.x1, y + 1), size_t(width));
    for (int x = w.x1; x <= w.x2; ++x) {
        cell(x, w.y2)[0] = ' ';
        cell(x, w.y2)[1] = textAttribute;
    }
}

void lineFeed() {
    Console& c = m().console;
    if (c.cursorY >= c.window.y2) {
        scrollWindowUp();
    } else {
        ++c.cursorY;
    }
}

void bell() {
    // A short beep of the BIOS teletype: the speaker at about 896 Hz for a moment.
    constexpr uint16_t bellHz = 896;
    constexpr uint16_t bellMs = 100;
    speakerOn(bellHz);
    delayMs(bellMs);
    speakerOff();
}

void putByte(uint8_t c) {
    Console& con = m().console;
    switch (c) {
    case 13: con.cursorX = con.window.x1; break;
    case 10: lineFeed(); break;
    case 8:
        if (con.cursorX > con.window.x1) --con.cursorX;
        break;
    case 7: bell(); break;
    default:
        cell(con.cursorX, con.cursorY)[0] = c;
        cell(con.cursorX, con.cursorY)[1] = textAttribute;
        if (con.cursorX >= con.window.x2) {
            con.cursorX = con.window.x1;
            lineFeed();
        } else {
            ++con.cursorX;
        }
        break;
    }
    syncCursor();
}

// ---------------------------------------------------------------- keyboard internals

void drainPlatformKeys() {
    KeyEvent key;
    while (platform().takeKey(key)) m().keys.queue.push_back(key);
    if (platform().takeBreak()) m().console.breakPending = true;
}

void checkHaltRequest() {
    if (platform().haltRequested()) haltShow(255);
}

void breakCheck() {
    if (currentPlatform != nullptr && platform().takeBreak()) m().console.breakPending = true;
    if (!m().console.breakPending) return;
    m().console.breakPending = false;
    m().keys.queue.clear();
    m().keys.secondHalfPending = false;
    KeyEvent discard;
    while (platform().takeKey(discard)) {}
    writeText("^C");
    newLine();
    haltShow(255);
}

// Every wait publishes the screen first, then lets the platform's time pass.
void publish() { platform().present(m().video, m().timeNs); }

void waited() {
    m().keys.waitedSincePoll = true;
    checkHaltRequest();
}

void announceKeyWait() {
    if (m().keys.waitAnnounced) return;
    m().keys.waitAnnounced = true;
    recordEvent(makeEvent(ShowEvent::Kind::keywait));
    platform().keyWaitBegins(m().timeNs);
}

void advanceTo(int64_t ns) { m().timeNs = std::max(m().timeNs, ns); }

// ---------------------------------------------------------------- heap internals

void heapReset() {
    Heap& h = m().heap;
    h.arena = std::make_unique<uint8_t[]>(settings.heapCapacity);
    h.freeSpans.assign(1, {0, settings.heapCapacity});
}

// ---------------------------------------------------------------- file internals

// A data file's path: the name as DOS matched it, in any letter case, in the data
// directory (or in the folder an absolute name gives).  When nothing matches, the name as
// given, so that the open reports why.
std::string dataPath(std::string_view name) {
    const std::string n(name.substr(0, 79));
    const std::filesystem::path given =
        settings.dataDirectory.empty() || (!n.empty() && n[0] == '/')
            ? std::filesystem::path(n)
            : std::filesystem::path(settings.dataDirectory) / n;
    const std::string leaf = given.filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..") return given.string();
    const std::filesystem::path found = findFileAnyCase(given.parent_path(), leaf);
    return found.empty() ? given.string() : found.string();
}

// DOS error numbers for a failed open.
uint8_t openErrorNumber(int err) {
    switch (err) {
    case ENOENT: return dosError::fileNotFound;
    case ENOTDIR: return dosError::pathNotFound;
    case EMFILE:
    case ENFILE: return dosError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENXIO: // a socket, or a device with nothing behind it
    case EISDIR: return dosError::accessDenied;
    default: return dosError::fileNotFound;
    }
}

// How long a FIFO's writer may take to deliver the first bytes.
constexpr int fifoPatienceMs = 500;

// Whether `fd` has something to read (data or its end) within `timeoutMs`.
bool readableWithin(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

// Opens a data file for reading only, in a way that never waits for ever: the open itself
// does not block (a FIFO without a writer would hold it), and what could hold the reads is
// refused with "access denied", as DOS refused a folder.  Kept are regular files, character
// devices that have bytes at once (/dev/zero, /dev/null; not a terminal) and a FIFO whose
// writer delivers within a moment.  Returns the descriptor, blocking again, or -1 with the
// DOS error in `error`.
int openForReading(std::string_view name, uint8_t& error) {
    const int fd = ::open(dataPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = openErrorNumber(errno);
        return -1;
    }
    struct stat st {};
    bool keep = false;
    if (fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode)) keep = true;
        else if (S_ISCHR(st.st_mode)) keep = readableWithin(fd, 0);
        else if (S_ISFIFO(st.st_mode)) keep = readableWithin(fd, fifoPatienceMs);
    }
    const int flags = keep ? ::fcntl(fd, F_GETFL) : -1;
    if (!keep || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        error = dosError::accessDenied;
        return -1;
    }
    return fd;
}

} // namespace

uint8_t& textAttribute = machine.textAttribute;
uint8_t& normalAttribute = machine.normalAttribute;
uint32_t& randomSeed = machine.randomSeed;

// ---------------------------------------------------------------- state and start-up

Platform& platform() { return *currentPlatform; }
void attachPlatform(Platform* p) { currentPlatform = p; }

void setHeapCapacity(uint32_t bytes) { settings.heapCapacity = bytes; }
void setDataDirectory(const std::string& dir) { settings.dataDirectory = dir; }

const VideoState& videoState() { return m().video; }
int64_t showTimeNs() { return m().timeNs; }

VideoState dosPromptScreen() {
    VideoState v;
    v.mode = modeText;
    for (int i = 0; i < textScreenBytes; i += 2) {
        v.text[i] = ' ';
        v.text[i + 1] = blankAttribute;
    }
    const char* prompt = "C:\\QX>qx-ends";
    for (int i = 0; prompt[i] != 0; ++i) v.text[2 * i] = uint8_t(prompt[i]);
    v.cursorColumn = 0;
    v.cursorRow = 1;
    v.cursorFirst = normalCursorFirst;
    v.cursorLast = normalCursorLast;
    loadTextPalette(v.dac);
    return v;
}

void resetShowState() {
    machine = Machine{};
    heapReset();
}

void startUp(const VideoState& screenAsFound) {
    Machine& mm = m();
    randomSeed = 0;
    mm.exitChain.clear();
    mm.video = screenAsFound;
    // A text mode on screen stays with its content and cursor; anything else becomes 03h.
    const uint8_t mode = screenAsFound.mode;
    if (!(mode <= 0x03 || mode == 0x07)) setVideoMode(modeText);
    mm.console.cursorX = mm.video.cursorColumn + 1;
    mm.console.cursorY = mm.video.cursorRow + 1;
    normalAttribute = uint8_t(cell(mm.console.cursorX, mm.console.cursorY)[1] & 0x7F);
    textAttribute = normalAttribute;
    mm.console.window = ConsoleWindow{};
    mm.console.breakPending = false;
}

// ---------------------------------------------------------------- text console

ConsoleWindow consoleWindow() { return m().console.window; }
uint8_t* textScreen() { return m().video.text; }

void writeText(std::string_view text) {
    for (char c : text) putByte(uint8_t(c));
    breakCheck();
}

void writeChar(uint8_t c) {
    putByte(c);
    breakCheck();
}

void writeNumber(int32_t value, uint8_t width) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    for (int i = n; i < width; ++i) putByte(' ');
    for (int i = 0; i < n; ++i) putByte(uint8_t(digits[i]));
    breakCheck();
}

void newLine() {
    putByte(13);
    putByte(10);
    breakCheck();
}

void writeLine(std::string_view text) {
    for (char c : text) putByte(uint8_t(c));
    putByte(13);
    putByte(10);
    breakCheck();
}

void gotoCell(int x, int y) {
    Console& c = m().console;
    const int sx = c.window.x1 + x - 1;
    const int sy = c.window.y1 + y - 1;
    if (x < 1 || y < 1 || sx > c.window.x2 || sy > c.window.y2) return;
    c.cursorX = sx;
    c.cursorY = sy;
    syncCursor();
}

int cursorRow() { return m().console.cursorY - m().console.window.y1 + 1; }
int cursorColumn() { return m().console.cursorX - m().console.window.x1 + 1; }

void clearWindow() {
    Console& c = m().console;
    for (int y = c.window.y1; y <= c.window.y2; ++y) {
        for (int x = c.window.x1; x <= c.window.x2; ++x) {
            cell(x, y)[0] = ' ';
            cell(x, y)[1] = textAttribute;
        }
    }
    c.cursorX = c.window.x1;
    c.cursorY = c.window.y1;
    syncCursor();
}

void setWindow(int x1, int y1, int x2, int y2) {
    if (!(1 <= x1 && x1 <= x2 && x2 <= textColumns && 1 <= y1 && y1 <= y2 && y2 <= textRows)) {
        return;
    }
    Console& c = m().console;
    c.window = ConsoleWindow{uint8_t(x1), uint8_t(y1), uint8_t(x2), uint8_t(y2)};
    c.cursorX = x1;
    c.cursorY = y1;
    syncCursor();
}

void resetTextMode() {
    setVideoMode(modeText);
    m().console.window = ConsoleWindow{};
    textAttribute = normalAttribute;
}

void setForeground(uint8_t colour) {
    if (colour >= 16) colour = uint8_t((colour & 0x0F) | 0x80);
    textAttribute = uint8_t((textAttribute & 0x70) | colour);
}

// ---------------------------------------------------------------- video and palette

void setVideoMode(uint8_t mode) {
    VideoState& v = m().video;
    v.mode = mode;
    if (mode == modeVga) {
        std::memset(v.vga, 0, sizeof v.vga);
        std::memcpy(v.dac, DefaultVgaPalette, dacBytes);
    } else {
        for (int i = 0; i < textScreenBytes; i += 2) {
            v.text[i] = ' ';
            v.text[i + 1] = blankAttribute;
        }
        loadTextPalette(v.dac);
        v.cursorFirst = normalCursorFirst;
        v.cursorLast = normalCursorLast;
        m().console.cursorX = 1;
        m().console.cursorY = 1;
        syncCursor();
    }
    recordEvent(makeEvent(ShowEvent::Kind::mode, mode));
}

uint8_t videoMode() { return m().video.mode; }

void setCursorShape(uint8_t first, uint8_t last) {
    m().video.cursorFirst = first;
    m().video.cursorLast = last;
}

void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = m().video.dac + index * 3;
    e[0] = red & 63;
    e[1] = green & 63;
    e[2] = blue & 63;
}

const uint8_t* dacPalette() { return m().video.dac; }
uint8_t* frameBuffer() { return m().video.vga; }

// ---------------------------------------------------------------- timing and speaker

void delayMs(uint16_t count) {
    recordEvent(makeEvent(ShowEvent::Kind::delay, count, randomSeed));
    if (count == 0) return;
    // Keep the remainder so that long runs do not drift.
    Machine& mm = m();
    const int64_t scaled = int64_t(count) * delayUnitNsTimes55 + mm.delayRemainder;
    mm.timeNs += scaled / 55;
    mm.delayRemainder = scaled % 55;
    publish();
    platform().sleepUntilNs(mm.timeNs);
    waited();
}

void holdMove(uint32_t k) {
    recordEvent(makeEvent(ShowEvent::Kind::move, k));
    Machine& mm = m();
    mm.timeNs += displayFrameNs;
    publish();
    platform().sleepUntilNs(mm.timeNs);
    waited();
}

void speakerOn(uint16_t hz) {
    // Below 19 Hz the divisor would not fit the timer's 16 bits: nothing changes.  The
    // backend sounds the tone at the timer's rate divided by 1,193,181 div hz.
    if (hz <= 18) return;
    recordEvent(makeEvent(ShowEvent::Kind::speaker, hz));
    platform().speaker(hz, m().timeNs);
}

void speakerOff() {
    recordEvent(makeEvent(ShowEvent::Kind::speaker, 0));
    platform().speaker(0, m().timeNs);
}

// ---------------------------------------------------------------- keyboard

bool keyPressed() {
    Keyboard& k = m().keys;
    drainPlatformKeys();
    if (k.secondHalfPending || !k.queue.empty()) {
        k.lastPollFalse = false;
        return true;
    }
    if (++k.falsePolls >= 2) announceKeyWait();
    if (k.lastPollFalse && !k.waitedSincePoll) {
        // A poll loop with no wait of its own: let time pass instead of spinning.
        publish();
        advanceTo(platform().idle(m().timeNs));
        checkHaltRequest();
        drainPlatformKeys();
    }
    k.lastPollFalse = true;
    k.waitedSincePoll = false;
    return k.secondHalfPending || !k.queue.empty();
}

uint8_t readKey() {
    Keyboard& k = m().keys;
    uint8_t code;
    if (k.secondHalfPending) {
        k.secondHalfPending = false;
        code = k.secondHalf;
    } else {
        drainPlatformKeys();
        while (k.queue.empty()) {
            announceKeyWait();
            publish();
            advanceTo(platform().waitForKey(m().timeNs));
            checkHaltRequest();
            drainPlatformKeys();
        }
        const KeyEvent key = k.queue.front();
        k.queue.pop_front();
        code = key.code;
        if (key.code == 0) {
            k.secondHalfPending = true;
            k.secondHalf = key.scan;
        }
    }
    k.lastPollFalse = false;
    k.falsePolls = 0;
    k.waitAnnounced = false;
    recordEvent(makeEvent(ShowEvent::Kind::key, code));
    breakCheck();
    return code;
}

void flushKeys() {
    while (keyPressed()) readKey();
}

// ---------------------------------------------------------------- random generator

uint16_t random(uint16_t n) {
    randomSeed = randomSeed * 134775813u + 1u;
    return uint16_t((uint64_t(randomSeed) * n) >> 32);
}

// ---------------------------------------------------------------- heap

uint8_t* allocateBlock(uint32_t size) {
    Heap& h = m().heap;
    // DOS heaps hand out memory in 8-byte units.
    const uint32_t rounded = std::max<uint32_t>(8, (size + 7) & ~7u);
    for (size_t i = 0; i < h.freeSpans.size(); ++i) {
        Heap::Span& s = h.freeSpans[i];
        if (s.size < rounded) continue;
        uint8_t* block = h.arena.get() + s.offset;
        s.offset += rounded;
        s.size -= rounded;
        if (s.size == 0) h.freeSpans.erase(h.freeSpans.begin() + ptrdiff_t(i));
        return block;
    }
    runError(dosError::heapExhausted);
}

void freeBlock(uint8_t* block, uint32_t size) {
    Heap& h = m().heap;
    if (block == nullptr) return;
    const uint32_t rounded = std::max<uint32_t>(8, (size + 7) & ~7u);
    const uint32_t offset = uint32_t(block - h.arena.get());
    auto it = std::lower_bound(h.freeSpans.begin(), h.freeSpans.end(), offset,
                               [](const Heap::Span& s, uint32_t o) { return s.offset < o; });
    it = h.freeSpans.insert(it, {offset, rounded});
    // Join with the following and the preceding span.
    if (it + 1 != h.freeSpans.end() && it->offset + it->size == (it + 1)->offset) {
        it->size += (it + 1)->size;
        h.freeSpans.erase(it + 1);
    }
    if (it != h.freeSpans.begin() && (it - 1)->offset + (it - 1)->size == it->offset) {
        (it - 1)->size += it->size;
        h.freeSpans.erase(it);
    }
}

uint32_t largestFreeBlock() {
    uint32_t largest = 0;
    for (const auto& s : m().heap.freeSpans) largest = std::max(largest, s.size);
    return largest;
}

// ---------------------------------------------------------------- files, halting form

void openByteFile(ByteFile& file, std::string_view name) {
    file.name = std::string(name.substr(0, 79));
    file.position = 0;
    uint8_t error = 0;
    const int fd = openForReading(name, error);
    if (fd < 0) runError(error);
    file.handle = fd;
}

void readFileByte(ByteFile& file, uint8_t& destination) {
    if (file.handle < 0) runError(dosError::fileNotOpen);
    uint8_t b = 0;
    ssize_t n = 0;
    do {
        n = ::read(file.handle, &b, 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // The program ends here; the handle is given back so that nothing outlives the run.
        const uint8_t code = n < 0 ? dosError::readFault : dosError::readPastEnd;
        closeByteFile(file);
        runError(code);
    }
    destination = b;
    ++file.position;
}

void closeByteFile(ByteFile& file) {
    if (file.handle >= 0) ::close(file.handle);
    file.handle = -1;
}

// ---------------------------------------------------------------- files, status form

void openDataFile(DataFile& file, std::string_view name) {
    file.name = std::string(name.substr(0, 79));
    if (file.handle >= 0) ::close(file.handle);
    file.handle = -1;
    // Opened for reading only: the loader never writes, and a song the user may read but
    // not write (an installed copy) must play.
    uint8_t error = 0;
    const int fd = openForReading(name, error);
    if (fd < 0) {
        m().ioError = error;
        return;
    }
    file.handle = fd;
}

int32_t dataFileSize(DataFile& file) {
    struct stat st {};
    if (file.handle < 0 || fstat(file.handle, &st) != 0) {
        m().ioError = dosError::fileNotOpen;
        return 0;
    }
    return int32_t(std::min<off_t>(st.st_size, INT32_MAX));
}

void seekDataFile(DataFile& file, int32_t position) {
    if (file.handle < 0) {
        m().ioError = dosError::fileNotOpen;
        return;
    }
    if (position < 0 || ::lseek(file.handle, position, SEEK_SET) < 0) {
        m().ioError = dosError::seekFailed;
    }
}

void blockRead(DataFile& file, uint8_t* destination, uint32_t count) {
    if (file.handle < 0) {
        m().ioError = dosError::fileNotOpen;
        return;
    }
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(file.handle, destination + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m().ioError = dosError::readFault;
            return;
        }
        if (n == 0) break;
        done += uint32_t(n);
    }
    if (done < count) m().ioError = dosError::readPastEnd;
}

void closeDataFile(DataFile& file) {
    if (file.handle < 0) {
        m().ioError = dosError::fileNotOpen;
        return;
    }
    if (::close(file.handle) != 0) m().ioError = dosError::readFault;
    file.handle = -1;
}

uint16_t ioStatus() {
    const uint16_t e = m().ioError;
    m().ioError = 0;
    return e;
}

void moveBytes(const void* source, void* destination, size_t count) {
    std::memmove(destination, source, count);
}

// ---------------------------------------------------------------- exit

void addExitHook(ExitHook hook) { m().exitChain.push_back(hook); }

namespace {
// DOS standard output on a text screen: the BIOS teletype writes at the cursor over the
// whole screen, keeping each cell's attribute, and scrolls the whole screen.
void dosTeletype(std::string_view text) {
    VideoState& v = m().video;
    if (v.mode != modeText) return;
    Console& c = m().console;
    for (char ch : text) {
        if (ch == '\r') {
            c.cursorX = 1;
        } else if (ch == '\n') {
            if (c.cursorY == textRows) {
                std::memmove(v.text, v.text + textRowBytes, textScreenBytes - textRowBytes);
                for (int x = 1; x <= textColumns; ++x) {
                    cell(x, textRows)[0] = ' ';
                    cell(x, textRows)[1] = blankAttribute;
                }
            } else {
                ++c.cursorY;
            }
        } else {
            cell(c.cursorX, c.cursorY)[0] = uint8_t(ch);
            if (++c.cursorX > textColumns) {
                c.cursorX = 1;
                if (c.cursorY < textRows) ++c.cursorY;
            }
        }
    }
    syncCursor();
    publish();
}

[[noreturn]] void halt(uint8_t code, bool withMessage) {
    Machine& mm = m();
    // Most recent hook first, each once: a hook is taken off the chain before it runs, so a
    // hook that halts again goes on with the hooks below it.
    while (!mm.exitChain.empty()) {
        ExitHook hook = mm.exitChain.back();
        mm.exitChain.pop_back();
        hook();
    }
    if (withMessage) {
        // The location is where the program would have stopped; this port has no segments,
        // so it names the error's own entry point in a fixed form.
        char text[64];
        std::snprintf(text, sizeof text, "Runtime error %03u at 0000:%04X.\r\n", unsigned(code),
                      unsigned(0x0100 + code));
        dosTeletype(text);
        platform().dosWrite(text);
    }
    recordEvent(makeEvent(ShowEvent::Kind::exit, code));
    throw ShowHalt{code};
}
} // namespace

void haltShow(uint8_t code) { halt(code, false); }
void runError(uint8_t code) { halt(code, true); }

// ---------------------------------------------------------------- recording

void recordEvent(ShowEvent event) {
    if (currentPlatform == nullptr || !currentPlatform->recording()) return;
    if (event.kind == ShowEvent::Kind::opl || event.kind == ShowEvent::Kind::tick) {
        event.byTick = inInterrupt();
    }
    event.timeNs = inInterrupt() ? interruptTimeNs() : m().timeNs;
    currentPlatform->record(event);
}

void recordScene(std::string_view name) {
    ShowEvent e = makeEvent(ShowEvent::Kind::scene);
    e.text = name;
    recordEvent(e);
}

} // namespace qx
