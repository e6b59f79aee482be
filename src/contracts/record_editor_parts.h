#pragma once
#include <QString>

#include "contracts/editor_messages.h"
#include "contracts/record_checks.h"

// What the record editor's files share (record_editor.cpp and the building, loading, saving and
// counterparty files beside it): its mode and button texts, the prompts its boxes start with, its
// failure reports and the guard for its own writes into the boxes.
namespace RecordEditorParts {

inline const QString k新增 = QStringLiteral("新增");
inline const QString k修改 = QStringLiteral("修改");
inline const QString k查看 = QStringLiteral("查看");
inline const QString k提交 = QStringLiteral("提交");
inline const QString k流转情况 = QStringLiteral("流转情况");
using RecordChecks::kNumberPrompt;
inline const QString kAutoNumber = QStringLiteral("<保存时自动生成编号>");

inline void reportDbError(const db::DbError& e) { EditorMessages::dbError(e); }
inline void reportDescription(const db::DbError& e) { EditorMessages::description(e); }
inline void reportProblem(const QString& text) { EditorMessages::problem(text); }

// true while the window fills itself, so that its own writes are no user edits
class Flag {
 public:
  explicit Flag(bool& f) : f_(f), old_(f) { f_ = true; }
  ~Flag() { f_ = old_; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& f_;
  bool old_;
};

}  // namespace RecordEditorParts
