// The module text format: a tracker-style text form of a RAD 1.0 module, and its two
// directions (source text to module bytes, module bytes to source text).
#pragma once

namespace qx::radtext {

// `qx-rad build SONG.txt -o OUT.rad`: compiles; errors name file, line and column; nothing
// is written on an error.  Returns the process exit code.
int buildCommand(int argc, char** argv);

// `qx-rad dump FILE.rad`: prints the module in the text format.  Returns the exit code.
int dumpCommand(int argc, char** argv);

} // namespace qx::radtext
