// SPDX-License-Identifier: MIT
// libFuzzer target: any byte string as song text for `qx-rad build`.  The compiler must
// either refuse it with a message of the form FILE:LINE:COLUMN: ... and no module, or
// compile it into a module that dumps to text compiling back to the same bytes.  Anything
// else (a crash, a sanitizer report, a broken round trip) stops the fuzzer.
#include "tools/radtext/radtext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> module;
    std::string error;
    if (!qx::radtext::compileModule(source, "fuzz.txt", module, error)) {
        if (!module.empty() || error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();
        return 0;
    }
    std::string text;
    if (!qx::radtext::dumpModule(module, text, error)) __builtin_trap();
    std::vector<uint8_t> again;
    if (!qx::radtext::compileModule(text, "dump.txt", again, error) || again != module)
        __builtin_trap();
    return 0;
}
