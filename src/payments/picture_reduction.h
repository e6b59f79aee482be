#pragma once
#include <QImage>

#include "core/payment_rules.h"

namespace PaymentRules {

// Each output point is the average of the diagonal points of its n × n block that lie inside
// the picture, each channel rounded half to even.
QImage reduceBlockDiagonal(const QImage& source, int n);

}  // namespace PaymentRules
