#include "game/level_handler.h"

namespace crossroads {

void LevelHandler::Swap(const std::function<bool(List&)>& change) {
  std::shared_ptr<const List> current = std::atomic_load(&list_);
  for (;;) {
    auto next = std::make_shared<List>(*current);
    if (!change(*next)) return;
    std::shared_ptr<const List> replacement = std::move(next);
    // On failure `current` is refreshed with the list that got in first; apply the change again.
    if (std::atomic_compare_exchange_weak(&list_, &current, replacement)) return;
  }
}

void LevelHandler::Invoke() const {
  // A snapshot: handlers added or removed by a handler take effect at the next raise.
  const std::shared_ptr<const List> snapshot = std::atomic_load(&list_);
  for (const Entry& entry : *snapshot) entry.call();
}

std::size_t LevelHandler::Count() const { return std::atomic_load(&list_)->size(); }

}  // namespace crossroads
