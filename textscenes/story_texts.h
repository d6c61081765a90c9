// SPDX-License-Identifier: MIT
// The texts of the story page and the credits, one entry per screen row, and the nag line
// of the credits' last wait.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx::storyTexts {

// The story page, 22 rows.  Rows 5-8 are block letters four rows high; in this table a '#'
// stands for the full block, character 219, which the page writes in its place.
inline constexpr char blockMark = '#';
inline constexpr uint8_t fullBlock = 219;
inline constexpr int blockFirstRow = 5;
inline constexpr int blockLastRow = 8;

inline constexpr std::string_view story[] = {
    "At this point, i would have liked the words:",
    "",
    "",
    "",
    "             #  #  ##  ### # #     ##   #  #   # #",
    "             #  #  # #  #  # #     # # # # # # # #",
    "             #  #  # #  #  # #     # # # # # # #",
    "             ####  # #  #  # ###   # #  #   # #  #",
    "",
    "",
    "",
    "in huge letters in a very fancy font here, but i never got round to drawing",
    "that picture. The scene you see next was meant to tell a story, so here goes:",
    "a prisoner, poking about on the prison computer, hits upon the blueprints",
    "of the prison itself. On them he finds a secret passage, squirms into it, and",
    "falls straight through a trapdoor onto the conveyor belts of a nearby factory.",
    "The belts carry him all the way down into a big box of pillows. Just then, the",
    "prison guards show up at the lower left and the lower right of the screen. He",
    "pulls a switch that makes the belts run in reverse, and a rain of anvils",
    "crashes down on the guards, and off he goes into the night, a free man. Sadly,",
    "i never made the animated prisoner and guards, so you get the factory alone.",
    "Anyway.",
};

// The credits, 17 rows: who made what, the farewell, what may still come, the address.
inline constexpr std::string_view credits[] = {
    "Code by Murkwell/Quexal",
    "The Quexal logo was painted by Brushtail of Quexal.",
    "Music by someone i never met: no idea who did QX-ENDS.SND, but thanks a lot!",
    "",
    "So this is it. As our last release announced, this loader is my last",
    "act in the scene; after it i am out for good. It took me the better part",
    "of two years to make, which is a bit silly, seeing that DOS died somewhere",
    "along the way, and nobody runs it any longer. One more thing: Ozzlet, you",
    "still owe the world the other loader we started together, so please finish it",
    "for me. I left all the sources on your disk, messy as they are. Thanks, pal.",
    "It was a blast, folks. Goodbye to you all!",
    "",
    "I may yet put out that little raytracer some day, or even the music disk i",
    "promised years ago, but with a job, a flat to paint and exams coming up there",
    "is simply no time left for late nights of coding, not for a while.",
    "",
    "Fan mail: Murkwell, 2 Larchgrove Lane, Dunmarrow, Westholm",
};

inline constexpr std::string_view nagLine = "Hit a key, you fucking idiot!";

} // namespace qx::storyTexts
