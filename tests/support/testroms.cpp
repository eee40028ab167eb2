#include "testroms.h"
#include <fstream>
#include <sstream>
#include <sys/stat.h>

std::string testrom_path(const std::string &relative) { return std::string(CYC_TESTROMS_DIR) + "/" + relative; }

bool testroms_present() {
  struct stat st {};
  return stat(CYC_TESTROMS_DIR "/manifest.tsv", &st) == 0;
}

std::string read_file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
