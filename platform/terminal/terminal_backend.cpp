namespace qx { int runTerminalShow() { return 1; } }
