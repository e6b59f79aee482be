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
// The classes a test starts in a second process of its binary (support/second_process.h); never
// run with the others.
inline std::vector<std::pair<const char*, Factory>>& children() {
  static std::vector<std::pair<const char*, Factory>> v;
  return v;
}
struct AddChild {
  AddChild(const char* name, Factory f) { children().emplace_back(name, std::move(f)); }
};
}  // namespace TestRegistry

#define PACTORA_TEST(Class) static TestRegistry::Add pactora_test_registrar_##Class(#Class, [] { return new Class; });
#define PACTORA_TEST_CHILD(Class) \
  static TestRegistry::AddChild pactora_test_child_##Class(#Class, [] { return new Class; });
