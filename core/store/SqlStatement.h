#pragma once
// A statement for the database: its SQL text and the ordered values bound to
// its "?" placeholders. Only fixed words and numbers the program computes are
// written into the text; everything else goes into `values`.
//
//   SqlStatement s{"update scorm set filename = ? where course_sco_id = ?", {name, key}};

#include <string>
#include <vector>

#include "core/store/SqlValue.h"

struct SqlStatement {
  SqlStatement() = default;
  SqlStatement(std::string text, std::vector<SqlValue> bound = {})
      : sql(std::move(text)), values(std::move(bound)) {}
  SqlStatement(const char* text, std::vector<SqlValue> bound = {})
      : sql(text ? text : ""), values(std::move(bound)) {}

  std::string sql;
  std::vector<SqlValue> values;
};
