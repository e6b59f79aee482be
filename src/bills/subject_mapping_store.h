#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "db/connection.h"

// The statements of 票据科目转换.
namespace SubjectMappingStore {

struct Mapping {
  QString 发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注;
};

// Every mapping, shorter codes first, then by code.
bool list(std::vector<Mapping>* rows, db::DbError* error);
// The first row of a code; nullopt when there is none (or on error, with *error set).
std::optional<Mapping> find(const QString& code, db::DbError* error);
bool exists(const QString& code, bool* found, db::DbError* error);
// The operator and the time of the save go with every write.
bool insert(const Mapping& m, const QString& userCode, db::DbError* error);
// Rewrites the row of `code`; *changed = rows written.
bool update(const QString& code, const Mapping& m, const QString& userCode, int* changed, db::DbError* error);
bool remove(const QString& code, int* changed, db::DbError* error);

}  // namespace SubjectMappingStore
