#include "support/sim.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

std::string scratch_dir() {
  char pattern[] = "/tmp/vellmora-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  return dir;
}

SimRun run_sim(const std::string& options, const std::string& script) {
  std::string dir = scratch_dir();
  std::ofstream(dir + "/script") << script;
  std::string command = std::string(VELLMORA_SIM) + " " + options + " --trace " + dir + "/trace " +
                        dir + "/script 2>" + dir + "/errors";
  SimRun run;
  int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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
