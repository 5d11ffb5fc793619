// The formatter's command: vesk-fmt [-w | --check] [file...]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "format.h"
#include "io.h"

namespace {

using vesk::standardError;
using vesk::standardOutput;

constexpr std::string_view usage = "Usage: vesk-fmt [-w | --check] [file...]\n";
constexpr std::string_view help =
    "Lays out Vesk scripts in the one layout of Vesk: the formatted text of each\n"
    "file goes to standard output, or of standard input when no file is named\n"
    "(or \"-\").\n"
    "  -w       rewrite each file that would change in place\n"
    "  --check  name each file that would change, and exit with status 1 if any\n"
    "A script with a scan or parse error is left as it is; its errors are shown\n"
    "and the status is 1.\n";

// Print is the mode when no option is given; -w selects Write and --check selects Check.
enum class Mode { Print, Write, Check };

// The pieces go out through one writeAll call, and its result is dropped because a failed write to
// standard error has nowhere else to be reported.
void say(std::string_view a, std::string_view b = {}, std::string_view c = {},
         std::string_view d = {}) {
    (void)vesk::writeAll(standardError, {a, b, c, d});
}

// The whole of a descriptor's bytes, or the errno of the read that failed.
int readAll(int fd, std::string& text) {
    struct stat status {};
    // The size only saves regrowing the string. The loop below reads until end of input whatever
    // fstat said, so a pipe, or a file that grows meanwhile, is still read whole.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        text.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = vesk::readSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Replaces the file at `path` with `text`, as one step: a file beside it,
// of the same mode, renamed over it. A link is followed, and the file it
// names is replaced. Returns the step that failed and its errno.
std::optional<std::pair<std::string, int>> replaceFile(const char* path, std::string_view text) {
    // rename acts on a link itself, not on what it names, so the path is resolved first and the
    // later steps use the resolved one.
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
        return std::pair{std::string("resolve ") + path, errno};
    }
    struct stat status {};
    if (stat(resolved, &status) != 0) {
        return std::pair{std::string("stat ") + path, errno};
    }
    std::string temporary(resolved);
    // Cuts after the last slash: "/a/b" becomes "/a/", and the temporary name is added to that.
    // Being in the same directory keeps both names on one file system, which rename needs.
    temporary.resize(temporary.rfind('/') + 1);
    temporary += ".vesk-fmt-XXXXXX";
    // mkstemp replaces the Xs in place, so from here `temporary` holds the real name that rename,
    // unlink and the messages use.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return std::pair{"create " + temporary, errno};
    }
    // From here `failure` keeps the first error and `step` names what failed; each later step but
    // the close runs only while `failure` is 0.
    int failure = vesk::writeAll(fd, text);
    std::string step = "write " + temporary;
    // mkstemp makes a file only its owner can read and write, so the old mode is copied; the mask
    // drops the file type bits from st_mode.
    if (failure == 0 && fchmod(fd, status.st_mode & 07777) != 0) {
        failure = errno;
        step = "change the mode of " + temporary;
    }
    // The owner stays where the system lets it; elsewhere the file is ours.
    if (failure == 0 && (status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(fd, status.st_uid, status.st_gid) != 0) {
        // `failure` stays 0, so a refused change of owner does not stop the replacement.
        errno = 0;
    }
    // The bytes are forced out before the rename, so that a crash does not leave the script's name
    // on a file whose text never reached the disk.
    if (failure == 0 && fsync(fd) != 0) {
        failure = errno;
        step = "write " + temporary;
    }
    // The close comes first in the condition so that it runs even after a failure; its own error
    // counts only when there was none before.
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
        step = "write " + temporary;
    }
    if (failure == 0 && rename(temporary.c_str(), resolved) != 0) {
        failure = errno;
        step = std::string("replace ") + path;
    }
    // The script still has its old text here, since rename is the last step that can fail; only
    // the temporary file is removed.
    if (failure != 0) {
        unlink(temporary.c_str());
        return std::pair{step, failure};
    }
    return std::nullopt;
}

