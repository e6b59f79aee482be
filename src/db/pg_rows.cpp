/*
 * Turns PostgreSQL's text for a value into the QVariant the driver would give, in two steps: the
 * column's type number picks a Kind, and the Kind picks the parse and the type of a Null.
 * Columns::of takes the first step once per result, so rows are read without looking types up
 * again. Fields of a COPY line pass through unescape before their text reaches valueOf.
 */
#include "db/pg_rows.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace db::pg {

Kind kindOf(Oid t) {
  using namespace type;
  switch (t) {
    case kBool:
      return Kind::Bool;
    case kInt8:
      return Kind::BigInt;
    case kInt2:
    case kInt4:
    case kOid:
    case kRegproc:
    case kXid:
    case kCid:
      return Kind::Int;
    case kNumeric:
      return Kind::Numeric;
    case kFloat4:
    case kFloat8:
      return Kind::Real;
    case kAbstime:
    case kReltime:
    case kDate:
      return Kind::Date;
    case kTime:
    case kTimeTz:
      return Kind::Time;
    case kTimestamp:
    case kTimestampTz:
      return Kind::Moment;
    case kBytea:
      return Kind::Bytes;
    // Types not listed, such as uuid or json, keep the engine's own text.
    default:
      return Kind::Text;
  }
}

QMetaType metaTypeOf(Kind k) {
  switch (k) {
    case Kind::Bool:
      return QMetaType::fromType<bool>();
    case Kind::BigInt:
      // Signed for a Null too, though valueOf returns a bigint that is not negative as unsigned.
      return QMetaType::fromType<qlonglong>();
    case Kind::Int:
      return QMetaType::fromType<int>();
    case Kind::Numeric:
    case Kind::Real:
      return QMetaType::fromType<double>();
    case Kind::Date:
      return QMetaType::fromType<QDate>();
    case Kind::Time:
      return QMetaType::fromType<QTime>();
    case Kind::Moment:
      return QMetaType::fromType<QDateTime>();
    case Kind::Bytes:
      return QMetaType::fromType<QByteArray>();
    case Kind::Text:
      break;
  }
  return QMetaType::fromType<QString>();
}

QVariant valueOf(const Text& t, Kind k, bool exact) {
  // Null but still valid: the variant keeps the column's type.
  if (t.null) return QVariant(metaTypeOf(k), nullptr);
  // Borrows the bytes without a copy, so each case must return a value that owns its data.
  const QByteArray v = QByteArray::fromRawData(t.data, t.size);
  switch (k) {
    case Kind::Bool:
      // The first letter decides, so "t" and the "true" of Columns::written read alike.
      return QVariant(bool(t.size > 0 && t.data[0] == 't'));
    case Kind::Text:
      return QString::fromUtf8(v);
    case Kind::BigInt:
      // as the driver hands them: unsigned when not negative
      if (t.size > 0 && t.data[0] == '-') return v.toLongLong();
      return v.toULongLong();
    case Kind::Int:
      return v.toInt();
    case Kind::Numeric:
    case Kind::Real: {
      // Keeps every digit and the scale: "12.30" stays "12.30", where a double gives 12.3.
      if (k == Kind::Numeric && exact) return QString::fromLatin1(v);
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (k == Kind::Numeric && !ok) return QString::fromLatin1(v);  // NaN and the like
      return d;
    }
    case Kind::Date:
      return QDate::fromString(QString::fromLatin1(v), Qt::ISODate);
    case Kind::Time:
      return QTime::fromString(QString::fromLatin1(v), Qt::ISODate);
    case Kind::Moment:
      // A text with an offset is converted: 10:00:00+00 reads as 18:00 on a desk at UTC+8.
      return QDateTime::fromString(QString::fromLatin1(v), Qt::ISODate).toLocalTime();
    case Kind::Bytes: {
      // the text form of bytes; a value of a binary result is the bytes themselves
      size_t len = 0;
      const QByteArray z(t.data, t.size);  // libpq reads to the terminator
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(z.constData()), &len);
      // Copied before libpq's buffer is freed, with len as the size because the bytes may include
      // zeros.
      const QByteArray b(reinterpret_cast<const char*>(bytes), qsizetype(len));
      PQfreemem(bytes);
      return b;
    }
  }
  return {};
}

Columns Columns::of(const PGresult* r) {
  std::vector<Kind> kinds(size_t(PQnfields(r)));
  for (int i = 0; i < PQnfields(r); ++i) kinds[size_t(i)] = kindOf(PQftype(r, i));
  return Columns(std::move(kinds), PQbinaryTuples(r) != 0);
}

// Works in place because the write position never passes the read position: the four characters
// a\tb become three. No terminator is written, so callers must use the returned length. A field
// that is just \N must be recognised beforehand; here it would become N.
qsizetype Columns::unescape(char* from, char* end) {
  char* to = from;
  for (char* p = from; p < end; ++p) {
    // A backslash in last place is kept, as reading its partner would pass the end.
    if (*p != '\\' || p + 1 == end) {
      *to++ = *p;
      continue;
    }
    switch (*++p) {
      case 'b':
        *to++ = '\b';
        break;
      case 'f':
        *to++ = '\f';
        break;
      case 'n':
        *to++ = '\n';
        break;
      case 'r':
        *to++ = '\r';
        break;
      case 't':
        *to++ = '\t';
        break;
      case 'v':
        *to++ = '\v';
        break;
      default:
        *to++ = *p;
    }
  }
  return to - from;
}

}  // namespace db::pg
