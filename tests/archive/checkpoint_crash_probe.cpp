// Leaves an archive as a power cut inside a checkpoint does: it adds and commits a generated
// mission, then closes the archive, whose last connection copies the write-ahead log into the
// file, and dies by SIGKILL right after that copy has written page 1 (the header with the new
// page count), before the pages that lengthen the file. The file is then shorter than its header
// says, and only its log makes it whole.
//   checkpoint_crash_probe ARCHIVE FRAMES
#include "archive_test_frames.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// A VFS that passes everything to the default one and kills the process after the first write
// to a main database file at offset 0 once armed. In WAL mode only a checkpoint writes there.
sqlite3_vfs* realVfs = nullptr;
bool isArmed = false;

struct CrashFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool isMainDatabase;
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<CrashFile*>(file)->real;
}

int crashWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    const int result = realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
    if (isArmed && offset == 0 && reinterpret_cast<CrashFile*>(file)->isMainDatabase)
        ::kill(::getpid(), SIGKILL);
    return result;
}

const sqlite3_io_methods CrashMethods = {
    3,
    [](sqlite3_file* file) { return realOf(file)->pMethods->xClose(realOf(file)); },
    [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
        return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
    },
    crashWrite,
    [](sqlite3_file* file, sqlite3_int64 size) {
        return realOf(file)->pMethods->xTruncate(realOf(file), size);
    },
    [](sqlite3_file* file, int flags) {
        return realOf(file)->pMethods->xSync(realOf(file), flags);
    },
    [](sqlite3_file* file, sqlite3_int64* size) {
        return realOf(file)->pMethods->xFileSize(realOf(file), size);
    },
    [](sqlite3_file* file, int lock) { return realOf(file)->pMethods->xLock(realOf(file), lock); },
    [](sqlite3_file* file, int lock) {
        return realOf(file)->pMethods->xUnlock(realOf(file), lock);
    },
    [](sqlite3_file* file, int* isReserved) {
        return realOf(file)->pMethods->xCheckReservedLock(realOf(file), isReserved);
    },
    [](sqlite3_file* file, int operation, void* argument) {
        return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
    },
    [](sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); },
    [](sqlite3_file* file) { return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)); },
    [](sqlite3_file* file, int region, int regionBytes, int isExtending, void volatile** mapped) {
        return realOf(file)->pMethods->xShmMap(realOf(file), region, regionBytes, isExtending,
                                               mapped);
    },
    [](sqlite3_file* file, int offset, int count, int flags) {
        return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
    },
    [](sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); },
    [](sqlite3_file* file, int isDeleting) {
        return realOf(file)->pMethods->xShmUnmap(realOf(file), isDeleting);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
        return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, pages);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, void* pages) {
        return realOf(file)->pMethods->xUnfetch(realOf(file), offset, pages);
    },
};

int crashOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* crashFile = reinterpret_cast<CrashFile*>(file);
    crashFile->real = reinterpret_cast<sqlite3_file*>(crashFile + 1);
    crashFile->isMainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int result = realVfs->xOpen(realVfs, name, crashFile->real, flags, outFlags);
    crashFile->base.pMethods = crashFile->real->pMethods != nullptr ? &CrashMethods : nullptr;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: checkpoint_crash_probe ARCHIVE FRAMES\n");
        return 2;
    }
    realVfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs crashVfs = *realVfs;
    crashVfs.zName = "checkpoint-crash";
    crashVfs.szOsFile = static_cast<int>(sizeof(CrashFile)) + realVfs->szOsFile;
    crashVfs.xOpen = crashOpen;
    sqlite3_vfs_register(&crashVfs, 1);

    takahe::test::MissionSettings settings;
    settings.frameCount = std::strtoull(argv[2], nullptr, 10);
    {
        auto opened = takahe::archive::Archive::open(argv[1]);
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().message.c_str());
            return 1;
        }
        for (const auto& frame : takahe::test::missionFrames(settings))
            if (const auto added = opened.value().add(frame.view()); !added) {
                std::fprintf(stderr, "%s\n", added.error().message.c_str());
                return 1;
            }
        if (const auto committed = opened.value().commit(); !committed) {
            std::fprintf(stderr, "%s\n", committed.error().message.c_str());
            return 1;
        }
        std::printf("committed %zu\n", settings.frameCount);
        std::fflush(stdout);
        isArmed = true;
    } // closing checkpoints
    std::fprintf(stderr, "closing the archive wrote no page 1\n");
    return 3;
}
