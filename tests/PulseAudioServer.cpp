/*
 * Runs a private pulseaudio daemon for one test and queries it with the pactl and parec tools. The
 * constructor makes a temporary folder, saves this process's client variables and points them at
 * that folder's socket, then forks and execs the daemon and polls pactl until it answers. The
 * destructor stops the daemon, restores each saved variable and deletes the folder. Queries go
 * through popen, so the tools inherit the redirected variables, and the listing methods parse
 * pactl's text output.
 */
#include "tests/PulseAudioServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

/// The variables that lead PulseAudio and PipeWire clients to a server.
constexpr const char* kClientVariables[] = {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_CLIENTCONFIG",
                                            "PULSE_COOKIE", "XDG_RUNTIME_DIR", "PIPEWIRE_REMOTE"};

// Output is read until EOF. status gets pclose's raw wait status, so zero means exit code 0, and a
// failing command still returns what it printed.
std::string run(const std::string& command, int* status = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int result = pclose(pipe);
  if (status) *status = result;
  return output;
}

std::string trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c); };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  // The reverse search finds the last non-blank character and base() points just past it; an
  // all-blank text ends up empty.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

}  // namespace

PulseAudioServer::PulseAudioServer() {
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tollmere-pulse-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the daemon's folder");
  folder_ = pattern;
  const std::string socket = folder_ + "/native";
  // Clients read this through PULSE_CLIENTCONFIG below, so none of them spawns a daemon of its
  // own.
  std::ofstream(folder_ + "/client.conf") << "autospawn = no\n";

  for (const char* name : kClientVariables) {
    const char* value = std::getenv(name);
    // An unset variable is saved as a marker beginning with byte 0x01, which the destructor turns
    // back into unsetenv.
    savedEnvironment_.emplace_back(name, value ? value : std::string("\x01unset"));
  }
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", (folder_ + "/client.conf").c_str(), 1);
  setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  setenv("PIPEWIRE_REMOTE", (folder_ + "/no-pipewire").c_str(), 1);

  // -n: no default script, so only the modules named here; the state stays in the folder.
  const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
  const std::string log = folder_ + "/daemon.log";
  std::vector<std::string> arguments = {"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
                                        "--exit-idle-time=-1", "--system=no", "--log-target=file:" + log,
                                        "-L", protocol};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The daemon gets only these variables, so its home, state and runtime files stay in the folder.
  const std::string home = "HOME=" + folder_, state = "PULSE_STATE_PATH=" + folder_;
  std::vector<std::string> environment = {home, state, "XDG_RUNTIME_DIR=" + folder_,
                                          "PULSE_RUNTIME_PATH=" + folder_, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program;
  // A later folder overwrites an earlier hit, so /usr/local/bin wins over /usr/bin when both have
  // it.
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (access((std::string(folder) + "/pulseaudio").c_str(), X_OK) == 0) program = std::string(folder) + "/pulseaudio";
  }
  if (program.empty()) throw std::runtime_error("pulseaudio is not installed (scripts/setup installs it)");
  const pid_t parent = getpid();
  daemon_ = fork();
  if (daemon_ < 0) throw std::runtime_error("cannot start pulseaudio");
  if (daemon_ == 0) {
    // A test that is killed takes its daemon with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the test died before prctl ran, no death signal is armed; the child then has another
    // parent and exits instead of running on.
    if (getppid() != parent) _exit(1);
    // Its log goes to its file; nothing of the test's output stays open in it.
    const int null = open("/dev/null", O_RDWR);
    // Input, output and error all become /dev/null, so the daemon holds none of the test's pipes.
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  QElapsedTimer waited;
  waited.start();
  // Every 50 ms: a zero pactl info status means ready, a reaped child means the daemon quit, and
  // after 20 s the start fails.
  for (;;) {
    int status = 0;
    run("pactl info", &status);
    if (status == 0) break;
    if (waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
      daemon_ = -1;
      throw std::runtime_error("pulseaudio ended at start; see " + log);
    }
    if (waited.elapsed() > 20000) throw std::runtime_error("pulseaudio does not answer; see " + log);
    QThread::msleep(50);
  }
}

PulseAudioServer::~PulseAudioServer() {
  if (daemon_ > 0) {
    // The daemon is reaped before its folder is removed below.
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
  for (const auto& [name, value] : savedEnvironment_) {
    if (value == "\x01unset") {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // This overload reports errors in ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string PulseAudioServer::pactl(const std::string& arguments) const {
  int status = 0;
  std::string output = run("pactl " + arguments, &status);
  if (status != 0) throw std::runtime_error("pactl " + arguments + " failed");
  return output;
}

// load-module prints the new module's index; output that is not a number makes stoi throw.
int PulseAudioServer::loadNullSink(const std::string& name, const std::string& description) {
  return std::stoi(pactl("load-module module-null-sink sink_name=" + name +
                         " sink_properties=device.description=" + description));
}

void PulseAudioServer::unloadModule(int index) { pactl("unload-module " + std::to_string(index)); }

// First maps each sink index to its name from the short listing, then reads the long sink-input
// listing line by line: each 'Sink Input #' line opens a record that later lines fill, and lines
// before the first are skipped.
std::vector<PulseAudioServer::SinkInput> PulseAudioServer::sinkInputs() const {
  std::map<std::string, std::string> sinkNames;
  std::istringstream sinks(pactl("list short sinks"));
  for (std::string line; std::getline(sinks, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) sinkNames[index] = name;
  }
  std::vector<SinkInput> inputs;
  std::istringstream listing(pactl("list sink-inputs"));
  for (std::string line; std::getline(listing, line);) {
    const std::string text = trimmed(line);
    if (text.rfind("Sink Input #", 0) == 0) {
      inputs.push_back({});
    } else if (!inputs.empty() && text.rfind("Sink:", 0) == 0) {
      // After the 5 characters of 'Sink:', 'Sink: 3' gives index 3; an index missing from the map
      // yields an empty name.
      inputs.back().sink = sinkNames[trimmed(text.substr(5))];
    } else if (!inputs.empty() && text.rfind("media.name = ", 0) == 0) {
      std::string value = text.substr(13);
      // Drops the surrounding quotes, so "Tone" in quotes becomes Tone.
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      inputs.back().mediaName = value;
    }
  }
  return inputs;
}

std::vector<std::string> PulseAudioServer::sinksInUse() const {
  std::vector<std::string> names;
  for (const SinkInput& input : sinkInputs()) names.push_back(input.sink);
  std::sort(names.begin(), names.end());
  return names;
}

int PulseAudioServer::peakOf(const std::string& sink, double seconds) const {
  constexpr int kRate = 8000;
  FILE* pipe = popen(("parec --raw --format=s16le --channels=1 --rate=" + std::to_string(kRate) +
                      " --latency-msec=20 -d " + sink + ".monitor 2>/dev/null")
                         .c_str(),
                     "r");
  if (!pipe) throw std::runtime_error("cannot run parec");
  // Two bytes per mono sample: 0.5 s at 8000 Hz is 4000 samples, 8000 bytes; fread waits until it
  // has them or parec stops.
  const size_t wanted = static_cast<size_t>(seconds * kRate) * 2;
  std::vector<unsigned char> bytes(wanted);
  const size_t got = fread(bytes.data(), 1, wanted, pipe);
  // parec ends on its next write into the closed pipe.
  pclose(pipe);
  int peak = 0;
  for (size_t i = 0; i + 1 < got; i += 2) {
    // Bytes 0x00 0x80 combine to 0x8000, which the int16_t cast reads as -32768.
    const int sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
    peak = std::max(peak, std::abs(sample));
  }
  // abs(-32768) is 32768, so the clamp keeps the result within 0 to 32767.
  return std::min(peak, 32767);
}