// Formats one script; `path` is nothing for standard input. Returns
// whether it went as asked: false after an error, or in Check mode when
// the script would change.
bool formatOne(const char* path, Mode mode) {
    const std::string_view name = path != nullptr ? path : "<stdin>";
    std::string source;
    int fd = vesk::standardInput;
    if (path != nullptr) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            say("vesk-fmt: open ", name, ": ", vesk::errorText(errno) + "\n");
            return false;
        }
    }
    const int failure = readAll(fd, source);
    // The read's error is already held in `failure`, so close cannot overwrite it.
    if (path != nullptr) {
        close(fd);
    }
    if (failure != 0) {
        say("vesk-fmt: read ", name, ": ", vesk::errorText(failure) + "\n");
        return false;
    }
    const std::optional<std::string> formatted = vesk::format(source);
    if (!formatted) {
        // format gives no reason when it returns nothing, so the source is gone through again to
        // list the errors. This comes before the mode is looked at, so a script with errors is
        // neither printed nor rewritten.
        for (const vesk::SourceError& error : vesk::sourceErrors(source, SIZE_MAX)) {
            say(name, ": ", error.text, "\n");
        }
        return false;
    }
    const bool changes = *formatted != source;
    if (mode == Mode::Write && path == nullptr) {
        // `mode` is this call's own copy: with "-w a -", the file is rewritten and standard input
        // is printed.
        mode = Mode::Print;  // nothing to rewrite
    }
    switch (mode) {
    case Mode::Print:
        if (const int failed = vesk::writeAll(standardOutput, *formatted); failed != 0) {
            say("vesk-fmt: write standard output: ", vesk::errorText(failed) + "\n");
            return false;
        }
        return true;
    case Mode::Check:
        if (changes) {
            (void)vesk::writeAll(standardOutput, {name, "\n"});
        }
        return !changes;
    case Mode::Write:
        // A file already in the layout is not replaced, so it keeps its modification time.
        if (!changes) {
            return true;
        }
        if (const auto failed = replaceFile(path, *formatted)) {
            say("vesk-fmt: ", failed->first, ": ", vesk::errorText(failed->second) + "\n");
            return false;
        }
        return true;
    }
    return false;
}

int run(int argc, char** argv) {
    Mode mode = Mode::Print;
    std::vector<const char*> paths;
    // Turned off by "--", after which "-w" names a file; a lone "-" still means standard input.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            (void)vesk::writeAll(standardOutput, {usage, help});
            return 0;
        } else if (options && arg == "--version") {
            (void)vesk::writeAll(standardOutput, "vesk-fmt " VESK_VERSION "\n");
            return 0;
        } else if (options && (arg == "-w" || arg == "--check")) {
            const Mode asked = arg == "-w" ? Mode::Write : Mode::Check;
            // Repeating one option is accepted, but -w together with --check ends with status 2.
            if (mode != Mode::Print && mode != asked) {
                say(usage);
                return 2;
            }
            mode = asked;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            say("vesk-fmt: unknown option ", arg, "\n", usage);
            return 2;
        } else {
            // A null path stands for standard input in formatOne.
            paths.push_back(arg == "-" ? nullptr : argv[i]);
        }
    }
    if (paths.empty()) {
        paths.push_back(nullptr);
    }
    // All arguments have been read by now, so a bad option anywhere on the command line stops the
    // run before a file is touched.
    bool allWell = true;
    for (const char* path : paths) {
        // formatOne stands on the left of && so that it runs for every path, even after an earlier
        // one failed.
        allWell = formatOne(path, mode) && allWell;
    }
    return allWell ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Ends the whole run: paths not yet reached are left alone, and files already rewritten
        // stay so.
        say("vesk-fmt: out of memory\n");
        return 1;
    }
}
