// SPDX-License-Identifier: MIT
// Time from the start of a program to its window's first paint: the Hushfold program beside a bare Qt program
// that shows one plain text box of the same size, started in turns on an Xvfb display of the benchmark's own.
//
// The paint is seen from outside the processes, as the X server sees it. A client of the benchmark watches the
// root window with the Damage extension; a program has painted when a damaged rectangle holds more than one
// colour. That is a window's first frame: the root is black (-br), and a toolkit window has no background of
// its own that the server would fill. The time runs from just before the program is spawned to that damage
// event, so it holds the exec, the dynamic linking, the toolkit's start, the window's making and its first
// frame as far as the server has drawn it.
//
// Other programs to compare (a Hushfold program of another build, say) may follow the benchmark's options on
// the command line; they take their turns too. Xvfb takes the first free display number unless --display=:N
// names one. The figures are medians over the iterations, in which every
// program starts once, in a rotating order. Pin the run with taskset: Xvfb and the programs inherit it.
//
// SettingsFile/<what> starts the Hushfold program alone with its user settings file replaced by something no
// settings file should be (a FIFO, a link to an endless device, a sparse file of gigabytes, a folder), or by
// a file of the largest size it reads, which gives the longest password the box takes. Besides the time to
// the first paint it gives the program's peak resident memory, as the kernel counts it for the process
// (ru_maxrss). A start that paints nothing within ten seconds is reported as an error.

#include "bench/benchmark_string.h"
#include "bridge/settings.h"
#include "widgets/limits.h"

#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::string path;
};

std::vector<Program> programs;
std::string displayName;
std::string configFolder; // empty, so that neither program reads the user's settings

// Spawns path with the given environment, its output discarded; the process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<char*> args, env;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Ends the process; its peak resident memory in KiB.
long Stop(pid_t pid) {
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    return usage.ru_maxrss;
}

// The benchmark's environment with the display, the platform and the settings folders set for the programs.
std::vector<std::string> ProgramEnvironment(const std::string& settingsFolder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XDG_CONFIG_HOME" && name != "XDG_CONFIG_DIRS" &&
            name != "WAYLAND_DISPLAY")
            env.emplace_back(entry);
    }
    env.push_back("DISPLAY=" + displayName);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_CONFIG_HOME=" + settingsFolder);
    env.push_back("XDG_CONFIG_DIRS=" + settingsFolder);
    return env;
}

// Xvfb on the display asked for, or on one of its own choosing; it writes the number to the pipe once it
// takes clients. The process id, or -1.
pid_t StartXvfb(const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-br", "-nolisten", "tcp"};
    if (!display.empty())
        argv.insert(argv.begin() + 1, display);
    const pid_t pid = Spawn(argv, {});
    close(fds[1]);
    char number[16] = {};
    const ssize_t n = pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
    close(fds[0]);
    if (n <= 0) {
        if (pid > 0)
            Stop(pid);
        return -1;
    }
    displayName = ":";
    displayName += std::to_string(std::atoi(number));
    return pid;
}

class Observer {
public:
    bool Open() {
        connection_ = xcb_connect(displayName.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        xcb_damage_create(connection_, xcb_generate_id(connection_), root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        Settle();
        return true;
    }

    ~Observer() {
        if (connection_)
            xcb_disconnect(connection_);
    }

    // Waits until no window of an earlier program is left, then forgets every event so far.
    void Settle() {
        for (;;) {
            auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
            const int windows = tree ? xcb_query_tree_children_length(tree) : 0;
            free(tree);
            if (windows == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            free(event);
    }

    // The time of the first damage that holds a picture, or nothing before the deadline.
    std::optional<Clock::time_point> FirstPaint(Clock::time_point deadline) {
        const int fd = xcb_get_file_descriptor(connection_);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto now = Clock::now();
                const bool painted = (event->response_type & 0x7F) == damageNotify_ &&
                                     HoldsPicture(reinterpret_cast<xcb_damage_notify_event_t*>(event)->area);
                free(event);
                if (painted)
                    return now;
            }
            if (xcb_connection_has_error(connection_))
                return std::nullopt;
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, 100);
        }
        return std::nullopt;
    }

private:
    bool HoldsPicture(const xcb_rectangle_t& area) {
        auto* image = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, area.x, area.y,
                                                        area.width, area.height, 0x00FFFFFF),
                                          nullptr);
        if (!image)
            return false;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        const int pixel = 4; // depth 24 in 32 bits
        bool colours = false;
        for (int i = pixel; i + pixel <= length && !colours; i += pixel)
            colours = !std::equal(data, data + pixel, data + i);
        free(image);
        return colours;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageNotify_ = 0;
};

