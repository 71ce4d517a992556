// LevelHandler: a parameterless handler list (Game's OnChooseClick and SkipEvent). Adding or
// removing swaps in a whole new list by compare-and-swap, retrying until the swap holds, so
// concurrent changes never lose one another; raising walks a snapshot, so a handler that adds
// or removes handlers changes only the next raise.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace crossroads {

class LevelHandler {
 public:
  // Subscribes receiver->method; one receiver may subscribe several methods.
  template <class R>
  void Add(R* receiver, void (R::*method)()) {
    Entry entry = MakeEntry(receiver, method);
    entry.call = [receiver, method] { (receiver->*method)(); };
    Swap([&entry](std::vector<Entry>& list) {
      list.push_back(entry);
      return true;
    });
  }

  // Unsubscribes the first entry added with the same receiver and method; harmless when absent.
  template <class R>
  void Remove(R* receiver, void (R::*method)()) {
    const Entry key = MakeEntry(receiver, method);
    Swap([&key](std::vector<Entry>& list) {
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Same(key)) {
          list.erase(it);
          return true;
        }
      }
      return false;
    });
  }

  // Runs every handler once, in subscription order, synchronously.
  void Invoke() const;
  std::size_t Count() const;
  bool Empty() const { return Count() == 0; }

 private:
  using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;
  struct Entry {
    const void* receiver = nullptr;
    std::type_index type{typeid(void)};
    MethodBytes method{};
    std::function<void()> call;
    bool Same(const Entry& other) const {
      return receiver == other.receiver && type == other.type && method == other.method;
    }
  };
  using List = std::vector<Entry>;

  template <class R>
  static Entry MakeEntry(R* receiver, void (R::*method)()) {
    static_assert(sizeof(method) <= sizeof(MethodBytes), "member pointer wider than expected");
    Entry entry;
    entry.receiver = receiver;
    entry.type = std::type_index(typeid(R));
    std::memcpy(entry.method.data(), &method, sizeof(method));
    return entry;
  }

  // Applies `change` to a copy of the current list and publishes it; retries when another
  // change got in first. A change that returns false leaves the list as it is.
  void Swap(const std::function<bool(List&)>& change);

  std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

}  // namespace crossroads
