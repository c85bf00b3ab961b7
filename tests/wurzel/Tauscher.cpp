// SPDX-License-Identifier: GPL-3.0-or-later
// Exchanges two names in the current folder as fast as it can, a given number of times: the attacker's
// side of a check-then-use race.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const long mal = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < mal; ++i)
        if (::syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
            std::perror("renameat2");
            return 1;
        }
    return 0;
}
