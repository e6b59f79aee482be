/*
 * Runs the submit and flow button of the contract editor. submit() reads the type's flags, the
 * head post and the default steps in turn, builds the route from them, and then chooses between
 * direct approval, the countersign dialog and the office document. The Request carries the
 * editor's fields in and its callbacks carry the outcome back, so nothing is kept here between
 * clicks. Each click rebuilds the route from the database.
 */
#include "approval/submission.h"

#include "approval/countersign_dialog.h"
#include "approval/countersign_sheet.h"
#include "approval/office_filing.h"
#include "approval/status_lists.h"
#include "common/stored_after_loss.h"
#include "common/unknown_saves.h"
#include "contracts/contract_list.h"
#include "contracts/department_rules.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"

namespace Submission {
namespace {

// The click's one error form: number, "|", description; OK, no icon.
void clickError(const db::DbError& e) {
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.number + QLatin1Char('|') + e.description);
}

void showFlow(const Request& w) {
  // The number and the contract are captured by value, so the filler does not depend on the
  // request still existing when it is called. An empty officeNumber selects the internal route's
  // tasks.
  w.showFlow([number = w.officeNumber, contractNo = w.合同编号](FlexGrid* grid, QWidget* window) {
    if (number.isEmpty())
      StatusLists::fillInternal(grid, contractNo);
    else
      StatusLists::fillOffice(grid, window, number);
  });
}

void submit(const Request& w) {
  const LoginContextT& login = LoginContext();
  const QString typeText = w.合同类型;
  // The type text must hold its code and name parted by a blank; without one there is no code to
  // look up, and the click ends before any query.
  if (!typeText.contains(QLatin1Char(' '))) {
    clickError(
        db::DbError{QStringLiteral("5"), QStringLiteral("合同类型“") + typeText + QStringLiteral("”中没有类型编号")});
    return;
  }
  const QString typeCode = codeOf(typeText);
  EditorRoute state;
  db::DbError e;
  const std::optional<TypeRouteFlags> flags = readTypeRouteFlags(typeCode, &e);
  if (!flags) {
    clickError(e);
    return;
  }
  bool head = false;
  // For a type that is not found both defaults stay: not multi-level and no head step. A found
  // type with 单级流转 false is multi-level.
  if (flags->found) {
    state.multiLevel = !flags->单级流转;
    head = flags->部门主管审批;
  }
  state.route.clear();

  QString headPost;
  if (head) {
    const std::optional<QString> post = 部门主管岗位(login.DeptCode, &e);
    if (!post) {
      clickError(e);
      return;
    }
    headPost = *post;
    // A missing head post does not forbid the submission: on Yes the route is built without a head
    // step, and any other answer ends the click with nothing written.
    if (headPost.isEmpty() &&
        Prompt::show(QStringLiteral("该合同类别设置了部门主管审批，但是[") + login.DeptName +
                         QStringLiteral("]部门主管不存在，是否继续提交？"),
                     Prompt::Icon::Information, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
      return;
  }
  const std::optional<QList<TemplateStep>> steps = 类型流转路径(typeCode, &e);
  if (!steps) {
    clickError(e);
    return;
  }
  state.route = 组装路径(head, login.DeptCode, headPost, *steps);

  // Reached when the type has no default steps and no head step was added. Only a failed statement
  // comes back as an error; a user who declines gets no box.
  if (state.route.isEmpty()) {
    if (const std::optional<db::DbError> failed = 未设置处理(w)) clickError(*failed);
    return;
  }

  QString sheet, plan;
  const std::optional<bool> office = CountersignSheet::在行政办公审批(sheet, plan, &e);
  if (!office) {
    clickError(e);
    return;
  }
  // The dialog receives the request only. The route assembled above served on this road just to
  // show that the type has one.
  if (!*office) {
    openCountersign(w);
    return;
  }
  if (!OA审批文件生成(w, sheet, plan, &e)) {
    clickError(e);
    return;
  }
  // An empty number means that nothing was confirmed as filed. Messages, and the refresh for a
  // contract submitted elsewhere, are dealt with inside that call, so none are added here.
  if (生成会签文件(w, state, sheet, plan).isEmpty()) return;
  w.changed();
  Prompt::show(QStringLiteral("提交完成"));
}

}  // namespace

void Command9_Click(const Request& editor) {
  if (editor.submit)
    submit(editor);
  else
    showFlow(editor);
}

// nullopt means only that no statement failed: it is also returned when the user says no to both
// questions. The caller cannot tell from it whether the contract was submitted.
std::optional<db::DbError> 未设置处理(const Request& w) {
  const QString number = w.合同编号;
  if (Prompt::show(QStringLiteral("相应的合同流转路径未设置，是否为审批通过？"), Prompt::Icon::None, QString(),
                   Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
    // The submission and the end of the flow are stored together, with 提交日期 set to today at 00:00.
    const db::Dialect d = db::dialect();
    const QDate today = QDate::currentDate();
    db::DbError e;
    // a contract submitted meanwhile elsewhere keeps its own submission
    if (!db::exec(
            QStringLiteral("UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = ?, 流转结束日期 = ?, 流转通过 = 1 "
                           "WHERE 合同编号 = ? AND 提交日期 IS NULL"),
            {d.dateTimeParam(QDateTime(today, QTime(0, 0))), QStringLiteral("审批通过"), d.dateParam(today), number},
            &e))
      return e;
    // The number of rows changed is not asked for, so the editor refreshes even when the contract
    // had been submitted elsewhere and the update matched nothing.
    w.changed();
    return std::nullopt;
  }
  if (Prompt::show(QStringLiteral("是否采用自定义审批路径？"), Prompt::Icon::None, QString(), Prompt::Buttons::YesNo) !=
      Prompt::Answer::Yes)
    return std::nullopt;
  // Whatever the dialog answers, the editor is refreshed afterwards.
  openCountersign(w);
  w.changed();
  return std::nullopt;
}

// sheet and plan come in as templates and go out filled. The sheet is replaced before the plan is
// looked at, so after a false return the caller must not go on with either.
bool OA审批文件生成(const Request& w, QString& sheet, QString& plan, db::DbError* error) {
  CountersignSheet::Fields f;
  f.合同名称 = w.合同名称;
  f.编号 = w.合同编号;
  f.合同部门 = w.合同部门;
  f.合同类型 = w.合同类型;
  f.起始日期 = w.起始日期;
  f.终止日期 = w.终止日期;
  f.合同金额 = w.合同金额;
  f.对方单位 = w.对方单位;
  f.合格供方 = w.合格供方;
  f.主要条款 = w.主要条款;
  sheet = CountersignSheet::fillSheet(sheet, f);
  // Without a plan template the contract's category is not needed, so a missing one is an error
  // only below this line.
  if (plan.isEmpty()) return true;
  const QString category = w.typeCategory;
  if (category.isEmpty()) {
    if (error) *error = db::DbError{QStringLiteral("5"), QStringLiteral("没有选择合同类型，无法确定收付款计划")};
    return false;
  }
  // Any category other than "收款合同" is handled as not being a receipt, both when the rows are read
  // and when the plan is filled.
  const bool receipt = category == QStringLiteral("收款合同");
  const std::optional<QList<CountersignSheet::PlanRow>> rows = CountersignSheet::readPlanRows(f.编号, receipt, error);
  if (!rows) return false;
  return CountersignSheet::fillPlan(plan, receipt, *rows, error);
}

// Returns the number only for the outcome Filed, and the empty string in every other case. The
// wait cursor lasts until the function is left.
QString 生成会签文件(const Request& w, const EditorRoute& state, const QString& sheet, const QString& plan) {
  WaitCursor wait;
  // a fresh session for the filing, as the office module's clients do
  db::ReopenConnection();
  // The connection was just replaced, so it is tested again before anything is filed.
  if (!db::Conn().isOpen()) return QString();
  const LoginContextT& login = LoginContext();
  OfficeFiling::Request r;
  r.contractNo = w.合同编号;
  r.contractName = w.合同名称;
  r.contractId = w.contractId;
  r.sheet = sheet;
  r.plan = plan;
  r.route = state.route;
  r.multiLevel = state.multiLevel;
  r.userCode = login.UserCode;
  r.deptCode = login.DeptCode;
  r.postCode = login.PostCode;
  const QString check = QStringLiteral("请在连接恢复后重新打开合同 ") + r.contractNo +
                        QStringLiteral("：合同已是审批中、流转情况中有会签单的，不要重新提交；否则再重新提交。");
  OfficeFiling::Result result;
  {
    // The label lives only in this block and so covers the filing alone, not the messages after
    // it.
    db::SaveLabel label(QStringLiteral("合同 ") + r.contractNo + QStringLiteral(" 的会签单 "), check);
    result = OfficeFiling::file(r);
  }
  const QString what =
      QStringLiteral("合同 ") + r.contractNo + QStringLiteral(" 的会签单 ") + result.number + QLatin1Char(' ');
  // A save that was lost is reported here with the advice on how to check it, which is why the
  // Failed case below stays silent when result.lost is set.
  if (result.lost) UnknownSaves::show(*result.lost, what, check);
  StoredAfterLoss::tell(result.foundAfterLoss, what);
  switch (result.outcome) {
    case OfficeFiling::Result::Outcome::Filed:
      return result.number;
    case OfficeFiling::Result::Outcome::AlreadySubmitted:
      Prompt::show(QStringLiteral("合同") + r.contractNo + QStringLiteral("已经提交，不能再次提交！"),
                   Prompt::Icon::Information, executableTitle());
      // the editor shows the submission that was made elsewhere
      w.changed();
      return QString();
    case OfficeFiling::Result::Outcome::Failed:
      if (!result.lost && !db::showConnectionLoss(result.error))
        Prompt::show(result.error.description, Prompt::Icon::Information, executableTitle());
      return QString();
  }
  return QString();
}

// True only when the dialog filed a route. A contract found submitted elsewhere refreshes the
// editor too, yet gives false just as a cancelled dialog does.
bool openCountersign(const Request& w) {
  using Answer = FrmCountersignSubmit::Answer;
  const Answer answer = FrmCountersignSubmit::CountersignOpen(listedDepartments(), w.合同编号, w.合同名称,
                                                              nameOf(w.合同类型, WithoutBlank::WholeText));
  if (answer == Answer::Filed) w.routeFiled();
  // the editor shows the submission that was made elsewhere, 提交 off
  if (answer == Answer::SubmittedElsewhere) w.changed();
  return answer == Answer::Filed;
}

}  // namespace Submission
