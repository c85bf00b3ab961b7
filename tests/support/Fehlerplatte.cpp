// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-fehlerplatte: a failing card for the tests. A FUSE file system with one read-only file, "abbild",
// that serves the bytes of an image file and answers EIO for every read that touches one of the given byte
// ranges, the way a card with worn-out sectors does.
//   kadrello-fehlerplatte <image> <mount point> [langsam=<µs>] [protokoll=<file>] <start>-<end> ...
//                         [-- <FUSE options>]
// Ranges are byte offsets, end exclusive. `langsam` makes every read take that long, as a card's reads do;
// `protokoll` appends "<offset> <length>" for every read to that file. It stays in the foreground until
// unmounted (fusermount3 -u).
#define FUSE_USE_VERSION 35
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char name[] = "/abbild";

struct Platte {
    int fd = -1;
    useconds_t langsam = 0;
    FILE* protokoll = nullptr;
    off_t groesse = 0;
    std::vector<std::pair<off_t, off_t>> kaputt;
};

Platte& platte() {
    return *static_cast<Platte*>(fuse_get_context()->private_data);
}

int attribute(const char* pfad, struct stat* info, fuse_file_info*) {
    *info = {};
    if (std::strcmp(pfad, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(pfad, name) != 0)
        return -ENOENT;
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    // The image's size now, so that a test may cut the image short under a running search.
    struct stat abbild {};
    info->st_size = ::fstat(platte().fd, &abbild) == 0 ? abbild.st_size : platte().groesse;
    return 0;
}

int liste(const char* pfad, void* puffer, fuse_fill_dir_t fuelle, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(pfad, "/") != 0)
        return -ENOENT;
    fuelle(puffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fuelle(puffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fuelle(puffer, name + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
    return 0;
}

int oeffne(const char* pfad, fuse_file_info* datei) {
    if (std::strcmp(pfad, name) != 0)
        return -ENOENT;
    if ((datei->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    // Every read reaches this program, also repeated ones, as on a card that fails each time.
    datei->direct_io = 1;
    return 0;
}

int lies(const char*, char* puffer, size_t laenge, off_t start, fuse_file_info*) {
    const Platte& p = platte();
    if (p.langsam > 0)
        ::usleep(p.langsam);
    if (p.protokoll) {
        std::fprintf(p.protokoll, "%lld %zu\n", static_cast<long long>(start), laenge);
        std::fflush(p.protokoll);
    }
    struct stat abbild {};
    const off_t groesse = ::fstat(p.fd, &abbild) == 0 ? abbild.st_size : p.groesse;
    if (start >= groesse)
        return 0;
    const off_t ende = std::min<off_t>(groesse, start + static_cast<off_t>(laenge));
    for (const auto& [von, bis] : p.kaputt)
        if (von < ende && start < bis) {
            // A read that begins before the bad range returns what lies before it, as a short read.
            if (von > start) {
                const ssize_t n = ::pread(p.fd, puffer, static_cast<size_t>(von - start), start);
                return n < 0 ? -errno : static_cast<int>(n);
            }
            return -EIO;
        }
    const ssize_t n = ::pread(p.fd, puffer, static_cast<size_t>(ende - start), start);
    return n < 0 ? -errno : static_cast<int>(n);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "kadrello-fehlerplatte <image> <mount point> <start>-<end> ... [-- <FUSE options>]\n");
        return 2;
    }
    Platte p;
    p.fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (p.fd < 0 || ::fstat(p.fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    p.groesse = info.st_size;
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strncmp(argv[i], "langsam=", 8) == 0) {
            p.langsam = static_cast<useconds_t>(std::strtoul(argv[i] + 8, nullptr, 10));
            continue;
        }
        if (std::strncmp(argv[i], "protokoll=", 10) == 0) {
            p.protokoll = std::fopen(argv[i] + 10, "ae");
            if (!p.protokoll) {
                std::perror(argv[i] + 10);
                return 1;
            }
            continue;
        }
        long long von = 0;
        long long bis = 0;
        if (std::sscanf(argv[i], "%lld-%lld", &von, &bis) != 2 || von < 0 || bis <= von) {
            std::fprintf(stderr, "bad range: %s\n", argv[i]);
            return 2;
        }
        p.kaputt.emplace_back(von, bis);
    }
    std::vector<char*> fuseArgumente{argv[0], const_cast<char*>("-f"), argv[2]};
    for (++i; i < argc; ++i)
        fuseArgumente.push_back(argv[i]);
    fuse_operations operationen{};
    operationen.getattr = attribute;
    operationen.readdir = liste;
    operationen.open = oeffne;
    operationen.read = lies;
    return fuse_main(static_cast<int>(fuseArgumente.size()), fuseArgumente.data(), &operationen, &p);
}
