/*
 * Starts the game binary as a child process, waits for it up to a deadline and returns how it
 * ended together with what it printed. Output goes to two files in the run's folder and not
 * through pipes, so the child can't block on a full pipe while the parent waits. The files are
 * read back once the child is gone. Each run empties them first, so runs that share a folder must
 * come one after another.
 */
#include "tests/app/app_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/command_line.h"

extern char** environ;

namespace apptest {

namespace {
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::string Run::describe() const {
  std::string how = timedOut ? "timed out" : signal ? "ended by signal " + std::to_string(signal)
                                                    : "exited with " + std::to_string(exitCode);
  std::string tail = err.size() > 3000 ? "..." + err.substr(err.size() - 3000) : err;
  return how + "; its error output:\n" + tail;
}

Run runGame(const std::vector<std::string>& args, const std::filesystem::path& folder, double timeoutSeconds) {
  std::filesystem::create_directories(folder);
  const auto outFile = folder / "stdout.txt", errFile = folder / "stderr.txt";
  testsupport::CommandLine cmd(VELMORA_APP_BINARY, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Relative paths of a run (a script's pictures) land in its own folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  Run run;
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cmd.argv[0], &actions, nullptr, cmd.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn() returns the error number itself, so strerror() gets rc and not errno. exitCode
  // stays -1.
  if (rc != 0) {
    run.err = "could not start " + cmd.words[0] + ": " + std::strerror(rc);
    return run;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (true) {
    // WNOHANG returns at once while the child lives, which leaves room to check the deadline about
    // every 5 ms.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waiting again after the kill collects the child, so no zombie remains.
      waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a timeout the status would show our own SIGKILL; skipping it keeps signal at 0, apart
  // from a crash.
  if (!run.timedOut) {
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.out = slurp(outFile);
  run.err = slurp(errFile);
  return run;
}

std::vector<std::string> headlessArgs(const std::filesystem::path& folder) {
  return {"--headless", "--no-audio", "--data", (folder / "data").string()};
}

}  // namespace apptest
