#include "support/sim.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testing_support {

std::string scratch_dir() {
  char pattern[] = "/tmp/vellmora-test-XXXXXX";
  // mkdtemp fills in the X's in place, so the pattern must be a writable array.
  const char* dir = mkdtemp(pattern);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  return dir;
}

SimRun run_sim(const std::string& options, const std::string& script) {
  std::string dir = scratch_dir();
  std::ofstream(dir + "/script") << script;
  // The runner is started with its words as they are, no shell between: the options are the
  // test's own words, split at the spaces.
  std::vector<std::string> words{VELLMORA_SIM};
  std::istringstream split(options);
  for (std::string word; split >> word;) words.push_back(word);
  for (const std::string& word : {std::string("--trace"), dir + "/trace", dir + "/script"})
    words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/errors").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  SimRun run;
  pid_t pid = 0;
  int raw = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream trace(dir + "/trace");
  for (std::string line; std::getline(trace, line);) {
    run.timed_trace.push_back(line);
    run.trace.push_back(line.substr(line.find(' ') + 1));
  }
  std::stringstream errors;
  errors << std::ifstream(dir + "/errors").rdbuf();
  run.errors = errors.str();
  std::error_code ignored;  // a scratch folder left behind harms no test
  std::filesystem::remove_all(dir, ignored);
  return run;
}

}  // namespace testing_support