std::unique_ptr<Observer> observer;

struct Start {
    double ms = -1; // from the spawn to the first paint; negative when the program did not paint
    long peakKiB = 0;
};

Start FirstPaint(const Program& program, const std::vector<std::string>& environment) {
    observer->Settle();
    const auto start = Clock::now();
    const pid_t pid = Spawn({program.path}, environment);
    if (pid < 0)
        return {};
    const std::optional<Clock::time_point> painted = observer->FirstPaint(start + std::chrono::seconds(10));
    Start result;
    result.peakKiB = Stop(pid);
    if (painted)
        result.ms = std::chrono::duration<double, std::milli>(*painted - start).count();
    return result;
}

// Milliseconds from the spawn to the first paint, or a negative number when the program did not paint.
double FirstPaintMs(const Program& program) {
    static const std::vector<std::string> environment = ProgramEnvironment(configFolder);
    return FirstPaint(program, environment).ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_FirstPaint(benchmark::State& state) {
    for (const Program& program : programs) { // warm: the files in the page cache, the font caches built
        if (FirstPaintMs(program) < 0) {
            state.SkipWithError(bench::BenchmarkString(program.path + " showed no painted window"));
            return;
        }
    }
    std::vector<std::vector<double>> samples(programs.size());
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t p = (turn + k) % programs.size();
            const double ms = FirstPaintMs(programs[p]);
            if (ms < 0) {
                state.SkipWithError(bench::BenchmarkString(programs[p].path + " showed no painted window"));
                return;
            }
            samples[p].push_back(ms);
        }
        ++turn;
        state.SetIterationTime(samples[0].back() / 1000);
    }
    const double bare = Median(samples[1]);
    for (size_t p = 0; p < programs.size(); ++p) {
        const double median = Median(samples[p]);
        state.counters[programs[p].name + "_ms"] = median;
        if (p != 1)
            state.counters[programs[p].name + "_per_bare"] = median / bare;
    }
    state.counters["samples"] = static_cast<double>(samples[0].size());
}

// What stands at the user settings file's name.
enum class Odd { None, LargestRead, Fifo, LinkToZero, LinkToRandom, Sparse1G, Sparse2G, Folder };

// A settings folder of its own for the case, under the benchmark's folder; empty when it cannot be made.
std::string SettingsFolder(Odd odd) {
    const std::string folder = configFolder + "/" + std::to_string(static_cast<int>(odd));
    const std::string path = folder + "/Hushfold/Hushfold.conf";
    if (mkdir(folder.c_str(), 0700) != 0 || mkdir((folder + "/Hushfold").c_str(), 0700) != 0)
        return {};
    bool made = true;
    // The file starts with the text given and runs on to the size given, as a hole where it is larger.
    const auto file = [&](const std::string& text, off_t size) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        made = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
               ftruncate(fd, size) == 0;
        if (fd >= 0)
            close(fd);
    };
    const std::string line = "DemoPassword=from the file\n";
    // The largest file read: the longest password the box takes, then a comment up to the size.
    std::string largest = "DemoPassword=" + std::string(kPasswordMaxLength, 'p') + "\n#";
    largest.resize(static_cast<size_t>(kSettingsMaxBytes), '#');
    switch (odd) {
    case Odd::None: break;
    case Odd::LargestRead: file(largest, kSettingsMaxBytes); break;
    case Odd::Fifo: made = mkfifo(path.c_str(), 0600) == 0; break;
    case Odd::LinkToZero: made = symlink("/dev/zero", path.c_str()) == 0; break;
    case Odd::LinkToRandom: made = symlink("/dev/urandom", path.c_str()) == 0; break;
    case Odd::Sparse1G: file(line, off_t{1} << 30); break;
    case Odd::Sparse2G: file(line, off_t{2} << 30); break;
    case Odd::Folder: made = mkdir(path.c_str(), 0700) == 0; break;
    }
    return made ? folder : std::string();
}

