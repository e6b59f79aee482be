#pragma once
#include <QtCore>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
