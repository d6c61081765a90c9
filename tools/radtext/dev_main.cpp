// A stand-in for `qx-rad build` and `qx-rad dump` while the module tool is not in the tree.
#include "tools/radtext/radtext.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0)
        return qx::radtext::buildCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "dump") == 0)
        return qx::radtext::dumpCommand(argc - 1, argv + 1);
    std::cerr << "usage: qx-radtext-dev build SONG.txt -o OUT.rad | dump FILE.rad\n";
    return 2;
}