// Removes what SettingsFolder made.
void RemoveSettingsFolder(const std::string& folder) {
    const std::string path = folder + "/Hushfold/Hushfold.conf";
    if (unlink(path.c_str()) != 0)
        rmdir(path.c_str());
    rmdir((folder + "/Hushfold").c_str());
    rmdir(folder.c_str());
}

void BM_SettingsFile(benchmark::State& state, Odd odd) {
    const std::string folder = SettingsFolder(odd);
    if (folder.empty()) {
        state.SkipWithError("the settings file could not be made");
        return;
    }
    const std::vector<std::string> environment = ProgramEnvironment(folder);
    const char* const unpainted = "the program showed no painted window within 10 s";
    std::vector<double> ms, peakMiB;
    if (FirstPaint(programs[0], environment).ms < 0) // warm
        state.SkipWithError(unpainted);
    for (auto _ : state) {
        const Start start = FirstPaint(programs[0], environment);
        if (start.ms < 0) {
            state.SkipWithError(unpainted);
            break;
        }
        ms.push_back(start.ms);
        peakMiB.push_back(static_cast<double>(start.peakKiB) / 1024);
        state.SetIterationTime(start.ms / 1000);
    }
    RemoveSettingsFolder(folder);
    if (state.error_occurred())
        return;
    state.counters["first_paint_ms"] = Median(ms);
    state.counters["peak_MiB"] = Median(peakMiB);
    state.counters["peak_MiB_max"] = *std::max_element(peakMiB.begin(), peakMiB.end());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    programs = {{"hushfold", HUSHFOLD_PROGRAM}, {"bare", BARE_PROGRAM}};
    std::string display;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("--display="))
            display = arg.substr(std::string_view("--display=").size());
        else
            programs.push_back({"other" + std::to_string(programs.size() - 1), argv[i]});
    }

    char folder[] = "/tmp/hushfold-startup-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    configFolder = folder;
    const pid_t xvfb = StartXvfb(display);
    observer = std::make_unique<Observer>();
    int status = 1;
    if (xvfb > 0 && observer->Open()) {
        benchmark::RegisterBenchmark("FirstPaint", BM_FirstPaint)
            ->UseManualTime()
            ->MinTime(4)
            ->Unit(benchmark::kMillisecond);
        const std::pair<const char*, Odd> odds[] = {{"none", Odd::None},
                                                    {"largest_read", Odd::LargestRead},
                                                    {"fifo", Odd::Fifo},
                                                    {"link_to_dev_zero", Odd::LinkToZero},
                                                    {"link_to_dev_urandom", Odd::LinkToRandom},
                                                    {"sparse_1GiB", Odd::Sparse1G},
                                                    {"sparse_2GiB", Odd::Sparse2G},
                                                    {"folder", Odd::Folder}};
        for (const auto& [name, odd] : odds)
            benchmark::RegisterBenchmark(bench::BenchmarkString(std::string("SettingsFile/") + name), BM_SettingsFile,
                                         odd)
                ->UseManualTime()
                ->Iterations(10)
                ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        status = 0;
    } else {
        std::fputs("startup bench: no Xvfb with the Damage extension\n", stderr);
    }
    benchmark::Shutdown();
    observer.reset();
    if (xvfb > 0)
        Stop(xvfb);
    rmdir(folder);
    return status;
}
