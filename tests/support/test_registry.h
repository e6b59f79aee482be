#pragma once
#include <QObject>
#include <functional>
#include <vector>

// Test classes of one binary register here; tests/support/test_main.cpp runs them all.
namespace TestRegistry {
using Factory = std::function<QObject*()>;
inline std::vector<std::pair<const char*, Factory>>& all() {
  static std::vector<std::pair<const char*, Factory>> v;
  return v;
}
struct Add {
  Add(const char* name, Factory f) { all().emplace_back(name, std::move(f)); }
};
}  // namespace TestRegistry

#define PACTORA_TEST(Class) static TestRegistry::Add pactora_test_registrar_##Class(#Class, [] { return new Class; });
