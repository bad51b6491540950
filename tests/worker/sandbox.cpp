/*
 * Gives each test a temporary folder of its own and runs the worker on it, as a child process or
 * inside the test. For a child, strings and standard input are made first, then comes the fork,
 * and start_child sets up descriptors, user and limits before it execs; run waits and collects the
 * output, while spawn leaves the waiting to reap. call parses and runs the job in this process,
 * with scripted answers and the reports sent to memory. The chain functions build, count and
 * remove deep nests of folders by descriptor, one level at a time.
 */
#include "tests/worker/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "worker/ask.h"
#include "worker/cmdline.h"
#include "worker/functions.h"
#include "worker/copy_file.h"
#include "worker/files.h"
#include "worker/job.h"
#include "worker/report.h"

namespace fs = std::filesystem;

// An empty name does nothing, so callers may pass a folder that was never made. Errors are
// dropped, as this is cleanup.
void remove_folder(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    // read-only folders left by a test must not keep their files
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        // The rights are added while the iterator stands on the folder, before increment opens it.
        // Links are left out because permissions follows them and would change a target outside
        // the tree.
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir, ec);
}

// Makes a folder in /dev/shm and returns its name, or an empty string when it can't be made or has
// the same device number as the given path. The caller removes the folder.
std::string other_file_system_dir(const std::string& than) {
    char name[] = "/dev/shm/qv-worker-test-XXXXXX";
    if (!mkdtemp(name)) return "";
    struct stat a, b;
    if (stat(name, &a) != 0 || stat(than.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        rmdir(name);
        return "";
    }
    return name;
}

void CrossFileSystem::SetUp() {
    Sandbox::SetUp();
    // The base SetUp must have run, as the device of dir is compared. An empty result means there
    // is no second file system to test with.
    other = other_file_system_dir(dir);
}

void CrossFileSystem::TearDown() {
    remove_folder(other);
    Sandbox::TearDown();
}

// The script text is a member, not a local, so the pointer given to ask_script still points at
// live text while the test runs.
void Sandbox::SetUp() {
    renew();
    answer_script.clear();
    ask_script(answer_script.c_str());
    fill();
}

// The folder gets a new name, so a path taken from dir before the call no longer leads anywhere.
// The scripted answers stay as they are.
void Sandbox::refill() {
    renew();
    fill();
}

void Sandbox::renew() {
    remove_folder(dir);
    char name[] = "/tmp/qv-worker-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // Links in the path are resolved, so dir equals the working directory that a child started
    // there gets from getcwd.
    dir = fs::canonical(name).string();
}

// The script and the hook outlive the fixture, so they are reset here, or the next test in this
// process would inherit them.
void Sandbox::TearDown() {
    ask_script("");
    copy_written_hook = nullptr;
    remove_folder(dir);
}

// An empty name means the sandbox folder itself, which is how an empty cwd in the options starts
// the worker there.
std::string Sandbox::path(const std::string& name) const { return name.empty() ? dir : dir + "/" + name; }

void Sandbox::write(const std::string& name, const std::string& bytes, mode_t mode) {
    std::string p = path(name);
    // Removing the old entry first makes a new file: a link of that name is replaced instead of
    // written through, and a read-only file is no obstacle.
    unlink(p.c_str());
    std::ofstream(p, std::ios::binary) << bytes;
    // Set after the bytes are in, so that a mode without write permission can be asked for; chmod
    // also ignores the umask.
    chmod(p.c_str(), mode);
}

// A file that can't be opened reads as an empty string; exists tells it from an empty file.
std::string Sandbox::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool Sandbox::exists(const std::string& name) const {
    struct stat st;
    return lstat(path(name).c_str(), &st) == 0;
}

void Sandbox::make_dir(const std::string& name) { fs::create_directories(path(name)); }

// Sets access and modification time alike, to the whole second, and on a link itself rather than
// its target.
void Sandbox::set_mtime(const std::string& name, time_t when) {
    struct timespec times[2] = { { when, 0 }, { when, 0 } };
    utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// When lstat fails the structure stays all zero, so a missing file shows as st_mode 0.
struct stat Sandbox::stat_of(const std::string& name) const {
    struct stat st{};
    lstat(path(name).c_str(), &st);
    return st;
}

// Sorted, because a directory gives its entries in no fixed order and tests compare whole lists.
// Hidden names are included; a missing folder gives an empty list.
std::vector<std::string> Sandbox::names(const std::string& sub) const {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(path(sub), ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

extern char** environ;

namespace {

std::string read_back(int fd) {
    std::string bytes;
    char chunk[4096];
    // The child wrote through the same open file, so the offset stands at the end of its output.
    // The descriptor is closed here, and the caller must not use it again.
    lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(got));
    close(fd);
    return bytes;
}

// All a child needs, made before the fork: after it, in a test that runs threads, the child
// may only make calls that take no lock (no malloc), or it can hang on one a thread held.
struct ChildStart {
    std::string exe;
    std::string cwd;
    std::vector<std::string> words, env;   // env as "NAME=value"
    // These point into the strings of words and env, which must not change or move once the
    // pointers are taken.
    std::vector<char*> argv, envp;
};

std::string reachable_copy;

// Runs at exit of the test process; the children forked here leave by execve or _exit and so never
// remove the copy. The file goes first, as rmdir takes only an empty folder.
void remove_reachable_copy() {
    if (reachable_copy.empty()) return;
    unlink(reachable_copy.c_str());
    rmdir(fs::path(reachable_copy).parent_path().c_str());
}

// The worker where the user a test runs it as can reach it: the build may lie below a folder
// only its owner enters (a clone made in a mktemp -d folder), so a copy in a folder of its own.
const std::string& worker_for_anyone() {
    // A static made by a lambda, so the copy is made once, at the first need, and shared by later
    // runs. If a step fails, the path of the built worker is used instead.
    static const std::string exe = [] {
        char folder[] = "/tmp/qv-worker-exe-XXXXXX";
        if (!mkdtemp(folder)) return std::string(QV_WORKER_EXE);
        // mkdtemp makes the folder for its owner alone, which would shut out the user the child
        // becomes.
        chmod(folder, 0755);
        std::string copy = std::string(folder) + "/qv.exe";
        std::error_code ec;
        fs::copy_file(QV_WORKER_EXE, copy, ec);
        if (ec || chmod(copy.c_str(), 0755) != 0) return std::string(QV_WORKER_EXE);
        reachable_copy = copy;
        std::atexit(remove_reachable_copy);
        return copy;
    }();
    return exe;
}

void prepare_child(const std::string& cwd, const std::vector<std::string>& args, const RunOptions& options,
                   ChildStart* start) {
    start->exe = options.uid >= 0 ? worker_for_anyone() : std::string(QV_WORKER_EXE);
    start->cwd = cwd;
    start->words = { "qv.exe" };
    start->words.insert(start->words.end(), args.begin(), args.end());
    for (char** variable = environ; *variable; variable++) {
        std::string entry = *variable;
        bool replaced = false;
        // The "=" makes this a match of the whole name: QV_THREADS drops QV_THREADS=8 but not
        // QV_THREADS_X=1. Inherited entries are dropped before the new ones are added, so that a
        // name does not appear twice.
        for (const auto& [name, value] : options.env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        for (const std::string& name : options.unset) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) start->env.push_back(entry);
    }
    for (const auto& [name, value] : options.env) start->env.push_back(name + "=" + value);
    // Only now that both vectors are complete: another push_back could move the strings and leave
    // these pointers dangling. execve needs the null at the end of each list.
    for (std::string& word : start->words) start->argv.push_back(word.data());
    for (std::string& entry : start->env) start->envp.push_back(entry.data());
    start->argv.push_back(nullptr);
    start->envp.push_back(nullptr);
}

// The child's standard input as the options say, made before the fork: a pipe's bytes are
// in it already, so that no write can meet a child that has gone. -1 for /dev/null.
int make_input(const RunOptions& options) {
    if (options.input_from == INPUT_NULL) return -1;
    if (options.input_from == INPUT_FILE) {
        int fd = memfd_create("qv-in", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, options.input.data(), options.input.size()) != ssize_t(options.input.size())) return -1;
        // The child shares this offset, so without the rewind it would start reading at the end.
        lseek(fd, 0, SEEK_SET);
        return fd;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    // Nobody reads the pipe yet, so a write beyond its capacity would block here, before there is
    // any child.
    EXPECT_LE(options.input.size(), size_t(fcntl(ends[1], F_GETPIPE_SZ)));
    ssize_t put = ::write(ends[1], options.input.data(), options.input.size());
    EXPECT_EQ(put, ssize_t(options.input.size()));
    // With the only write end closed, the child meets the end of input after the last byte.
    close(ends[1]);
    return ends[0];
}

// Runs between fork and exec, on strings made beforehand. The exit status names the step that
// failed: 122 the account file's namespace or mount, 123 the change of user, 120 the working
// directory, 121 the exec.
[[noreturn]] void start_child(const ChildStart& start, const RunOptions& options, int out, int err, int in = -1) {
    setsid();   // no controlling terminal: /dev/tty can't be opened
    int null = open("/dev/null", O_RDONLY);
    if (options.output == OUTPUT_FULL) out = open("/dev/full", O_WRONLY);
    // The copies dup2 makes do not carry the close-on-exec flag, so 0, 1 and 2 reach the worker
    // while the originals opened with it go at the exec.
    dup2(in >= 0 ? in : null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // After the dup2 calls, so that a standard descriptor can be named: { 1 } starts the worker
    // with no standard output.
    for (int fd : options.closed) close(fd);
    // An ignored signal stays ignored across execve, so both cases are set outright instead of
    // left to what the test runner had.
    signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    // the worker's own handling of a file past the size limit is what is tested
    signal(SIGXFSZ, SIG_DFL);
    if (!options.passwd_file.empty()) {
        // the account file for this child alone; a user namespace where the test is no root
        if (geteuid() != 0 && unshare(CLONE_NEWUSER) != 0) _exit(122);
        // The mounts are made private first, or the bind over /etc/passwd could spread to the
        // namespace this one was copied from.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(options.passwd_file.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
            _exit(122);
    }
    // The group changes first, as after setuid the process may no longer have the right to do it.
    if (options.uid >= 0 && (setgid(gid_t(options.uid)) != 0 || setuid(uid_t(options.uid)) != 0)) _exit(123);
    // Done as the new user, who must therefore be able to enter the sandbox folder.
    if (chdir(start.cwd.c_str()) != 0) _exit(120);
    // after setuid, so that the start of the program is not refused: only its threads are
    if (options.process_limit >= 0) {
        struct rlimit limit = { rlim_t(options.process_limit), rlim_t(options.process_limit) };
        setrlimit(RLIMIT_NPROC, &limit);
    }
    if (options.open_files_limit >= 0) {
        struct rlimit limit = { rlim_t(options.open_files_limit), rlim_t(options.open_files_limit) };
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // a worker that hangs ends the test instead of stopping the whole run
    alarm(120);
    if (options.address_space_limit >= 0) {
        struct rlimit limit = { rlim_t(options.address_space_limit), rlim_t(options.address_space_limit) };
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.file_size_limit >= 0) {
        struct rlimit limit = { rlim_t(options.file_size_limit), rlim_t(options.file_size_limit) };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // execve returns only when it fails. _exit then ends the child without the test's exit
    // handlers or a second flush of its buffers.
    execve(start.exe.c_str(), start.argv.data(), start.envp.data());
    _exit(121);
}

}  // namespace

// Returns while the worker runs; reap must collect it. Standard input is /dev/null whatever the
// options say, and output is dropped unless a full disk is asked for.
pid_t Sandbox::spawn(const std::vector<std::string>& args, const RunOptions& options) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildStart start;
    prepare_child(path(options.cwd), args, options, &start);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) start_child(start, options, null, null);
    close(null);
    return child;
}

// A death by signal is given as a shell gives it: 128 plus the number, so SIGKILL (9) becomes 137.
int Sandbox::reap(pid_t child, long* max_rss_kb) {
    int status = 0;
    struct rusage usage{};
    wait4(child, &status, 0, &usage);
    if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome Sandbox::run(const std::vector<std::string>& args, const RunOptions& options) {
    // Memory files take the output without a reader, so the child can't block on a full pipe while
    // this process waits for it.
    int out = memfd_create("qv-out", MFD_CLOEXEC);
    int err = memfd_create("qv-err", MFD_CLOEXEC);
    int pipe_ends[2] = { -1, -1 };
    bool piped = options.output == OUTPUT_PIPE_CLOSED || options.output == OUTPUT_FIRST_LINE;
    // Closed before the fork, so the pipe has no reader at all and the worker's first write to it
    // fails.
    if (piped && pipe2(pipe_ends, O_CLOEXEC) == 0 && options.output == OUTPUT_PIPE_CLOSED) {
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
    int in = make_input(options);
    ChildStart start;
    prepare_child(path(options.cwd), args, options, &start);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) start_child(start, options, pipe_ends[1] >= 0 ? pipe_ends[1] : out, err, in);
    // While this process held a write end, the loop below would never see the end of the pipe if
    // the worker stopped without a newline.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    if (in >= 0) close(in);
    std::string first_line;
    // Byte by byte, to take nothing beyond the first line; the newline is dropped. Closing the
    // read end afterwards is what cuts the worker short.
    for (char c; pipe_ends[0] >= 0 && ::read(pipe_ends[0], &c, 1) == 1 && c != '\n';) first_line.push_back(c);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome{ WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_back(out), read_back(err) };
    // The worker wrote to the pipe here, so the memory file for its output is empty.
    if (options.output == OUTPUT_FIRST_LINE) outcome.out = first_line;
    return outcome;
}

// Runs the job in the test's own process, so hooks set by the test take effect. The working
// directory belongs to the whole process and is put back at the end.
Outcome Sandbox::call(const std::vector<std::string>& args, const std::string& answers) {
    std::vector<const char*> argv{ "qv.exe" };
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::string previous = fs::current_path().string();
    EXPECT_EQ(chdir(dir.c_str()), 0);
    answer_script = answers;
    ask_script(answer_script.c_str());
    char* out_bytes = nullptr;
    char* err_bytes = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE* out = open_memstream(&out_bytes, &out_size);
    FILE* err = open_memstream(&err_bytes, &err_size);
    report_to(out, err);
    Job job;
    std::string reason;
    int status = parse_command_line(int(argv.size()), argv.data(), &job, &reason);
    if (status != 0) report_usage(reason, job.function);
    else status = run_job(job);
    // The reports must let go of the streams before these are closed. fclose then settles the
    // buffers and sizes, which are read and freed only after it.
    report_to(nullptr, nullptr);
    fclose(out);
    fclose(err);
    Outcome outcome{ status, std::string(out_bytes, out_size), std::string(err_bytes, err_size) };
    free(out_bytes);
    free(err_bytes);
    EXPECT_EQ(chdir(previous.c_str()), 0);
    return outcome;
}

// Returns an empty string when the options are ready, or else the reason why the account can't be
// set up on this machine.
std::string Sandbox::set_up_account(const std::string& home, RunOptions* options) {
    // a namespace of the child's own shows the fake account file; try one first
    pid_t probe = fork();
    // Tried in a child because unshare changes the process that calls it. Root needs no user
    // namespace; others need one before they may make a mount namespace.
    if (probe == 0) _exit(geteuid() != 0 && unshare(CLONE_NEWUSER) != 0 ? 1 : unshare(CLONE_NEWNS) != 0 ? 1 : 0);
    int status = 0;
    waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no mount namespace can be made here";
    // as root the child runs as an unprivileged user that owns the home
    uid_t uid = geteuid() == 0 ? 65534 : geteuid();
    if (geteuid() == 0) {
        options->uid = int(uid);
        // lchown gives away a link itself, not the file it points to. The iterator skips the home
        // folder, which is therefore changed separately below.
        for (fs::recursive_directory_iterator it(path(home)), end; it != end; ++it)
            if (lchown(it->path().c_str(), uid, uid) != 0) return "the home cannot be given to an unprivileged user";
        if (chown(path(home).c_str(), uid, uid) != 0) return "the home cannot be given to an unprivileged user";
        // The sandbox folder was made for its owner alone; the other user must pass through it to
        // reach the home.
        chmod(dir.c_str(), 0755);
    }
    options->passwd_file = path("passwd");
    std::ofstream(options->passwd_file) << "me:x:" << uid << ":" << uid << ":me:" << path(home) << ":/bin/sh\n";
    return "";
}

namespace {

// Level 3 with length 12 gives "level-0003--"; a length below the bare name adds nothing. Making,
// counting and removing a chain must use the same length, or the names won't match.
std::string chain_name(int level, size_t length) {
    char name[24];
    snprintf(name, sizeof name, "level-%04d", level);
    std::string padded = name;
    if (padded.size() < length) padded.append(length - padded.size(), '-');
    return padded;
}

// Goes one level down from the directory open as fd, which it closes. Returns the level's
// directory, or -1 when there is none.
int go_down(int fd, int level, size_t name_length) {
    int next = openat(fd, chain_name(level, name_length).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Closed whether or not the next level opened, so a walk keeps one level open however deep the
    // chain is.
    close(fd);
    return next;
}

std::string read_at(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? "" : read_back(fd);
}

}  // namespace

// Depth counts the folders below top, and each level including top gets a file f. Depth 2 makes
// top, level 0 and level 1, so three files, and count_chain then returns 3.
void make_chain(const std::string& top, int depth, const std::string& text, size_t name_length) {
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0; i++) {
        int file = openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, text.data(), text.size()), ssize_t(text.size()));
        close(file);
        if (i == depth) break;
        ASSERT_EQ(mkdirat(fd, chain_name(i, name_length).c_str(), 0755), 0);
        fd = go_down(fd, i, name_length);
    }
    ASSERT_GE(fd, 0);
    close(fd);
}

int count_chain(const std::string& top, const std::string& text, size_t name_length) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int count = 0;
    for (; fd >= 0 && read_at(fd, "f") == text; count++) fd = go_down(fd, count, name_length);
    // Still open only when the text differed; at the bottom of the chain go_down has closed it and
    // returned -1.
    if (fd >= 0) close(fd);
    return count;
}

void remove_chain(const std::string& top, size_t name_length) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int depth = 0;
    // Walks to the deepest level while counting, with only the current folder open. For a chain of
    // depth 2 it ends in level 1 with depth at 2.
    for (int next; (next = openat(fd, chain_name(depth, name_length).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; depth++) {
        close(fd);
        fd = next;
    }
    // from the bottom up, each level's directory opened again from below
    for (int level = depth - 1; level >= -1; level--) {
        unlinkat(fd, "f", 0);
        if (level < 0) break;
        int above = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = above;
        // A folder can only be removed when empty and from its parent, hence f first, then the
        // step up.
        unlinkat(fd, chain_name(level, name_length).c_str(), AT_REMOVEDIR);
    }
    close(fd);
    remove_folder(top);
}

// Refuses control characters other than newline, so a tab fails too. The range 0x80 to 0x9F is a
// control as a single byte, but in UTF-8 it is written C2 80 to C2 9F: C2 9B fails, C2 A0 passes,
// and E2 82 AC passes though 82 lies in the range.
bool harmless(const std::string& text, bool utf8) {
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = text[i];
        if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
        if (!utf8 && c >= 0x80 && c < 0xA0) return false;
        if (utf8 && c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xA0) return false;
    }
    return true;
}

std::string command_text(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& word : args) text += word + " ";
    return text;
}

RunOptions held_memory_only() {
    RunOptions options;
    const char* asan = getenv("ASAN_OPTIONS");
    // With no quarantine AddressSanitizer lets freed memory be used again at once, so the peak
    // shows what the worker holds. It comes after the inherited options because a later setting
    // wins.
    options.env = { { "ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0" } };
    // eight threads, whatever the machine; under ThreadSanitizer one, as its shadow of each
    // thread's memory says nothing of the worker's
#if defined(__SANITIZE_THREAD__)
    options.env.push_back({ "QV_THREADS", "1" });
#else
    options.env.push_back({ "QV_THREADS", "8" });
#endif
    return options;
}
