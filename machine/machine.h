// SPDX-License-Identifier: MIT
// Machine services: the small set of operations through which every scene reaches the
// screen, the palette, the speaker, the keyboard, the clock, the heap and the disk, plus the
// show's one random generator, its exit path and its error path.
//
// Everything here runs on the show thread.  Positions are (column, row) from 1 for text and
// (x, y) from 0 for pixels.  Where an edge of an operation (a wrap, a clamp, a value kept in
// 6 bits, a call that does nothing) is documented below, the scenes rely on it.
#pragma once

#include "machine/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// ---------------------------------------------------------------- state and start-up

// The platform the show runs on; attached by the boot (show/boot.h) before anything else.
Platform& platform();
void attachPlatform(Platform* p);

// The machine services as on a fresh machine: all of their state at its start value (0,
// empty, closed, a blank screen), the settings below (heap capacity, data directory) kept.
// The boot calls this; it does not touch the PC hardware.
void resetShowState();

// Start-up before the first scene: the screen as found (a text mode stays with its content
// and cursor), `normalAttribute` from the cell under the cursor, the window the whole screen.
void startUp(const VideoState& screenAsFound);

// The screen a DOS user had on typing the command: "C:\QX>qx-ends" on row 1 in attribute
// 07h, the cursor at the start of row 2 with the normal shape.
VideoState dosPromptScreen();

// The current video state (what the scenes have drawn so far), show time in nanoseconds.
const VideoState& videoState();
int64_t showTimeNs();

// The heap's capacity, like the free memory of a DOS program; tests may lower it, then
// boot a fresh machine.
constexpr uint32_t defaultHeapCapacity = 420 * 1024;
void setHeapCapacity(uint32_t bytes);

// ---------------------------------------------------------------- text console

// Both are fields of the machine's state, named here as the scenes use them.
extern uint8_t& textAttribute;
extern uint8_t& normalAttribute;

struct ConsoleWindow {
    uint8_t x1 = 1, y1 = 1, x2 = textColumns, y2 = textRows;
};
ConsoleWindow consoleWindow();

uint8_t* textScreen(); // textScreenBytes; cell (x, y) at (y-1)*textRowBytes + (x-1)*2

void writeText(std::string_view text);
void writeChar(uint8_t c);
void writeNumber(int32_t value, uint8_t width);
void newLine();
void writeLine(std::string_view text);
void gotoCell(int x, int y); // relative to the window; ignored outside it
int cursorRow();             // relative to the window's top
int cursorColumn();          // relative to the window's left
void clearWindow();
void setWindow(int x1, int y1, int x2, int y2);
void resetTextMode();
void setForeground(uint8_t colour);

// ---------------------------------------------------------------- video and palette

void setVideoMode(uint8_t mode);
uint8_t videoMode();
void setCursorShape(uint8_t first, uint8_t last);
void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
const uint8_t* dacPalette(); // 768 bytes

// The 65,536-byte mode-13h window.  Index it with a 16-bit offset (or `pixelAt`), so that
// every computed offset wraps the way the scenes expect.
uint8_t* frameBuffer();
inline uint8_t& pixelAt(uint32_t offset) { return frameBuffer()[offset & 0xFFFFu]; }

// The standard 256-colour palette of the VGA BIOS, 6-bit components, loaded by mode 13h.
extern const uint8_t DefaultVgaPalette[dacBytes];

// ---------------------------------------------------------------- timing and speaker

// Waits `count` units of 54.9254/55 ms (1/55 of the timer tick) of show time; 0 returns at
// once.
void delayMs(uint16_t count);
// A whole-window move of the picture reveal has just been made: hold it for one display
// frame (1000/70 ms of show time) so that the slide is seen as motion.
void holdMove(uint32_t k);

void speakerOn(uint16_t hz);
void speakerOff();

// ---------------------------------------------------------------- keyboard

bool keyPressed();
uint8_t readKey();
void flushKeys();

// ---------------------------------------------------------------- random generator

extern uint32_t& randomSeed; // a field of the machine's state, like the two attributes
uint16_t random(uint16_t n);

// ---------------------------------------------------------------- heap

// runError(dosError::heapExhausted) when no block of that size is free
uint8_t* allocateBlock(uint32_t size);
void freeBlock(uint8_t* block, uint32_t size);
uint32_t largestFreeBlock();

// ---------------------------------------------------------------- files

// Data files are read from this directory (the current directory unless set), their names
// matched in any letter case.  Only regular files and devices that read at once open;
// anything that could make a read wait for ever (a FIFO with no writer, a terminal, a
// socket, a folder) is refused with accessDenied.
void setDataDirectory(const std::string& dir);

// Halting form: any error ends the program through runError.
struct ByteFile {
    std::string name;
    int handle = -1;
    uint32_t position = 0;
};
void openByteFile(ByteFile& file, std::string_view name);
void readFileByte(ByteFile& file, uint8_t& destination);
void closeByteFile(ByteFile& file);

// Status form: every operation records an error number instead of ending the program;
// ioStatus() returns it (0 for none) and clears it.
struct DataFile {
    std::string name;
    int handle = -1;
};
void openDataFile(DataFile& file, std::string_view name); // one-byte records, read only
int32_t dataFileSize(DataFile& file);
void seekDataFile(DataFile& file, int32_t position);
void blockRead(DataFile& file, uint8_t* destination, uint32_t count); // short: readPastEnd
void closeDataFile(DataFile& file);
uint16_t ioStatus();

void moveBytes(const void* source, void* destination, size_t count);

// ---------------------------------------------------------------- exit

// The error numbers of the file and heap services: the run-time error of the halting forms
// (and the program's exit code), the ioStatus() of the status form.
namespace dosError {
constexpr uint8_t fileNotFound = 2;
constexpr uint8_t pathNotFound = 3;
constexpr uint8_t tooManyOpenFiles = 4;
constexpr uint8_t accessDenied = 5;
constexpr uint8_t readPastEnd = 100;
constexpr uint8_t fileNotOpen = 103;
constexpr uint8_t seekFailed = 131;
constexpr uint8_t deviceFault = 150;           // plus the device's fault number
constexpr uint8_t readFault = deviceFault + 4; // a read that the device refuses
constexpr uint8_t heapExhausted = 203;
} // namespace dosError

using ExitHook = void (*)();
void addExitHook(ExitHook hook);
[[noreturn]] void haltShow(uint8_t code);
[[noreturn]] void runError(uint8_t code);

// Thrown by haltShow once the exit chain has run; only the show thread's entry catches it.
// A recorder that stops a run early (`abandoned`) throws it too, without the exit chain.
struct ShowHalt {
    int exitCode;
    bool abandoned = false;
};

// ---------------------------------------------------------------- recording

// Hands an event to the platform with the right time stamp (the interrupt's time for
// events raised inside the music interrupt, show time otherwise).
void recordEvent(ShowEvent event);
void recordScene(std::string_view name);

} // namespace qx
