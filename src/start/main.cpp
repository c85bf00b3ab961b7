// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Start.h"

int main(int argc, char** argv) {
    return Start::main(argc, argv);
}
