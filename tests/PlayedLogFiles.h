#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"

/// A CSV file read back by RFC 4180, independently of the writer: records of fields, quotes
/// undone, and whether every record ended in CR LF.
struct CsvFile {
  std::vector<std::vector<std::string>> records;
  bool crlf = true;
};

inline CsvFile parseCsv(const std::string& text) {
  CsvFile file;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, fieldStarted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\r' || c == '\n') {
      if (c == '\n' || i + 1 >= text.size() || text[i + 1] != '\n') file.crlf = false;
      if (c == '\r') ++i;
      record.push_back(field);
      file.records.push_back(record);
      record.clear();
      field.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (fieldStarted || !record.empty()) {
    record.push_back(field);
    file.records.push_back(record);
    file.crlf = false;
  }
  return file;
}

/// The rows of a day's file, each as column name to value; empty when the file is not there.
/// `header` gets the file's first record.
inline std::vector<std::map<std::string, std::string>> playedRows(const std::filesystem::path& path,
                                                                   std::vector<std::string>* header = nullptr) {
  std::ifstream in(path, std::ios::binary);
  const CsvFile file = parseCsv(std::string(std::istreambuf_iterator<char>(in), {}));
  std::vector<std::map<std::string, std::string>> rows;
  if (file.records.empty()) return rows;
  if (header) *header = file.records[0];
  for (size_t r = 1; r < file.records.size(); ++r) {
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < file.records[0].size() && c < file.records[r].size(); ++c)
      row[file.records[0][c]] = file.records[r][c];
    if (file.records[r].size() != file.records[0].size()) row["#fields"] = std::to_string(file.records[r].size());
    rows.push_back(row);
  }
  return rows;
}

/// A local date and time as the clock's day count.
inline double dayCount(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                       int ms = 0) {
  using namespace std::chrono;
  const auto days = (sys_days{std::chrono::year{year} / month / day} - sys_days{1899y / December / 30}).count();
  return days + (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / 86400000.0;
}
