// SPDX-License-Identifier: MIT
// The show sequence: the whole control flow of the program, one straight run from start-up
// to exit.  Scenes take no arguments and return nothing; what passes between them is the
// machine state.
#include "show/sequence.h"

#include "machine/machine.h"
#include "music/music.h"
#include "show/boot.h"
#include "textscenes/adventure.h"
#include "textscenes/ide.h"
#include "textscenes/opening.h"
#include "textscenes/story.h"
#include "textscenes/typing.h"
#include "vgascenes/factory.h"
#include "vgascenes/reveal.h"

namespace qx {

namespace {

// Runs one step of the sequence, marking its start for the recorder.
template <typename Step>
void step(const char* name, Step run) {
    recordScene(name);
    run();
}

void showSequence() {
    // The warning text, written onto the screen as it was found.
    step("warningScreen", warningScreen);

    // The gate: "}" starts the show, any other key ends it.  The key is not echoed.
    if (readKey() != '}') haltShow(0);

    // The opening scenes, the adventure, the picture load and the IDE.
    step("noiseFlashes", noiseFlashes);
    step("memoryCount", memoryCount);
    step("bootParody", bootParody);
    step("adventureParody", adventureParody);
    step("loadPicture", loadPicture);
    step("ideParody", ideParody);

    // The music start: the status is not looked at; a missing song only makes the show silent.
    step("musicStart", [] {
        installMusicTimer();
        const MusicStatus status = playModuleFile("qx-ends.snd", 0, 0);
        recordEvent(makeEvent(ShowEvent::Kind::music, uint32_t(status)));
    });

    // The reveal, the story, the factory and the credits.
    step("revealPicture", revealPicture);
    step("storyScreen", storyScreen);
    step("factoryScene", factoryScene);
    step("creditsScreen", creditsScreen);

    // The end: the normal cursor back, then the exit chain.
    setCursorVisible(true);
    haltShow(0);
}

} // namespace

int runShow(Platform& p, const VideoState& screenAsFound) {
    bootMachine(p, screenAsFound);
    int code = 0;
    try {
        showSequence();
    } catch (const ShowHalt& halt) {
        code = halt.exitCode;
    }
    p.showEnded(code);
    return code;
}

} // namespace qx
