/*
 * Runs the simulator as a separate process and reads back what it leaves behind. run_sim puts the
 * script in a fresh folder from scratch_dir, runs the command through the shell, loads the trace,
 * errors and status into memory and then removes the folder. read_png stands apart and turns a
 * saved picture into one colour index per pixel.
 */
#include "support/sim.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

Picture read_png(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error callback was given to libpng, so a failed call below jumps back to this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad PNG " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
    throw std::runtime_error("not an 8-bit indexed PNG: " + path);
  Picture p;
  p.width = int(png_get_image_width(png, info));
  p.height = int(png_get_image_height(png, info));
  p.pixels.resize(std::size_t(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    png_read_row(png, &p.pixels[std::size_t(y) * p.width], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return p;
}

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
  std::string command = std::string(VELLMORA_SIM) + " " + options + " --trace " + dir + "/trace " +
                        dir + "/script 2>" + dir + "/errors";
  SimRun run;
  int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream trace(dir + "/trace");
  for (std::string line; std::getline(trace, line);) {
    run.timed_trace.push_back(line);
    // Keeps what follows the first space: "120 beep" gives "beep". A line without a space stays
    // whole, since npos + 1 is 0.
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
