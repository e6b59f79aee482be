// The gateway's reply: whether it issued the invoice, and the invoice it issued.
#include "common/http_post.h"
#include "receipts/einvoice.h"

namespace EInvoice {
namespace {

const QString kSuccess = QStringLiteral("成功");

// "开具不成功" and "未成功" say the opposite of what they contain.
bool claimsSuccess(QString text) {
  // The parameter is a copy, so the removals leave the caller's reply as it was. "开具不成功" is cut
  // down to "开具", which no longer contains 成功.
  text.remove(QStringLiteral("不成功"));
  text.remove(QStringLiteral("未成功"));
  return text.contains(kSuccess);
}

// Takes off what remains around a CDATA value: "[value]]" becomes "value".
QString withoutBrackets(QString s) {
  s.remove(QLatin1Char('['));
  s.remove(QLatin1Char(']'));
  return s;
}

}  // namespace

// Cuts at '<' and then at '>': "<FP_DM>123</FP_DM>" gives the pieces "", "FP_DM>123" and
// "/FP_DM>", and the closing tag matches no name. A tag that does not occur leaves its field
// empty; of a repeated tag the last value stays.
Invoice contentFields(const QString& content) {
  QString text = content;
  // a CDATA section then reads as "[value]]"
  text.remove(QStringLiteral("<![CDATA"));
  Invoice inv;
  const QStringList pieces = text.split(QLatin1Char('<'));
  // Piece 0 is whatever stands before the first '<', so it is never a tag.
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const QStringList parts = pieces[i].split(QLatin1Char('>'));
    const QString& name = parts[0];
    const QString value = parts.size() > 1 ? parts[1] : QString();
    if (name == u"FP_DM")
      inv.code = value;
    else if (name == u"FP_HM")
      inv.number = value;
    else if (name == u"PDF_URL")
      inv.pdfUrl = withoutBrackets(value);
    else if (name == u"SP_URL")
      inv.spUrl = withoutBrackets(value);
  }
  return inv;
}

Reply 电子发票开具成功处理(const QString& HFStr) {
  const QString& text = HFStr;
  Reply r;
  // the gateway says it issued: anything unreadable leaves the outcome open
  r.outcome = Outcome::Unknown;
  const QString open = QStringLiteral("<content>");
  const qsizetype from = text.lastIndexOf(open);
  if (from < 0) {
    r.why = QStringLiteral("success without content");
    return r;
  }
  const qsizetype start = from + open.size();
  // Searching from `start` keeps a closing tag that stands earlier in the reply from being taken
  // as the end.
  const qsizetype end = text.indexOf(QStringLiteral("</content>"), start);
  if (end < 0) {
    r.why = QStringLiteral("success with unterminated content");
    return r;
  }
  const std::optional<QByteArray> bytes = Base64Decode(text.mid(start, end - start));
  if (!bytes) {
    r.why = QStringLiteral("content is not Base64");
    return r;
  }
  r.invoice = contentFields(BytesToText(*bytes));
  if (r.invoice.code.isEmpty() || r.invoice.number.isEmpty()) {
    r.why = QStringLiteral("content without invoice code or number");
    return r;
  }
  // Reached only with both code and number read; the PDF_URL and SP_URL values may still be empty.
  r.outcome = Outcome::Issued;
  return r;
}

// An empty reply gives ServerDown and one without a success text gives Refused. Once success is
// claimed the result is Issued or Unknown, never Refused, because an invoice may exist by then.
Reply readReply(const QString& text) {
  Reply r;
  if (text.isEmpty()) {
    r.outcome = Outcome::ServerDown;
    r.why = QStringLiteral("empty reply");
    return r;
  }
  if (!claimsSuccess(text)) {
    r.outcome = Outcome::Refused;
    r.why = QStringLiteral("the reply does not report success");
    return r;
  }
  return 电子发票开具成功处理(text);
}

}  // namespace EInvoice
