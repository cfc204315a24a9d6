// SPDX-License-Identifier: MIT
// The shell, compiled unchanged for the fuzz target: its main becomes
// bstTesterMain, which the harness calls as the C runtime calls main.
#define main bstTesterMain
#include "../../src/shell.cpp"
