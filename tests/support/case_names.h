// Readable names for the cases of parameterised tests: a case's own text made into a valid test name,
// and the name generators the case tables share. Test code only.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Letters and digits kept, each other run of characters one '_'; "case" when nothing is left.
inline std::string case_name(const std::string &text) {
  std::string n;
  for (char c : text) {
    if (std::isalnum((unsigned char)c)) n += c;
    else if (!n.empty() && n.back() != '_') n += '_';
  }
  while (!n.empty() && n.back() == '_') n.pop_back();
  return n.empty() ? "case" : n;
}

// A ROM path without its folders and extension: "a/b/1-clocking.nes" -> "1_clocking".
inline std::string rom_case_name(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return case_name(file);
}

// For tables whose rows carry a `name`.
struct NameOfCase {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T> &info) const {
    return case_name(info.param.name);
  }
};

// For tables of ROM paths.
struct NameOfRom {
  std::string operator()(const ::testing::TestParamInfo<const char *> &info) const {
    return rom_case_name(info.param);
  }
};
