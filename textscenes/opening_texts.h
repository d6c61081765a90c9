// SPDX-License-Identifier: MIT
// The texts of the opening scenes: the warning that stands before the gate and the lines of
// the mock DOS start-up.  Kept together here so that the scenes read as a script.
#pragma once

#include <string_view>

namespace qx::openingTexts {

// The warning: a blinking mark, the rest of its row, then one row per line.  The empty row
// between the two paragraphs is written by the scene as a bare line end.
inline constexpr std::string_view warningMark = "WARNING!";
inline constexpr std::string_view warningFirstRow =
    " This loader contains routines that have only been tested in real DOS";
inline constexpr std::string_view warningParagraph[] = {
    "mode. Consider this a STRONG warning against running it in, say, a Command",
    "Prompt in Windows 95. Reboot in MS-DOS mode, or even better, use a DOS",
    "bootable. This is a really cool loader, but windowed operating systems",
    "just put memory all over the place and get in the way of my hardware",
    "access. If you're in DOS mode, though, and ready for the ride of your",
    "life, press } to continue; otherwise press any other key to quit.",
};
inline constexpr std::string_view warningAfterword[] = {
    "By the way, i never bothered to write error-checking stuff, so if",
    "QX-ENDS.DAT and QX-ENDS.SND aren't in this directory, things are",
    "going to screw up. Don't say i didn't warn you.",
};

// The memory count: "00" + the kilobytes + this, on row 1.
inline constexpr std::string_view memoryFirst = "00064 KB OK";
inline constexpr std::string_view memoryZeros = "00";
inline constexpr std::string_view memorySuffix = " KB OK";

// The mock DOS start-up, in the order the rows appear.
inline constexpr std::string_view bootStarting = "Starting oXA-DOS...";
inline constexpr std::string_view bootCurrentDate = "Current date is Sat 10-08-1988";
inline constexpr std::string_view bootDatePrompt = "Enter new date (mm-dd-yy): ";
inline constexpr std::string_view bootCurrentTime = "Current time is 5:06:37.09p";
inline constexpr std::string_view bootTimePrompt = "Enter new time: ";
inline constexpr std::string_view bootVersion = "Microsloth(R) oXA-DOS(R) Version 2.10";
// 13 blanks indent the rights line under the version banner.
inline constexpr std::string_view bootRights =
    "             Copyright (C) Microsloth Corp 1981-1988";
inline constexpr std::string_view bootPrompt = "C>";
inline constexpr std::string_view bootCommand = "zork";

} // namespace qx::openingTexts
