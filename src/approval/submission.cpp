#include "approval/submission.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "approval/countersign_dialog.h"
#include "approval/countersign_sheet.h"
#include "approval/office_filing.h"
#include "approval/status_lists.h"
#include "common/unknown_saves.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/twips.h"
#include "contracts/contract_list.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"

namespace Submission {
namespace {

const QString k提交 = QStringLiteral("提交");

// The click's one error form: number, "|", description; OK, no icon.
void clickError(const db::DbError& e) {
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.number + QLatin1Char('|') + e.description);
}

// Lives as long as its editor window.
class RouteHolder : public QObject {
 public:
  explicit RouteHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("approvalRoute")); }
  EditorRoute value;
};

void showFlowPanel(FrmContractInfo* w) {
  if (FrmContractInfo::tagOf(w->Command9).isEmpty())
    审批列表(w);
  else
    XZ审批列表(w);
  // over the lower area, 30 twips from its left and 45 twips above its bottom
  const QRect lower = w->Picture3->geometry();
  const int top = lower.y() + lower.height() - w->Picture10->height() - twips::toPx(45);
  w->Picture10->move(lower.x() + twips::toPx(30), std::max(top, 0));
  w->Picture10->show();
  w->Picture10->raise();
}

void submit(FrmContractInfo* w) {
  const LoginContextT& login = LoginContext();
  const QString typeText = w->Text1[3]->text();
  if (!typeText.contains(QLatin1Char(' '))) {
    clickError(
        db::DbError{QStringLiteral("5"), QStringLiteral("合同类型“") + typeText + QStringLiteral("”中没有类型编号")});
    return;
  }
  const QString typeCode = codeOf(typeText);
  EditorRoute& state = routeOf(w);
  db::DbError e;
  const std::optional<TypeRouteFlags> flags = readTypeRouteFlags(typeCode, &e);
  if (!flags) {
    clickError(e);
    return;
  }
  bool head = false;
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
  if (!*office) {
    openCountersign(w);
    return;
  }
  if (!OA审批文件生成(w, sheet, plan, &e)) {
    clickError(e);
    return;
  }
  if (生成会签文件(w, sheet, plan).isEmpty()) return;
  w->读取合同信息();
  Prompt::show(QStringLiteral("提交完成"));
}

}  // namespace

EditorRoute& routeOf(FrmContractInfo* editor) {
  for (QObject* child : editor->children())
    if (auto* holder = dynamic_cast<RouteHolder*>(child)) return holder->value;
  return (new RouteHolder(editor))->value;
}

void Command9_Click(FrmContractInfo* editor) {
  if (!editor) return;
  if (editor->Command9->text() == k提交)
    submit(editor);
  else
    showFlowPanel(editor);
}

std::optional<db::DbError> 未设置处理(FrmContractInfo* w) {
  const QString number = w->Text1[1]->text();
  if (Prompt::show(QStringLiteral("相应的合同流转路径未设置，是否为审批通过？"), Prompt::Icon::None, QString(),
                   Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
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
    w->读取合同信息();
    return std::nullopt;
  }
  if (Prompt::show(QStringLiteral("是否采用自定义审批路径？"), Prompt::Icon::None, QString(), Prompt::Buttons::YesNo) !=
      Prompt::Answer::Yes)
    return std::nullopt;
  openCountersign(w);
  w->读取合同信息();
  return std::nullopt;
}

bool OA审批文件生成(FrmContractInfo* w, QString& sheet, QString& plan, db::DbError* error) {
  CountersignSheet::Fields f;
  f.合同名称 = w->Text1[0]->text();
  f.编号 = w->Text1[1]->text();
  f.合同部门 = w->Text3->text();
  f.合同类型 = w->Text1[3]->text();
  f.起始日期 = w->Text1[5]->text();
  f.终止日期 = w->Text1[6]->text();
  f.合同金额 = w->Text1[4]->text();
  f.对方单位 = w->Text1[2]->text();
  f.合格供方 = FrmContractInfo::tagOf(w->Label1[16]) == QLatin1String("1");
  f.主要条款 = w->boxText(7);
  sheet = CountersignSheet::fillSheet(sheet, f);
  if (plan.isEmpty()) return true;
  const QString category = w->currentTypeCategory();
  if (category.isEmpty()) {
    if (error) *error = db::DbError{QStringLiteral("5"), QStringLiteral("没有选择合同类型，无法确定收付款计划")};
    return false;
  }
  const bool receipt = category == QStringLiteral("收款合同");
  const std::optional<QList<CountersignSheet::PlanRow>> rows = CountersignSheet::readPlanRows(f.编号, receipt, error);
  if (!rows) return false;
  return CountersignSheet::fillPlan(plan, receipt, *rows, error);
}

QString 生成会签文件(FrmContractInfo* w, const QString& sheet, const QString& plan) {
  WaitCursor wait;
  // a fresh session for the filing, as the office module's clients do
  db::ReopenConnection();
  if (!db::Conn().isOpen()) return QString();
  const LoginContextT& login = LoginContext();
  const EditorRoute& state = routeOf(w);
  OfficeFiling::Request r;
  r.contractNo = w->Text1[1]->text();
  r.contractName = w->Text1[0]->text();
  r.contractId = FrmContractInfo::tagOf(w->Text1[1]).toLongLong();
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
    db::SaveLabel label(QStringLiteral("合同 ") + r.contractNo + QStringLiteral(" 的会签单 "), check);
    result = OfficeFiling::file(r);
  }
  const QString what =
      QStringLiteral("合同 ") + r.contractNo + QStringLiteral(" 的会签单 ") + result.number + QLatin1Char(' ');
  if (result.lost) UnknownSaves::show(*result.lost, what, check);
  switch (result.outcome) {
    case OfficeFiling::Result::Outcome::Filed:
      return result.number;
    case OfficeFiling::Result::Outcome::AlreadySubmitted:
      Prompt::show(QStringLiteral("合同") + r.contractNo + QStringLiteral("已经提交，不能再次提交！"),
                   Prompt::Icon::Information, executableTitle());
      // the editor shows the submission that was made elsewhere
      w->读取合同信息();
      return QString();
    case OfficeFiling::Result::Outcome::Failed:
      if (!result.lost && !db::showConnectionLoss(result.error))
        Prompt::show(result.error.description, Prompt::Icon::Information, executableTitle());
      return QString();
  }
  return QString();
}

void XZ审批列表(FrmContractInfo* w) { StatusLists::fillOffice(w->MSFlexGrid1, w, FrmContractInfo::tagOf(w->Command9)); }

void 审批列表(FrmContractInfo* w) { StatusLists::fillInternal(w->MSFlexGrid1, w->Text1[1]->text()); }

bool openCountersign(FrmContractInfo* w) {
  const QTreeWidget* tree = nullptr;
  std::unique_ptr<QTreeWidget> own;
  if (frmPactora* list = Forms::find<frmPactora>()) {
    tree = list->TreeView1;
  } else {
    // opened without the list (from the reminder): the same tree as the list would show
    own = std::make_unique<QTreeWidget>();
    部门树加载(own.get());
    tree = own.get();
  }
  return FrmCountersignSubmit::CountersignOpen(tree, w->Text1[1]->text(), w->Text1[0]->text(),
                                               nameOf(w->Text1[3]->text(), WithoutBlank::WholeText));
}

}  // namespace Submission
