// SPDX-License-Identifier: MIT
// The texts of the mock text adventure: the status bar, the game's banner and first room,
// the four commands typed at its prompt and the game's answers, in the order they scroll up.
#pragma once

#include <string_view>

namespace qx::adventureTexts {

// The opening room, on the status bar and as the room's heading.
inline constexpr std::string_view roomName = "North of Shed";

// Black on light grey across row 1: the room from column 2, the score from column 51, the
// move counter's digit in column 74.
inline constexpr std::string_view statusLine =
    " North of Shed                                    Score: 0        Moves: 0      ";
inline constexpr int moveCounterOffset = 146; // character byte of (74, 1)

// The game's banner, then a blank line, then the room.
inline constexpr std::string_view banner[] = {
    "MURK I: The Remarkably Damp Basement",
    "Copyright (c) 1981, 1982, 1983 Bogwater Software. All rites kept.",
    "MURK is a registered trademark of Bogwater Inc.",
    "Revision 12 / Serial number 870312",
};
inline constexpr std::string_view room[] = {
    roomName,
    "You are standing in a muddy field north of a small tin shed. The door is held",
    "shut.",
    "A dented mailbox leans nearby.",
};

// The commands, typed at the ">" prompt after a thinking pause each.
inline constexpr std::string_view openMailbox = "open mailbox";
inline constexpr std::string_view readLeaflet = "read leaflet";
inline constexpr std::string_view helloSailor = "hello, sailor";
inline constexpr std::string_view goWest = "go west";
inline constexpr std::string_view dosPrompt = "C>";
inline constexpr std::string_view compilerCommand = "turbo qx-cat";

// "open mailbox"
inline constexpr std::string_view mailboxAnswer = "The lid squeaks open, showing a wet leaflet.";

// "read leaflet": taken, the leaflet's welcome, a blank line, the leaflet.
inline constexpr std::string_view leafletTaken = "(Taken)";
inline constexpr std::string_view leafletWelcome = "\"WELCOME TO MURK!";
inline constexpr std::string_view leafletText[] = {
    "MURK is a game of puddles, drips and mild peril. Down here you wade past the",
    "leaking pipes, soggy cardboard boxes and a boiler that gurgles all night long.",
    "Bring boots!\"",
};

// "hello, sailor"
inline constexpr std::string_view sailorAnswer[] = {
    "A hole opens in the fabric of space-time. Out steps a bearded man in a sou'",
    "wester, a striped jersey and rubber boots, who asks: \"Did you call me?\"",
    "You are far too confused to answer him. He sighs, shrugs and wanders off,",
    "cursing the tides.",
};

// "go west": the walk, a blank line, the death banner, a blank line, the voice.
inline constexpr std::string_view forestWalk[] = {
    "You wander into the forest. A tall tree, bored of standing, falls on your head.",
    "It is over.",
};
inline constexpr std::string_view deathBanner = "   **** You are a goner ****";
inline constexpr std::string_view hollowVoice[] = {
    "A hollow voice booms out: \"You clumsy fool! Do you think I have nothing",
    "better to do than raise careless adventurers from the dead every evening?",
    "Not tonight, my friend. Goodbye, and do mind the trees.\" The voice fades",
    "away, the forest fades with it, and everything goes black...",
};

} // namespace qx::adventureTexts
