// The gateway request: the buyer, the totals and every item line, in the gateway's order.
#include <QHostAddress>
#include <QUrl>
#include <QXmlStreamWriter>

#include "receipts/einvoice.h"

namespace EInvoice {
namespace {

using namespace ReceiptRules;

// Removes the pair only: a lone carriage return or line feed stays in the text.
QString withoutCrLf(QString s) { return s.remove(QStringLiteral("\r\n")); }

QString formatted(const QString& cell, QStringView pattern) { return 格式(文本数值(cell), pattern); }

void element(QXmlStreamWriter& x, const QString& name, const QString& value = QString()) {
  // an empty value still gets its opening and closing tag
  x.writeStartElement(name);
  // Even an empty string makes the writer finish the start tag. Without this call it would shorten
  // the element to <DW/> instead of writing <DW></DW>. Characters such as & and < in the value are
  // escaped here.
  x.writeCharacters(value);
  x.writeEndElement();
}

// Writes empty elements numbered from 1: a count of 6 gives BY1 to BY6.
void spares(QXmlStreamWriter& x, int count) {
  for (int i = 1; i <= count; ++i) element(x, QStringLiteral("BY%1").arg(i));
}

// One item line, its elements in fixed order. Unit price, amount and rate are read as numbers and
// written again with six, two and two decimals; quantity and tax go out as the text the row holds.
void item(QXmlStreamWriter& x, const ItemRow& r) {
  x.writeStartElement(QStringLiteral("COMMON_FPKJ_XMXX"));
  element(x, QStringLiteral("FPHXZ"), QStringLiteral("0"));
  element(x, QStringLiteral("SPBM"), r[ItemCol::SKDH]);
  element(x, QStringLiteral("ZXBM"));
  element(x, QStringLiteral("YHZCBS"));
  element(x, QStringLiteral("LSLBS"));
  element(x, QStringLiteral("ZZSTSGL"));
  element(x, QStringLiteral("XMMC"), r[ItemCol::SKXM]);
  element(x, QStringLiteral("GGXH"), r[ItemCol::摘要]);
  element(x, QStringLiteral("DW"), r[ItemCol::单位]);
  element(x, QStringLiteral("XMSL"), r[ItemCol::数量]);
  element(x, QStringLiteral("XMDJ"), formatted(r[ItemCol::不含税单价], u"0.000000"));
  element(x, QStringLiteral("XMJE"), formatted(r[ItemCol::不含税金额], u"0.00"));
  element(x, QStringLiteral("SL"), formatted(r[ItemCol::税率], u"0.00"));
  element(x, QStringLiteral("SE"), r[ItemCol::税额]);
  spares(x, 6);
  x.writeEndElement();
}

}  // namespace

// Builds a run of sibling elements with no opening root, so the result is not a well-formed
// document by itself. The order of the calls is the order in the request.
QString requestXml(const ReceiptDraft& s) {
  QString out;
  QXmlStreamWriter x(&out);
  x.setAutoFormatting(false);
  // The buyer's texts are picked by position, and not in sequence: 1 is the tax number, 0 the
  // name, 2 the address, 3 the account. 保存电子发票信息 files the same positions with the bill, so a
  // change of their order must reach both.
  element(x, QStringLiteral("GMF_NSRSBH"), withoutCrLf(s.buyer[1]));
  element(x, QStringLiteral("GMF_MC"), withoutCrLf(s.buyer[0]));
  element(x, QStringLiteral("GMF_DZDH"), withoutCrLf(s.buyer[2]));
  element(x, QStringLiteral("GMF_YHZH"), withoutCrLf(s.buyer[3]));
  element(x, QStringLiteral("KPR"), s.issuer);
  element(x, QStringLiteral("SKR"), s.receiver);
  // The receiver is written twice, as SKR and as FHR.
  element(x, QStringLiteral("FHR"), s.receiver);
  x.writeCharacters(QStringLiteral(" "));
  element(x, QStringLiteral("KPLX"), QStringLiteral("0"));
  element(x, QStringLiteral("YFP_DM"));
  element(x, QStringLiteral("YFP_HM"));
  element(x, QStringLiteral("JSHJ"), s.total);
  element(x, QStringLiteral("HJJE"), s.totalExclVat);
  element(x, QStringLiteral("HJSE"), s.totalTax);
  element(x, QStringLiteral("KCE"));
  element(x, QStringLiteral("BZ"), s.buyer[4]);
  element(x, QStringLiteral("GMF_SJH"), s.mobile);
  element(x, QStringLiteral("GMF_DZYX"), s.email);
  element(x, QStringLiteral("FPT_ZH"));
  element(x, QStringLiteral("HYLX"), QStringLiteral("0"));
  spares(x, 10);
  x.writeStartElement(QStringLiteral("COMMON_FPKJ_XMXXS"));
  x.writeAttribute(QStringLiteral("class"), QStringLiteral("COMMON_FPKJ_XMXX"));
  // The size comes from the same list the loop below writes, so the stated count and the item
  // elements agree, also for 0 items.
  x.writeAttribute(QStringLiteral("size"), QString::number(s.items.size()));
  // a list without items still closes with its own tag
  x.writeCharacters(QString());
  for (const ItemRow& r : s.items) item(x, r);
  x.writeEndElement();
  // the gateway's root is closed without having been opened
  return out + QStringLiteral("</REQUEST_COMMON_FPKJ>");
}

// The XML is percent-encoded because a raw & or = in it would be read as form syntax. The encoded
// bytes are plain ASCII, so fromLatin1 loses nothing.
QString requestBody(const ReceiptDraft& s) {
  return QStringLiteral("nextContent=") + QString::fromLatin1(QUrl::toPercentEncoding(requestXml(s)));
}

// Tests in order: empty, not a URL with a host, then the scheme. A text without a scheme parses as
// a path and has no host, so it is refused as invalid before its scheme is looked at. `why` may be
// null and is written only when the result is not Ok.
AddressCheck checkAddress(const QString& address, QString* why) {
  const QString a = address.trimmed();
  if (a.isEmpty()) {
    if (why) *why = QStringLiteral("no gateway address is set");
    return AddressCheck::Empty;
  }
  const QUrl url(a, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty()) {
    if (why) *why = QStringLiteral("the gateway address is not a valid URL");
    return AddressCheck::NotAllowed;
  }
  if (scheme == u"https") return AddressCheck::Ok;
  if (scheme == u"http") {
    const QString host = url.host().toLower();
    // Parses literal addresses only and looks up no name: any host name other than localhost gives
    // a null address and is refused over http, even if it would resolve to this machine.
    const QHostAddress ip(host);
    if (host == u"localhost" || (!ip.isNull() && ip.isLoopback())) return AddressCheck::Ok;
    if (why) *why = QStringLiteral("plain http is allowed only to this machine, not to host %1").arg(url.host());
    return AddressCheck::NotAllowed;
  }
  if (why) *why = QStringLiteral("the gateway address has scheme \"%1\", not https").arg(url.scheme());
  return AddressCheck::NotAllowed;
}

}  // namespace EInvoice
