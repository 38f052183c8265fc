// A native program for install tests: writes the name it was started by and
// the file it runs from to the file named by ORVANE_REPORT.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int, char** argv) {
  const char* report = std::getenv("ORVANE_REPORT");
  if (!report) return 1;
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  const std::string part = std::string(report) + ".part";
  std::ofstream(part) << argv[0] << "\n" << exe << "\n";
  return std::rename(part.c_str(), report) == 0 ? 0 : 1;
}
