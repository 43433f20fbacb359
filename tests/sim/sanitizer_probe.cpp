// A double cast to an integer that cannot hold it, as a clock read from the command line once
// was: a build with the sanitizers must stop here (GCC's "undefined" alone lets it through).

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = std::strtod(argc > 1 ? argv[1] : "nan", nullptr);
  std::printf("%ld\n", static_cast<long>(seconds));
  return 0;
}
