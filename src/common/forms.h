#pragma once
#include <QPointer>
#include <QWidget>
#include <map>
#include <typeindex>

// Every window exists once: created on first use, kept until it is closed (WA_DeleteOnClose
// destroys it, and the next get<T>() makes a new one).
namespace Forms {

namespace detail {
inline std::map<std::type_index, QPointer<QWidget>>& registry() {
  static std::map<std::type_index, QPointer<QWidget>> r;
  return r;
}
}  // namespace detail

// The open instance, or nullptr.
template <class T>
T* find() {
  auto it = detail::registry().find(std::type_index(typeid(T)));
  if (it == detail::registry().end() || it->second.isNull()) return nullptr;
  return static_cast<T*>(it->second.data());
}

template <class T, class... Args>
T* get(Args&&... args) {
  if (T* w = find<T>()) return w;
  T* w = new T(std::forward<Args>(args)...);
  w->setAttribute(Qt::WA_DeleteOnClose);
  detail::registry()[std::type_index(typeid(T))] = w;
  return w;
}

// Closes every registered window (logout, test clean-up).
inline void closeAll() {
  for (auto& [type, w] : detail::registry())
    if (!w.isNull()) w->close();
  detail::registry().clear();
}

}  // namespace Forms
